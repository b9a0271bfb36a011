#include "CMutex.h"

#include <unordered_set>

#include "CurrentThread.h"

namespace {

// Every live mutex, guarded by the engine lock; searched when a thread ends. Never destroyed.
std::unordered_set<CMutex*>& AllMutexes() {
  static auto* all = new std::unordered_set<CMutex*>;
  return *all;
}

}  // namespace

CMutex::CMutex(BOOL initiallyOwned) {
  const DWORD self = initiallyOwned ? GetCurrentThreadId() : 0;
  std::lock_guard lock(winthread::SyncLock());
  if (self != 0) Acquire(self);
  AllMutexes().insert(this);
}

CMutex::~CMutex() {
  std::lock_guard lock(winthread::SyncLock());
  FailWaiters();
  AllMutexes().erase(this);
}

BOOL CMutex::Unlock() {
  const DWORD self = GetCurrentThreadId();
  std::lock_guard lock(winthread::SyncLock());
  if (owner_ != self) return FALSE;
  if (--count_ == 0) {
    owner_ = 0;
    HandOver();
  }
  return TRUE;
}

bool CMutex::IsSignalledFor(DWORD threadId) const { return owner_ == 0 || owner_ == threadId; }

bool CMutex::Acquire(DWORD threadId) {
  owner_ = threadId;
  ++count_;
  const bool wasAbandoned = abandoned_;
  abandoned_ = false;
  return wasAbandoned;
}

void CMutex::AbandonLocked() {
  owner_ = 0;
  count_ = 0;
  abandoned_ = true;
  HandOver();
}

void winthread::AbandonMutexesOf(DWORD threadId) {
  std::lock_guard lock(SyncLock());
  for (CMutex* mutex : AllMutexes()) {
    if (mutex->owner_ == threadId) mutex->AbandonLocked();
  }
}
