#include "CurrentThread.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "CMutex.h"
#include "ThreadQueues.h"

namespace {

// Per-thread record; its destructor releases the thread's resources when the thread ends,
// also for threads that this layer did not start.
struct ThreadRecord {
  DWORD id = 0;
  bool finished = false;
  ~ThreadRecord() { winthread::FinishCurrentThread(); }
};

thread_local ThreadRecord tls_thread;

}  // namespace

DWORD GetCurrentThreadId() {
  if (tls_thread.id == 0) tls_thread.id = winthread::NewThreadId();
  return tls_thread.id;
}

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace winthread {

DWORD NewThreadId() {
  static std::atomic<DWORD> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void AdoptThreadId(DWORD threadId) { tls_thread.id = threadId; }

void FinishCurrentThread() {
  if (tls_thread.finished || tls_thread.id == 0) return;
  tls_thread.finished = true;
  CloseThreadQueue(tls_thread.id);
  AbandonMutexesOf(tls_thread.id);
}

}  // namespace winthread
