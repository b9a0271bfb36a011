#include "CMultiLock.h"

CMultiLock::CMultiLock(CSyncObject* objects[], DWORD count, BOOL initialLock)
    : objects_(objects, objects + count), locked_(count, false) {
  if (initialLock) Lock();
}

CMultiLock::~CMultiLock() { Unlock(); }

DWORD CMultiLock::Lock(DWORD timeout, BOOL waitForAll) {
  const DWORD count = DWORD(objects_.size());
  const DWORD result = WaitForSyncObjects(objects_.data(), count, waitForAll != FALSE, timeout);
  const bool acquiredOne = (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) ||
                           (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count);
  if (acquiredOne) {
    std::lock_guard lock(mutex_);
    if (waitForAll) {
      locked_.assign(count, true);
    } else {
      locked_[result >= WAIT_ABANDONED_0 ? result - WAIT_ABANDONED_0 : result - WAIT_OBJECT_0] =
          true;
    }
  }
  return result;
}

BOOL CMultiLock::Unlock() {
  std::lock_guard lock(mutex_);
  BOOL all = TRUE;
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (!locked_[i]) continue;
    locked_[i] = false;
    if (!objects_[i]->Unlock()) all = FALSE;
  }
  return all;
}

BOOL CMultiLock::IsLocked(DWORD index) {
  std::lock_guard lock(mutex_);
  return index < locked_.size() && locked_[index];
}
