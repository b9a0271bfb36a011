/*
 * Reads or probes the files of one folder through WalkFolder. Both readers share ReadEveryFile and
 * differ only in the windows and grid they set in the context beforehand and clear afterwards, so
 * a context can serve one reading at a time.
 */
#include "FolderScan.h"

#include <filesystem>

#include "MsgSummaryReader.h"

bool IsRegularFile(const CString& path) {
    std::error_code error;
    // With an error_code the test answers false for a missing path instead of throwing out of the
    // walk.
    return std::filesystem::is_regular_file(path.ToUtf8(), error);
}

bool PollRunState(ST_MSG_SCAN_CONTEXT* context) {
    // The value that ended the wait is the one tested below, so a change in between cannot mix two
    // states.
    int state;
    while ((state = context->nRunState.load()) == SCAN_PAUSE) context->pfnSleep(SCAN_PAUSE_POLL_MS);
    return state == SCAN_RUN;
}

namespace {
void ReadEveryFile(ST_MSG_SCAN_CONTEXT* context, const CString& folder) {
    WalkFolder(context, folder, false, [&](const CString& path, const FindEntry&) {
        ReadMsgSummary(context, path);
        return true;
    });
}
}  // namespace

void ReadFolderItemsForExport(const CString& folder, HWND exportWindow, ST_MSG_SCAN_CONTEXT* context) {
    if (exportWindow == NULL_HWND || folder.IsEmpty()) return;
    context->hExportWnd = exportWindow;
    ReadEveryFile(context, folder);
    context->hExportWnd = NULL_HWND;
}

void ReadFolderItemsToGrid(const CString& folder, IGridControl* itemGrid, HWND progressWindow,
                           ST_MSG_SCAN_CONTEXT* context) {
    if (!itemGrid) return;
    context->pItemGrid = itemGrid;
    context->hExportWnd = NULL_HWND;
    context->hProgressWnd = progressWindow;
    ReadEveryFile(context, folder);
    context->hProgressWnd = NULL_HWND;
    context->pItemGrid = nullptr;
}

bool FolderHasMsgFile(ST_MSG_SCAN_CONTEXT* context, const CString& folder) {
    bool found = false;
    WalkFolder(context, folder, false, [&](const CString& path, const FindEntry&) {
        // Each file overwrites the result, which works because the first match ends the walk.
        found = IsMsgFile(path);
        return !found;
    });
    return found;
}
