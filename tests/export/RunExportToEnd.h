// Runs an export to its end message, serving the calling thread's messages meanwhile: what the
// export dialog's message loop does, for the tests and the benchmark.
#pragma once
#include "ExportRun.h"
#include "MessageWindow.h"
#include "WindowMessages.h"

// False when the run did not start. The start's notify window is replaced by one of this call.
inline bool RunExportToEnd(ST_EXPORT_RUN_START start) {
    bool done = false;
    HWND notify = CreateMessageWindow([&](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_EXPORT_RUN_DONE) done = true;
        return 0;
    });
    start.hNotifyWnd = notify;
    const bool started = StartExportRun(std::move(start));
    MSG msg;
    while (started && !done && GetMessage(&msg, NULL_HWND, 0, 0) > 0) DispatchMessage(&msg);
    DestroyWindow(notify);
    return started;
}
