// A wait for several synchronisation objects at once: for any one of them or for all together,
// with a time-out. Remembers which objects it acquired, so that Unlock gives them back. Lock and
// Unlock may be called from different threads, one call at a time or concurrently.
#pragma once
#include <mutex>
#include <vector>

#include "CSyncObject.h"

class CMultiLock {
 public:
  // The objects are not owned and must outlive the lock. With initialLock, waits for all of them
  // without limit right away.
  CMultiLock(CSyncObject* objects[], DWORD count, BOOL initialLock = FALSE);
  ~CMultiLock();  // Unlock
  CMultiLock(const CMultiLock&) = delete;
  CMultiLock& operator=(const CMultiLock&) = delete;

  // WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or WAIT_FAILED, as WaitForSyncObjects.
  DWORD Lock(DWORD timeout = INFINITE, BOOL waitForAll = TRUE);
  // Gives back every object that this lock acquired; TRUE when all of them took it back.
  BOOL Unlock();
  BOOL IsLocked(DWORD index);

 private:
  const std::vector<CSyncObject*> objects_;
  std::mutex mutex_;  // guards locked_
  std::vector<bool> locked_;
};
