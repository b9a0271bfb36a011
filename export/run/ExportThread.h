// The export thread of a run: a user-interface thread whose only window is the run's driver.
#pragma once
#include <memory>

#include "CWinThread.h"
#include "ExportDriver.h"

class CThreadExportMSGItems : public CWinThread {
public:
    CThreadExportMSGItems() = default;
    ~CThreadExportMSGItems() override = default;

    // On the starting thread, while this thread is suspended.
    void CreateDriverDialog(ST_EXPORT_RUN_START start);

    BOOL InitInstance() override { return TRUE; }
    // Makes the driver's window and serves it until it is destroyed.
    int Run() override;
    // Deletes the driver, whose end tells the notify window that the run is over.
    int ExitInstance() override;

private:
    std::unique_ptr<CDlgExportMSGTherad> m_pDriver;
};
