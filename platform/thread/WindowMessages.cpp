#include "WindowMessages.h"

#include "CurrentThread.h"
#include "MessageWindow.h"
#include "ThreadQueues.h"

namespace winthread {
namespace {

LRESULT CallHandler(const MSG& msg) {
  auto window = LookUpWindow(msg.hwnd);
  return window ? window->handler(msg.message, msg.wParam, msg.lParam) : 0;
}

void Serve(SentCall& call) { call.sender->Reply(call, CallHandler(call.msg)); }

void ServeSentCalls(MessageQueue& queue) {
  while (auto call = queue.TakeSend()) Serve(*call);
}

}  // namespace
}  // namespace winthread

using namespace winthread;

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == NULL_HWND) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  auto window = LookUpWindow(hwnd);
  return window && window->owner->Post(MSG{hwnd, message, wParam, lParam});
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // A thread posting to itself gets its queue now; other threads must have one already.
  auto queue = threadId == GetCurrentThreadId() ? CurrentQueue() : FindQueue(threadId);
  return queue && queue->Post(MSG{NULL_HWND, message, wParam, lParam});
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto window = LookUpWindow(hwnd);
  if (!window) return 0;
  auto self = CurrentQueue();
  if (window->owner == self) return window->handler(message, wParam, lParam);

  auto call = std::make_shared<SentCall>();
  call->msg = MSG{hwnd, message, wParam, lParam};
  call->sender = self;
  if (!window->owner->Send(call)) return 0;
  while (auto incoming = self->WaitForReplyOrSend(*call)) Serve(*incoming);
  return call->result;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags) {
  auto self = CurrentQueue();
  ServeSentCalls(*self);
  return self->TakePosted(msg, hwnd, first, last, (removeFlags & PM_REMOVE) != 0);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  auto self = CurrentQueue();
  if (hwnd != NULL_HWND) {
    auto window = LookUpWindow(hwnd);
    if (!window || window->owner != self) return -1;
  }
  for (;;) {
    ServeSentCalls(*self);
    if (self->TakePosted(msg, hwnd, first, last, true)) return msg->message != WM_QUIT;
    self->WaitForInput(hwnd, first, last);
  }
}

LRESULT DispatchMessage(const MSG* msg) {
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

void PostQuitMessage(int exitCode) { CurrentQueue()->PostQuit(exitCode); }

void SetQueueWakeHook(std::function<void()> hook) { CurrentQueue()->SetWakeHook(std::move(hook)); }
