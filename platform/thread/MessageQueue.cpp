#include "MessageQueue.h"

#include <algorithm>

namespace winthread {

bool MessageQueue::Post(const MSG& msg) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    posted_.push_back(msg);
  }
  Wake();
  return true;
}

bool MessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    quitPending_ = true;
    quitCode_ = exitCode;
  }
  Wake();
  return true;
}

bool MessageQueue::Send(std::shared_ptr<SentCall> call) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    sent_.push_back(std::move(call));
  }
  Wake();
  return true;
}

void MessageQueue::Reply(SentCall& call, LRESULT result) {
  {
    std::lock_guard lock(mutex_);
    call.result = result;
    call.done = true;
  }
  changed_.notify_one();
}

std::shared_ptr<SentCall> MessageQueue::TakeSend() {
  std::lock_guard lock(mutex_);
  if (sent_.empty()) return nullptr;
  auto call = std::move(sent_.front());
  sent_.pop_front();
  return call;
}

bool MessageQueue::TakePosted(MSG* out, HWND window, UINT first, UINT last, bool remove) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(posted_.begin(), posted_.end(),
                         [&](const MSG& m) { return PassesFilter(m, window, first, last); });
  if (it != posted_.end()) {
    *out = *it;
    if (remove) posted_.erase(it);
    return true;
  }
  // The quit request comes after every posted message, as on Windows.
  if (!quitPending_) return false;
  *out = MSG{NULL_HWND, WM_QUIT, WPARAM(quitCode_), 0};
  if (remove) quitPending_ = false;
  return true;
}

bool MessageQueue::HasPostedLocked(HWND window, UINT first, UINT last) const {
  return quitPending_ || std::any_of(posted_.begin(), posted_.end(), [&](const MSG& m) {
           return PassesFilter(m, window, first, last);
         });
}

void MessageQueue::WaitForInput(HWND window, UINT first, UINT last) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !sent_.empty() || HasPostedLocked(window, first, last); });
}

std::shared_ptr<SentCall> MessageQueue::WaitForReplyOrSend(const SentCall& call) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return call.done || !sent_.empty(); });
  if (call.done) return nullptr;
  auto next = std::move(sent_.front());
  sent_.pop_front();
  return next;
}

void MessageQueue::DiscardWindow(HWND window) {
  std::deque<std::shared_ptr<SentCall>> dropped;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(posted_, [&](const MSG& m) { return m.hwnd == window; });
    auto keep = std::stable_partition(sent_.begin(), sent_.end(),
                                      [&](const auto& c) { return c->msg.hwnd != window; });
    std::move(keep, sent_.end(), std::back_inserter(dropped));
    sent_.erase(keep, sent_.end());
  }
  FailCalls(dropped);
}

void MessageQueue::Close() {
  std::deque<std::shared_ptr<SentCall>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    posted_.clear();
    quitPending_ = false;
    dropped.swap(sent_);
  }
  FailCalls(dropped);
}

void MessageQueue::FailCalls(std::deque<std::shared_ptr<SentCall>>& calls) {
  for (auto& call : calls) call->sender->Reply(*call, 0);
}

void MessageQueue::SetWakeHook(std::function<void()> hook) {
  {
    std::unique_lock lock(hookMutex_);
    wakeHook_ = std::move(hook);
  }
  bool pending;
  {
    std::lock_guard lock(mutex_);
    pending = !sent_.empty() || HasPostedLocked(NULL_HWND, 0, 0);
  }
  // Messages that arrived before the hook was set must not wait for the next arrival.
  if (pending) Wake();
}

void MessageQueue::Wake() {
  changed_.notify_one();
  std::shared_lock lock(hookMutex_);
  if (wakeHook_) wakeHook_();
}

}  // namespace winthread
