// Synchronisation objects that threads wait for, alone (Lock) or several at once (CMultiLock).
//
// All objects share one wait engine: a waiter is registered with each object it waits for, and a
// signal hands the object straight to the longest-waiting thread that it satisfies, so a signal
// is never lost and an auto-reset signal is consumed exactly once. A wait for all objects takes
// them together, atomically, or not at all.
#pragma once
#include <mutex>
#include <vector>

#include "WinTypes.h"

namespace winthread {
struct Waiter;
class WaitEngine;
// The lock of the wait engine; derived classes hold it while their state changes.
std::mutex& SyncLock();
}  // namespace winthread

class CSyncObject {
 public:
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;
  virtual ~CSyncObject() = default;

  // Waits up to timeout ms (INFINITE: without limit) and acquires the object. TRUE when it was
  // acquired, also when it was an abandoned mutex (which the caller then owns).
  BOOL Lock(DWORD timeout = INFINITE);
  // Gives the object back where that means something (a mutex); TRUE on success.
  virtual BOOL Unlock() = 0;

 protected:
  CSyncObject() = default;

  // The engine calls these with the engine lock held.
  virtual bool IsSignalledFor(DWORD threadId) const = 0;
  // Takes the signal for the thread; returns true when the object was abandoned.
  virtual bool Acquire(DWORD threadId) = 0;

  // With the engine lock held, after the object became signalled: satisfies waiting threads.
  void HandOver();
  // First thing in the destructor of a derived class, with the engine lock held: every thread
  // still waiting for the object gets WAIT_FAILED.
  void FailWaiters();

 private:
  friend class winthread::WaitEngine;
  std::vector<winthread::Waiter*> waiters_;  // oldest first
};

// The most objects one wait takes, as on Windows; it keeps the result codes unambiguous.
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Waits for any one or all of the objects. Returns WAIT_OBJECT_0 + i (for any: the lowest index
// that is signalled; for all: WAIT_OBJECT_0), WAIT_ABANDONED_0 + i when object i is an abandoned
// mutex, WAIT_TIMEOUT, or WAIT_FAILED for no objects or more than MAXIMUM_WAIT_OBJECTS, a null
// object, an object listed twice in a wait for all, or an object destroyed during the wait.
DWORD WaitForSyncObjects(CSyncObject* const* objects, DWORD count, bool waitAll, DWORD timeout);
