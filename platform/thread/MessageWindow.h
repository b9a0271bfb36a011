// Windows: entries in a process-wide table, each a message handler owned by the thread that
// created it. Messages for a window are handled on its owning thread only. A handle is never
// reused while the process runs, so a stale handle is simply invalid.
#pragma once
#include <functional>
#include <memory>

#include "WinTypes.h"

// The handler of a window: called with the message and its two parameters, returns the result
// that SendMessage hands back.
using WindowHandler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// Creates a window owned by the calling thread. Returns NULL_HWND for an empty handler.
HWND CreateMessageWindow(WindowHandler handler);

// Removes the window: messages still queued for it are dropped, pending sends to it return 0.
// A handler call already running finishes. FALSE for an unknown handle.
BOOL DestroyWindow(HWND hwnd);

BOOL IsWindow(HWND hwnd);

// Makes the window its thread's main window: destroying it posts WM_QUIT (exit code 0) to that
// thread, which ends the thread's message loop.
BOOL SetThreadMainWindow(HWND hwnd);

namespace winthread {

class MessageQueue;

struct WindowEntry {
  HWND hwnd;
  WindowHandler handler;
  std::shared_ptr<MessageQueue> owner;
  bool mainWindow = false;
};

// The window's entry, or null when the handle is not (or no longer) a window.
std::shared_ptr<WindowEntry> LookUpWindow(HWND hwnd);

// Removes every window that the queue's thread owns (the thread has ended).
void DestroyWindowsOf(const MessageQueue& owner);

}  // namespace winthread
