/*
 * Runs one export on two threads. The worker opens the target and scans folder by folder; each
 * item read reaches the hidden window as a message and is filtered and exported there, on the
 * export thread. When the worker has finished, its end message makes the window write the final
 * counts and destroy itself, and the destructor then tells the notify window. Pause and stop reach
 * both threads through registered copies of one run state.
 */
#include "ExportDriver.h"

#include <utility>

#include "ComRuntime.h"
#include "CurrentThread.h"
#include "CWinThread.h"
#include "ExportFilter.h"
#include "ExportReport.h"
#include "FolderScan.h"
#include "ItemTexts.h"
#include "MessageWindow.h"
#include "ReportLock.h"
#include "ScanMessages.h"
#include "TargetFolderContext.h"
#include "WindowMessages.h"

void PumpPendingMessages() {
    MSG msg;
    // The null window takes messages for all windows of the calling thread, so items may be
    // handled inside this call.
    while (PeekMessage(&msg, NULL_HWND, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the thread's own loop, which ends on it.
            PostQuitMessage(int(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// m_choices refers into m_start, so m_start must stay declared first: members are initialised in
// the order of their declaration.
CDlgExportMSGTherad::CDlgExportMSGTherad(ST_EXPORT_RUN_START start)
    : m_start(std::move(start)), m_choices(m_start.choices) {
    g_nFoundItems = 0;
    g_nProcessedItems = 0;
    // Made before the worker exists, because a guard built while the pointer is null locks
    // nothing.
    g_pReportLock = new ST_REPORT_LOCK;
}

CDlgExportMSGTherad::~CDlgExportMSGTherad() {
    // Null when no worker was started. Otherwise this wait must come first, as the worker uses the
    // driver up to its last message.
    if (m_workerEnded) m_workerEnded->Lock();
    // The copies are unregistered before their holders go: one lies inside m_pScanContext, and a
    // later state change would write into freed memory.
    m_targetStateCopy.Release();
    m_scanStateCopy.Release();
    m_globalStateCopy.Release();
    m_ownStateCopy.Release();
    m_pScanContext.reset();
    DestroyItemSlotPool(m_pSlotPool);  // idle since the worker's last wait
    delete g_pReportLock;  // waits until no one holds it
    g_pReportLock = nullptr;
    m_PstSession.Close();
    m_ItemLog.ReleaseDll();
    // Marked before the message is posted, so a window that reads the progress on its arrival
    // finds bFinished set.
    m_start.pProgress->MarkFinished();
    if (m_start.hNotifyWnd != NULL_HWND) PostMessage(m_start.hNotifyWnd, WM_EXPORT_RUN_DONE, 0, 0);
}

bool CDlgExportMSGTherad::OnInitDialog() {
    m_hWnd = CreateMessageWindow([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    if (m_hWnd == NULL_HWND) return false;
    SetThreadMainWindow(m_hWnd);
    m_pScanContext = std::make_unique<ST_MSG_SCAN_CONTEXT>(m_start.pReadSession);
    const std::shared_ptr<CExportRunState>& state = m_start.pRunState;
    // Registering also stores the current state. Without it m_nRunState would still be EXPORT_STOP
    // and the worker would leave at the first folder.
    m_ownStateCopy = CExportRunState::Register(state, m_nRunState);
    m_globalStateCopy = CExportRunState::Register(state, g_nRunState);
    m_scanStateCopy = CExportRunState::Register(state, m_pScanContext->nRunState);
    m_targetStateCopy = CExportRunState::Register(state, m_PstSession.GetFolderContext().m_nRunState);
    m_bIncremental = m_choices.IsIncremental();
    if (IsMailboxTarget()) m_pSlotPool = CreateItemSlotPool();
    if (m_choices.nExportType == EXPORT_TYPE_PST) m_ItemLog.BindDll();

    // Created suspended so that the worker cannot run, or even end, before its handle is stored
    // for the destructor's wait.
    CWinThread* worker = AfxBeginThread(ExportWorkerThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!worker) {
        DestroyWindow(m_hWnd);
        return false;
    }
    m_workerEnded = worker->GetThreadHandle();
    worker->ResumeThread();
    return true;
}

LRESULT CDlgExportMSGTherad::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MSG_ITEM_READ: return OnMsgItemRead(wParam, lParam);
        case WM_EXPORT_RUN_DONE: return OnExportDone();
        default: return 0;
    }
}

// Messages are served about every 40 ms while paused. The result may be a stop as well as a run,
// so a caller that goes on working must check it.
int CDlgExportMSGTherad::WaitWhilePaused() {
    int state;
    while ((state = m_nRunState.load()) == EXPORT_PAUSE) {
        for (int i = 0; i < 4; ++i) Sleep(10);
        PumpPendingMessages();
    }
    return state;
}

LRESULT CDlgExportMSGTherad::OnMsgItemRead(WPARAM wParam, LPARAM lParam) {
    if (wParam != MSG_ITEM_FOR_EXPORT || lParam == 0) return 0;
    const ST_MSG_ITEM_SUMMARY& summary = *reinterpret_cast<const ST_MSG_ITEM_SUMMARY*>(lParam);
    if (m_start.hooks.onItem) m_start.hooks.onItem(summary.strFilePath);
    // Counted before the filter. In an EML run with 10 items read, 3 filtered out and 1 failed,
    // found is 10 and processed is 6.
    g_nFoundItems += 1;
    m_start.pProgress->AdvanceItemBar();
    if (PassesFilter(summary)) ExportItemByType(summary);
    else CountFilteredItemLocked(summary.strFilePath);
    m_start.pProgress->SetItemCount(g_nFoundItems, g_nProcessedItems);
    return 0;
}

LRESULT CDlgExportMSGTherad::OnExportDone() {
    if (m_start.hooks.onWorkerDone) m_start.hooks.onWorkerDone();
    // A pause also holds back the end of the run; the state returned does not matter, as no work
    // is left to stop.
    WaitWhilePaused();
    CExportProgress& progress = *m_start.pProgress;
    progress.SetFolderLines(CString(), CString());
    progress.SetItemCount(g_nFoundItems, g_nProcessedItems);
    if (g_pExportReport) {
        g_pExportReport->nFoundItems = g_nFoundItems;
        g_pExportReport->nProcessedItems = g_nProcessedItems;
    }
    progress.SetFolderBar(100);
    progress.SetItemBar(100);
    if (m_choices.nExportType == EXPORT_TYPE_PST) {
        m_ItemLog.Close();
        m_ItemLog.ReleaseDll();
    }
    // The window is the thread's main window: its end ends the thread's loop.
    DestroyWindow(m_hWnd);
    return 0;
}

UINT ExportWorkerThread(void* param) {
    auto* driver = static_cast<CDlgExportMSGTherad*>(param);
    CoInitialize();
    {
        // The inner block destroys the session before CoUninitialize. Imports are waited for
        // before the session is released, so none is still running when it goes.
        CTargetSession session;
        driver->RunExport(session);
        driver->WaitForImports();
        driver->ReleaseTargetSession();
    }
    driver->CloseRunSession();
    CoUninitialize();
    // The driver is still alive here, because its destructor waits for this thread to end.
    PostMessage(driver->GetSafeHwnd(), WM_EXPORT_RUN_DONE, 0, 0);
    return 0;
}

void CDlgExportMSGTherad::RunExport(CTargetSession& session) {
    if (IsMailboxTarget()) {
        m_pTargetSession = &session;
        m_mailboxStateCopy = CExportRunState::Register(m_start.pRunState, session.GetTargetContext().m_nRunState);
        WatchStopInTargetWaits(session);
    }
    g_nProcessedItems = 0;
    g_nFoundItems = 0;
    m_start.pProgress->Reset();
    // Leaving early, here or when the target does not open, is still an ordinary end:
    // ExportWorkerThread cleans up and posts the end message.
    if (!m_choices.folders) return;
    if (!OpenExportTarget()) return;
    if (m_start.hooks.onTargetOpened) m_start.hooks.onTargetOpened();

    const std::vector<ST_MSG_ITEM_FOLDER_INFO>& folders = *m_choices.folders;
    const int count = int(folders.size());
    int step = 0;
    for (const ST_MSG_ITEM_FOLDER_INFO& record : folders) {
        WaitForImports();
        // A stop seen here ends the walk before the next folder is touched.
        if (WaitWhilePaused() != EXPORT_RUN) break;
        m_strFolderHierarchy = record.strFolderHierarchy;
        m_strDisplayHierarchy = GetDisplayHierarchy(m_strFolderHierarchy);
        m_strFolder = record.strFolderPath;
        m_start.pProgress->SetFolderLines(m_strFolder, m_strDisplayHierarchy);
        step += 100;
        if (m_start.hooks.onFolderStart) m_start.hooks.onFolderStart(m_strFolder);
        // What a part of the run stopped for the last folder starts again, unless the user stopped
        // or paused meanwhile.
        ResynchroniseRunState();

        CString errorText;
        const bool prepared = PrepareFolderTarget(errorText);
        // The folder's report is begun even when preparing failed, so it comes before the failure
        // is counted below.
        if (g_pExportReport) {
            const CString name = m_choices.nExportType == EXPORT_TYPE_PST
                                     ? m_strPstPath + FOLDER_PATH_SEPARATOR + m_strFolder
                                     : m_strFolder;
            BeginFolderReport(g_pExportReport, name, m_strDisplayHierarchy);
        }
        if (prepared) {
            if (m_start.hooks.onFolderPrepared) m_start.hooks.onFolderPrepared(m_strFolder);
            ReadFolderItemsForExport(m_strFolder, m_hWnd, m_pScanContext.get());
            // Imports count their outcome on their own threads, so they must end before the next
            // folder's report is begun.
            WaitForImports();
        } else {
            // The whole folder counts as one failed item, named by its hierarchy, and the run goes
            // on with the next folder.
            CountFailedItemLocked(m_strDisplayHierarchy, errorText);
        }
        // Multiplying before dividing keeps the share exact enough in whole numbers: three folders
        // give 33, 66 and 100. With no folders the loop never runs, so count is not 0 here.
        m_start.pProgress->SetFolderBar(step / count);
    }
}

// Without a filter every item passes.
bool CDlgExportMSGTherad::PassesFilter(const ST_MSG_ITEM_SUMMARY& summary) {
    return !m_choices.pFilter || ApplyExportFilter(*m_choices.pFilter, summary);
}
