// The driver of one export run: a hidden message window on the run's export thread that receives
// every item the worker's scan reads and filters and exports it, one at a time, while the worker
// (ExportWorkerThread) opens the target, walks the folders and scans them.
#pragma once
#include <atomic>
#include <memory>

#include "CSyncObject.h"
#include "EmlFileNames.h"
#include "ExportItemLog.h"
#include "ExportRun.h"
#include "ItemSlotPool.h"
#include "MsgScanContext.h"
#include "PSTSession.h"
#include "TargetSession.h"

class CDlgExportMSGTherad {
public:
    explicit CDlgExportMSGTherad(ST_EXPORT_RUN_START start);
    // Waits for the worker, then tells the notify window that the run is over.
    ~CDlgExportMSGTherad();
    CDlgExportMSGTherad(const CDlgExportMSGTherad&) = delete;
    CDlgExportMSGTherad& operator=(const CDlgExportMSGTherad&) = delete;

    // On the export thread: makes the window (its thread's main window, so destroying it ends the
    // thread's loop) and starts the worker. False when either cannot be had.
    bool OnInitDialog();
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The worker's part (ExportWorkerThread), with the worker's session of a mailbox or profile
    // target.
    void RunExport(CTargetSession& session);
    // Returns once no mailbox import runs, serving the calling thread's messages meanwhile.
    void WaitForImports();
    // Logs the worker's session off; the run uses it no more.
    void ReleaseTargetSession();
    void CloseRunSession() { m_PstSession.Close(); }
    // The own run state once it is not pause; while paused, waits serving this thread's messages.
    int WaitWhilePaused();

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMsgItemRead(WPARAM wParam, LPARAM lParam);
    LRESULT OnExportDone();
    bool PassesFilter(const ST_MSG_ITEM_SUMMARY& summary);

    // Per target type.
    bool OpenExportTarget();
    bool PrepareFolderTarget(CString& errorText);
    void ExportItemByType(const ST_MSG_ITEM_SUMMARY& summary);

    // Mailbox and profile targets.
    bool IsMailboxTarget() const;
    bool LogonExchangeTarget();
    bool LogonOffice365Target();
    bool LogonProfileTarget();
    // The end of a logon: the fixed text when the session gave none, then the picker when the
    // kind asks for it. True when the run can write into the chosen store.
    bool FinishMailboxLogon(bool loggedOn, CString& errorText, const char16_t* failureText, bool choose,
                            const CString& cacheKey);
    bool PrepareMailboxTargetFolder(CString& errorText);
    void ExportItemToMailbox(const ST_MSG_ITEM_SUMMARY& summary);
    // Makes the target context's waits see a stop, however the context's own copy was reset.
    void WatchStopInTargetWaits(CTargetSession& session);

    // EML target.
    bool OpenEmlTarget();
    void PrepareEmlTargetFolder();
    void ExportItemAsEml(const ST_MSG_ITEM_SUMMARY& summary);

    // PST target.
    bool OpenPstTarget();
    bool PrepareStoreTargetFolder(CString& errorText);
    void ExportItemToPst(const ST_MSG_ITEM_SUMMARY& summary);
    bool CheckPstSplit(CString& errorText);
    int SwitchPstOnStoreFull(const CString& errorText);
    // Closes the current PST file and goes on in a new one; false when it cannot be opened or
    // its folder prepared (the scan of the folder then stops).
    bool SwitchToNextPst(CString& errorText);
    // The split size the last-export record keeps: 0 with "Split" off.
    int64_t RecordedSplitSize() const { return m_choices.pst.bSplit ? m_choices.pst.nSplitSizeBytes : 0; }
    // The name the last-export record is kept under: the name as typed, so that the next
    // incremental run finds it again whichever part the run ended in.
    CString LastExportName() const { return m_strPstName.IsEmpty() ? CString(u"Drevik_PST_File") : m_strPstName; }
    // Sets every copy of the run state to the user's state.
    void ResynchroniseRunState() { m_start.pRunState->Resynchronise(); }

    ST_EXPORT_RUN_START m_start;
    const ST_EXPORT_SNAPSHOT& m_choices;
    CExportItemLog m_ItemLog;
    bool m_bIncremental = false;
    HWND m_hWnd = NULL_HWND;
    CString m_strEmlOutputFolder;
    CEmlFileNames m_EmlNames;        // unique names in the current EML output folder
    CPSTSession m_PstSession;        // the target of a PST run
    CString m_strPstPath;            // the current PST file
    CString m_strPstName;            // the PST file name without its ".pst"
    CString m_strPstPassword;        // of the current PST file
    std::unique_ptr<ST_MSG_SCAN_CONTEXT> m_pScanContext;
    CString m_strFolderHierarchy;    // of the current source folder, as in its record
    CString m_strDisplayHierarchy;   // the same with "\" between levels
    CString m_strFolder;             // the current source folder
    std::unique_ptr<ST_ITEM_SLOT_POOL> m_pSlotPool;  // mailbox imports in flight; mailbox targets only
    CTargetSession* m_pTargetSession = nullptr;      // the worker's, while the run uses it
    std::atomic<int> m_nRunState{EXPORT_STOP};
    // The copies of the run state, registered while they live (the scan context's is made later).
    CExportRunState::CRegistration m_ownStateCopy, m_globalStateCopy, m_scanStateCopy, m_targetStateCopy;
    CExportRunState::CRegistration m_mailboxStateCopy;  // the target session's, while it is used
    std::shared_ptr<CSyncObject> m_workerEnded;
};

// The worker thread of a run; the parameter is the driver.
UINT ExportWorkerThread(void* driver);

// One mailbox import on a thread of its own: up to 6 tries while the run is not stopped, the
// outcome counted in the report, then the slot freed. The parameter is an ST_MAILBOX_IMPORT made
// with new, which the thread deletes.
struct ST_MAILBOX_IMPORT {
    ST_ITEM_SLOT* pSlot = nullptr;
    const ST_EXPORT_RUN_HOOKS* pHooks = nullptr;  // the driver's; they outlive every import
};
UINT MailboxImportThreadProc(void* import);

// Takes and dispatches every message waiting for the calling thread.
void PumpPendingMessages();
