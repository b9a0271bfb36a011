// The message queue of one thread: messages posted to it, calls sent to it by other threads, the
// quit request, and the hook that wakes a foreign event loop. Only the owning thread takes messages
// out and waits on it; any thread may put messages in.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "Msg.h"
#include "WinTypes.h"

namespace winthread {

class MessageQueue;

// A SendMessage from another thread, waiting for this thread's handler to return.
struct SentCall {
  MSG msg;
  std::shared_ptr<MessageQueue> sender;  // where the reply goes
  bool done = false;                     // guarded by the sender's queue
  LRESULT result = 0;
};

class MessageQueue {
 public:
  explicit MessageQueue(DWORD threadId) : threadId_(threadId) {}
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  DWORD ThreadId() const { return threadId_; }

  // Producers; each returns false (and changes nothing) once the queue is closed.
  bool Post(const MSG& msg);
  bool PostQuit(int exitCode);
  bool Send(std::shared_ptr<SentCall> call);

  // Completes a call that this queue's thread sent and is waiting for.
  void Reply(SentCall& call, LRESULT result);

  // Consumers, called by the owning thread only.
  std::shared_ptr<SentCall> TakeSend();
  bool TakePosted(MSG* out, HWND window, UINT first, UINT last, bool remove);
  void WaitForInput(HWND window, UINT first, UINT last);
  // Blocks until the call is done (null result) or another thread's call arrives (returned).
  std::shared_ptr<SentCall> WaitForReplyOrSend(const SentCall& call);

  // Drops the posted messages for a destroyed window; its pending calls return 0.
  void DiscardWindow(HWND window);
  // Refuses further messages; every pending call returns 0.
  void Close();

  void SetWakeHook(std::function<void()> hook);

 private:
  bool HasPostedLocked(HWND window, UINT first, UINT last) const;
  void Wake();
  static void FailCalls(std::deque<std::shared_ptr<SentCall>>& calls);

  const DWORD threadId_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  bool quitPending_ = false;
  int quitCode_ = 0;
  bool closed_ = false;

  // Held shared while the hook runs, so that replacing it waits for running calls.
  std::shared_mutex hookMutex_;
  std::function<void()> wakeHook_;
};

}  // namespace winthread
