// A mutex between threads of this process, owned by one thread at a time and re-entrant for its
// owner (each acquisition needs its own Unlock). When the owning thread ends without releasing
// it, the mutex becomes abandoned: the next thread to acquire it gets WAIT_ABANDONED_0 + i from
// its wait and owns it. This is the only kind of object in this layer that can be abandoned.
#pragma once
#include "CSyncObject.h"

namespace winthread {
// Abandons every mutex that the thread still owns (the thread is ending).
void AbandonMutexesOf(DWORD threadId);
}  // namespace winthread

class CMutex final : public CSyncObject {
 public:
  explicit CMutex(BOOL initiallyOwned = FALSE);
  ~CMutex() override;

  // Releases one acquisition; FALSE when the calling thread does not own the mutex.
  BOOL Unlock() override;

 private:
  bool IsSignalledFor(DWORD threadId) const override;
  bool Acquire(DWORD threadId) override;

  friend void winthread::AbandonMutexesOf(DWORD threadId);
  void AbandonLocked();

  // Guarded by the engine lock.
  DWORD owner_ = 0;
  DWORD count_ = 0;
  bool abandoned_ = false;
};
