// The calling thread: its id in this process and sleeping.
#pragma once
#include "WinTypes.h"

// The id of the calling thread: a small number, unique for the life of the process (never reused).
DWORD GetCurrentThreadId();

// Suspends the calling thread for at least ms milliseconds. Does not serve messages.
void Sleep(DWORD ms);

namespace winthread {

// Reserves a fresh thread id, for a thread that is about to be started by this layer.
DWORD NewThreadId();

// Gives the calling thread the id that its creator reserved for it. Must be the thread's first
// call into this layer.
void AdoptThreadId(DWORD threadId);

// Releases what the calling thread holds in this layer: its windows, its message queue (pending
// sends to it return 0) and its mutexes (they become abandoned). Runs on its own when a thread
// ends; threads started by this layer call it before they report their end. Idempotent.
void FinishCurrentThread();

}  // namespace winthread
