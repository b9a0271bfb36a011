// The record a folder walk shares with the window that started it: the session through which
// message files are read, the run state, the grids and label being filled, the summary each file
// is read into and the windows that receive the read items.
#pragma once
#include <atomic>
#include <functional>

#include "GridControl.h"
#include "MsgItemSummary.h"
#include "TextSink.h"
#include "WinTypes.h"

class CPSTSession;

// Run states, written by the walk's owner and polled by the walk before every entry.
enum : int { SCAN_RUN = 0, SCAN_STOP = 1, SCAN_PAUSE = 2 };

// How long a paused walk sleeps between two looks at the run state.
constexpr DWORD SCAN_PAUSE_POLL_MS = 200;

struct ST_MSG_SCAN_CONTEXT {
    CPSTSession* pSession = nullptr;      // not owned; null for the folder search
    std::atomic<int> nRunState{SCAN_RUN};  // written by the owner's thread, read afresh at each poll
    IGridControl* pItemGrid = nullptr;    // during ReadFolderItemsToGrid
    IGridControl* pFolderGrid = nullptr;  // during SearchMsgFolders
    ITextSink* pPathLabel = nullptr;      // set by SearchMsgFolders and left set
    void* pOwner = nullptr;               // the dialog running the search; set by SearchMsgFolders
    ST_MSG_ITEM_SUMMARY summary;
    HWND hExportWnd = NULL_HWND;    // during ReadFolderItemsForExport
    HWND hProgressWnd = NULL_HWND;  // during ReadFolderItemsToGrid

    // The pause between polls (the thread layer's Sleep); tests replace it.
    std::function<void(DWORD ms)> pfnSleep;

    explicit ST_MSG_SCAN_CONTEXT(CPSTSession* session = nullptr);
    ST_MSG_SCAN_CONTEXT(const ST_MSG_SCAN_CONTEXT&) = delete;
    ST_MSG_SCAN_CONTEXT& operator=(const ST_MSG_SCAN_CONTEXT&) = delete;
};
