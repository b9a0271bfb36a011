// Posting, sending and taking window messages.
//
// Every thread that uses these functions gets a message queue. A window's messages are handled
// on the window's own thread. Calls sent from other threads are served before posted messages,
// whenever the owning thread is in GetMessage, PeekMessage or waiting in its own SendMessage.
#pragma once
#include <functional>

#include "Msg.h"
#include "WinTypes.h"

// Queues the message for the window's thread and returns at once. A window of NULL_HWND posts
// to the calling thread itself. FALSE for an invalid window, or a thread that has ended or has
// no queue yet (a thread gets its queue when it first creates a window or takes, posts to itself,
// or sends messages; threads started by CWinThread have theirs from the start).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the window's handler and returns its result. For a window of another thread the call is
// queued for that thread and the caller blocks until the handler has returned, serving meanwhile
// the calls that other threads send to the caller, so two threads sending to each other do not
// deadlock. 0 for an invalid window, or when the window or its thread goes away before the
// call was served.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Serves pending sent calls, then looks for a posted message of the window (NULL_HWND: any,
// including the thread's own) in the message range (0, 0: all). WM_QUIT always matches and comes
// after the other posted messages. PM_REMOVE takes the message out. FALSE when there is none.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags);

// Like PeekMessage with PM_REMOVE, but waits until a message arrives. Returns FALSE for WM_QUIT,
// -1 when hwnd is neither NULL_HWND nor a window of the calling thread, TRUE otherwise.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);

// Hands the message to its window's handler and returns the result (0 for a thread message or
// an invalid window). A window of another thread is reached as by SendMessage.
LRESULT DispatchMessage(const MSG* msg);

// No keyboard translation exists here; present so that message loops read as usual.
BOOL TranslateMessage(const MSG* msg);

// Asks the calling thread's message loop to end: GetMessage returns FALSE once the messages
// posted before it are taken.
void PostQuitMessage(int exitCode);

// Calls the hook, on the producing thread, whenever a message or sent call arrives in the calling
// thread's queue (and once at once when messages are already waiting), so that another event loop
// can wake and serve them with PeekMessage. The hook must be quick and safe to call from any
// thread; it must not post, send or take messages or set a hook (setting an event is fine). Once
// this call has returned, the previous hook is no longer running. An empty function removes it.
void SetQueueWakeHook(std::function<void()> hook);
