// The walks over the files of one folder (not recursive). Each polls the context's run state
// before every entry: a pause holds the walk, a stop ends it; the walks never change the state.
// A folder that is missing or cannot be listed is walked as an empty one.
#pragma once
#include "CString.h"
#include "FileSystem.h"
#include "MsgScanContext.h"

// Reads every message file directly in the folder and sends each readable one, synchronously, to
// the export driver window (WM_MSG_ITEM_READ, MSG_ITEM_FOR_EXPORT, the context's summary).
void ReadFolderItemsForExport(const CString& folder, HWND exportWindow, ST_MSG_SCAN_CONTEXT* context);

// Reads every message file directly in the folder into a row of the item grid, each row preceded
// by WM_MSG_ITEM_READ (0, 0) to the progress window.
void ReadFolderItemsToGrid(const CString& folder, IGridControl* itemGrid, HWND progressWindow,
                           ST_MSG_SCAN_CONTEXT* context);

// Whether a plain file directly in the folder is a message file. A stopped walk answers false.
bool FolderHasMsgFile(ST_MSG_SCAN_CONTEXT* context, const CString& folder);

// The common walk: `handle` gets the path of every entry other than "." and ".." that is a
// directory when `directories`, else a regular file (links followed; pipes, sockets and devices
// are left out, so that reading them cannot block a walk), and returns false to end it early.
template <class Handle>
void WalkFolder(ST_MSG_SCAN_CONTEXT* context, const CString& folder, bool directories, Handle&& handle);

// Waits while the run state says pause; true when it then says run.
bool PollRunState(ST_MSG_SCAN_CONTEXT* context);

// Whether the path leads to a regular file.
bool IsRegularFile(const CString& path);

template <class Handle>
void WalkFolder(ST_MSG_SCAN_CONTEXT* context, const CString& folder, bool directories, Handle&& handle) {
    for (const FindEntry& entry : ListDirectory(folder)) {
        if (!PollRunState(context)) return;
        if (entry.name == u"." || entry.name == u"..") continue;
        if (entry.isDirectory != directories) continue;
        CString path = folder + PATH_SEPARATOR + entry.name;
        if (!directories && !IsRegularFile(path)) continue;
        if (!handle(path, entry)) return;
    }
}
