// The user-interface thread's message queue, served from the wx event loop.
//
// Windows of the thread layer that the GUI thread owns get their messages while wx runs its main
// loop, a modal dialog or a native message box: each arrival wakes the loop, which then takes and
// dispatches every waiting message. Workers reach GUI objects through RunOnGuiThread, because GTK
// allows windows only on the GUI thread.
#pragma once
#include <functional>

// Makes the calling thread the GUI thread and starts serving its queue from the wx event loop.
// Call once wxTheApp exists, before any worker may send to the GUI thread; later calls on the
// same thread change nothing.
void InstallGuiMessagePump();
// Stops serving the queue; once it returns, no further wake-up reaches wx. Call before wx ends.
void RemoveGuiMessagePump();

bool IsGuiThread();

// Runs fn on the GUI thread and waits until it has returned. On the GUI thread it runs at once.
// A worker waits in SendMessage, so the calls other threads send to it are served meanwhile.
// False when there is no GUI thread being served (fn did not run). Must not be called while the
// GUI thread waits for the calling thread to end.
bool RunOnGuiThread(const std::function<void()>& fn);
