// Starting an export run from the user's choices. The run works on two threads of its own (the
// export thread, which filters and exports every item, and a worker that opens the target and
// scans the folders); it reports through the progress model, the report behind g_pExportReport
// and, when it is over, one posted message.
#pragma once
#include <functional>
#include <memory>

#include "CString.h"
#include "ExportProgress.h"
#include "ExportRunState.h"
#include "ExportSnapshot.h"
#include "WinTypes.h"

class CPSTSession;
class CTargetSession;

// Posted (wParam 0, lParam 0) to the run's notify window when the run is over; the worker posts
// the same message to the export thread's window when it has walked every folder.
constexpr UINT WM_EXPORT_RUN_DONE = WM_USER + 0x10;

// Places inside a run where observers (tests) act, each called on the thread that reaches it.
struct ST_EXPORT_RUN_HOOKS {
    std::function<void()> onTargetOpened;                   // worker: the target is open
    std::function<void(const CString& folder)> onFolderStart;     // worker: before a folder is prepared
    std::function<void(const CString& folder)> onFolderPrepared;  // worker: before the folder is scanned
    std::function<void(const CString& path)> onItem;        // export thread: an item arrived
    std::function<void(const CString& path, int attempt)> onImportTry;  // slot thread: before try 1 to 6
    std::function<void()> onWorkerDone;                     // export thread: the worker is done
};

struct ST_EXPORT_RUN_START {
    ST_EXPORT_SNAPSHOT choices;
    CPSTSession* pReadSession = nullptr;         // the main window's session: reads every file; not owned
    std::shared_ptr<CExportRunState> pRunState;  // shared with the dialog
    std::shared_ptr<CExportProgress> pProgress;  // shared with the progress window
    HWND hNotifyWnd = NULL_HWND;                 // receives WM_EXPORT_RUN_DONE
    // The mailbox and public-folder picker, called on the worker after a mailbox or profile logon
    // whose target is chosen by the user: `mode` is the target kind, `cacheKey` the profile name
    // of a profile's mailbox choice, else "". IDOK when the choice was applied to the session (or
    // there was nothing to choose); any other result stops the run. Unset: the choice cannot be
    // made and the run stops as if cancelled.
    std::function<int(CTargetSession& session, int mode, const CString& cacheKey)> runMailboxSelection;
    ST_EXPORT_RUN_HOOKS hooks;
};

// Starts the run. The caller has reset g_pExportReport, which must live until the end message;
// the read session must stay open until then. False (and no end message) when the run state, the
// progress model or the read session is missing, or the threads cannot be started.
bool StartExportRun(ST_EXPORT_RUN_START start);
