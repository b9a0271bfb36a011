#include "CSyncObject.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "CurrentThread.h"

namespace winthread {

std::mutex& SyncLock() {
  static auto* lock = new std::mutex;  // never destroyed: threads may wait while the process exits
  return *lock;
}

struct Waiter {
  Waiter(CSyncObject* const* objects, DWORD count, bool waitAll, DWORD threadId)
      : objects(objects), count(count), waitAll(waitAll), threadId(threadId) {}

  CSyncObject* const* const objects;
  const DWORD count;
  const bool waitAll;
  const DWORD threadId;
  std::condition_variable wakeup;
  bool done = false;
  DWORD result = WAIT_TIMEOUT;
};

// Everything below runs with SyncLock() held.
class WaitEngine {
 public:
  static bool TrySatisfy(Waiter& w) {
    if (!w.waitAll) {
      for (DWORD i = 0; i < w.count; ++i) {
        if (w.objects[i]->IsSignalledFor(w.threadId)) {
          const bool abandoned = w.objects[i]->Acquire(w.threadId);
          w.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
          return true;
        }
      }
      return false;
    }
    for (DWORD i = 0; i < w.count; ++i) {
      if (!w.objects[i]->IsSignalledFor(w.threadId)) return false;
    }
    w.result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < w.count; ++i) {
      if (w.objects[i]->Acquire(w.threadId) && w.result == WAIT_OBJECT_0) {
        w.result = WAIT_ABANDONED_0 + i;
      }
    }
    return true;
  }

  static void Register(Waiter& w) {
    for (DWORD i = 0; i < w.count; ++i) w.objects[i]->waiters_.push_back(&w);
  }

  static void Detach(Waiter& w) {
    for (DWORD i = 0; i < w.count; ++i) std::erase(w.objects[i]->waiters_, &w);
  }

  static void Finish(Waiter& w) {
    Detach(w);
    w.done = true;
    w.wakeup.notify_one();  // under the lock: the waiter may return and vanish right after
  }

  static void HandOver(CSyncObject& object) {
    const auto waiting = object.waiters_;  // satisfied waiters leave the list meanwhile
    for (Waiter* w : waiting) {
      if (!w->done && TrySatisfy(*w)) Finish(*w);
    }
  }

  static void Fail(CSyncObject& object) {
    const auto waiting = object.waiters_;
    for (Waiter* w : waiting) {
      if (w->done) continue;
      w->result = WAIT_FAILED;
      Finish(*w);
    }
  }
};

namespace {

bool IsValidWait(CSyncObject* const* objects, DWORD count, bool waitAll) {
  if (objects == nullptr || count == 0 || count > MAXIMUM_WAIT_OBJECTS) return false;
  const auto end = objects + count;
  if (std::find(objects, end, nullptr) != end) return false;
  if (!waitAll) return true;
  std::vector<CSyncObject*> sorted(objects, end);
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

}  // namespace
}  // namespace winthread

using winthread::WaitEngine;

void CSyncObject::HandOver() { WaitEngine::HandOver(*this); }

void CSyncObject::FailWaiters() { WaitEngine::Fail(*this); }

BOOL CSyncObject::Lock(DWORD timeout) {
  CSyncObject* self = this;
  const DWORD result = WaitForSyncObjects(&self, 1, true, timeout);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
}

DWORD WaitForSyncObjects(CSyncObject* const* objects, DWORD count, bool waitAll, DWORD timeout) {
  if (!winthread::IsValidWait(objects, count, waitAll)) return WAIT_FAILED;
  winthread::Waiter w{objects, count, waitAll, GetCurrentThreadId()};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);

  std::unique_lock lock(winthread::SyncLock());
  if (WaitEngine::TrySatisfy(w)) return w.result;
  if (timeout == 0) return WAIT_TIMEOUT;
  WaitEngine::Register(w);
  if (timeout == INFINITE) {
    w.wakeup.wait(lock, [&] { return w.done; });
  } else if (!w.wakeup.wait_until(lock, deadline, [&] { return w.done; })) {
    WaitEngine::Detach(w);
    return WAIT_TIMEOUT;
  }
  return w.result;
}
