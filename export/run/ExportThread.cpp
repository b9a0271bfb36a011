/*
 * Starts an export run on a thread of its own. The thread is created suspended and resumed only
 * once it holds its driver, because Run ends at once without one.
 */
#include "ExportThread.h"

#include <utility>

void CThreadExportMSGItems::CreateDriverDialog(ST_EXPORT_RUN_START start) {
    m_pDriver = std::make_unique<CDlgExportMSGTherad>(std::move(start));
}

int CThreadExportMSGItems::Run() {
    // A driver that fails to initialise never gets a message loop, but ExitInstance still deletes
    // it.
    if (m_pDriver && m_pDriver->OnInitDialog()) return CWinThread::Run();
    return ExitInstance();
}

int CThreadExportMSGItems::ExitInstance() {
    m_pDriver.reset();
    return CWinThread::ExitInstance();
}

bool StartExportRun(ST_EXPORT_RUN_START start) {
    if (!start.pRunState || !start.pProgress || !start.pReadSession) return false;
    auto* thread = static_cast<CThreadExportMSGItems*>(
        winthread::BeginThread(new CThreadExportMSGItems, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!thread) return false;
    thread->CreateDriverDialog(std::move(start));
    thread->ResumeThread();
    return true;
}
