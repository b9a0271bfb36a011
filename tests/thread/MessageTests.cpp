#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "CEvent.h"
#include "CurrentThread.h"
#include "MessageWindow.h"
#include "PumpingThread.h"
#include "WindowMessages.h"

namespace {

LRESULT Ignore(UINT, WPARAM, LPARAM) { return 0; }

// Takes everything the calling thread has queued; the tests leave the main thread's queue empty.
int DrainOwnQueue() {
  int taken = 0;
  MSG msg;
  while (PeekMessage(&msg, NULL_HWND, 0, 0, PM_REMOVE)) ++taken;
  return taken;
}

TEST(WindowMessages, SendMessageRunsTheHandlerOnTheWindowsThread) {
  auto handler = [](DWORD* ranOn) {
    return [ranOn](UINT, WPARAM w, LPARAM l) {
      *ranOn = GetCurrentThreadId();
      return LRESULT(w + l);
    };
  };
  DWORD ranOn = 0;
  const HWND own = CreateMessageWindow(handler(&ranOn));
  EXPECT_EQ(SendMessage(own, WM_USER, 40, 2), 42);
  EXPECT_EQ(ranOn, GetCurrentThreadId());
  DestroyWindow(own);

  PumpingThread other(handler(&ranOn));
  EXPECT_EQ(SendMessage(other.hwnd(), WM_USER, 5, 6), 11);
  EXPECT_EQ(ranOn, other.threadId());
}

TEST(WindowMessages, AWaitingSenderServesCallsSentBackButNotItsPostedMessages) {
  int callbacks = 0;
  const HWND mine = CreateMessageWindow([&](UINT, WPARAM, LPARAM) { return LRESULT(++callbacks); });
  PumpingThread other([&](UINT, WPARAM, LPARAM) { return SendMessage(mine, WM_USER, 0, 0) + 100; });
  PostMessage(mine, WM_USER + 1, 0, 0);

  EXPECT_EQ(SendMessage(other.hwnd(), WM_USER, 0, 0), 101);
  EXPECT_EQ(callbacks, 1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, NULL_HWND, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1);
  DestroyWindow(mine);
}

TEST(WindowMessages, TwoThreadsSendingToEachOtherAtOnceDoNotDeadlock) {
  constexpr int kCalls = 2000;
  HWND windows[2] = {};
  DWORD threadIds[2] = {};
  int served[2] = {};
  bool allRight[2] = {true, true};
  CEvent created[2] = {CEvent(FALSE, TRUE), CEvent(FALSE, TRUE)};
  CEvent doneSending[2] = {CEvent(FALSE, TRUE), CEvent(FALSE, TRUE)};
  CEvent start(FALSE, TRUE);

  auto body = [&](int self) {
    windows[self] = CreateMessageWindow([&, self](UINT, WPARAM w, LPARAM) {
      ++served[self];
      return LRESULT(w + 1);
    });
    threadIds[self] = GetCurrentThreadId();
    created[self].SetEvent();
    start.Lock();
    for (int i = 0; i < kCalls; ++i) {
      if (SendMessage(windows[1 - self], WM_USER, i, 0) != i + 1) allRight[self] = false;
    }
    doneSending[self].SetEvent();
    MSG msg;
    while (GetMessage(&msg, NULL_HWND, 0, 0) > 0) DispatchMessage(&msg);
  };
  std::thread first(body, 0), second(body, 1);
  created[0].Lock();
  created[1].Lock();
  start.SetEvent();
  doneSending[0].Lock();
  doneSending[1].Lock();
  PostThreadMessage(threadIds[0], WM_QUIT, 0, 0);
  PostThreadMessage(threadIds[1], WM_QUIT, 0, 0);
  first.join();
  second.join();

  for (int t = 0; t < 2; ++t) {
    EXPECT_TRUE(allRight[t]);
    EXPECT_EQ(served[t], kCalls);
  }
}

TEST(WindowMessages, ThirtyThreadsSendingAtOnceAllGetTheirOwnResults) {
  constexpr int kSenders = 30, kCalls = 200;
  int handled = 0;
  PumpingThread target([&](UINT, WPARAM w, LPARAM l) {
    ++handled;
    return LRESULT(w * 100 + l);
  });
  std::atomic<int> wrong{0};
  CEvent go(FALSE, TRUE);
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      go.Lock();
      for (int i = 0; i < kCalls; ++i) {
        if (SendMessage(target.hwnd(), WM_USER, i, s) != i * 100 + s) ++wrong;
      }
    });
  }
  go.SetEvent();
  for (auto& sender : senders) sender.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(handled, kSenders * kCalls);
}

TEST(WindowMessages, PostedMessagesArriveInOrder) {
  constexpr int kPosts = 500;
  std::vector<WPARAM> received;
  CEvent done(FALSE, TRUE);
  PumpingThread target([&](UINT message, WPARAM w, LPARAM) {
    if (message == WM_USER) received.push_back(w);
    if (message == WM_USER + 1) done.SetEvent();
    return 0;
  });
  std::vector<WPARAM> expected;
  for (int i = 0; i < kPosts; ++i) {
    ASSERT_TRUE(PostMessage(target.hwnd(), WM_USER, i, 0));
    expected.push_back(i);
  }
  PostMessage(target.hwnd(), WM_USER + 1, 0, 0);
  done.Lock();
  EXPECT_EQ(received, expected);
}

TEST(WindowMessages, SentCallsAreServedBeforePostedMessages) {
  std::vector<UINT> handled;
  HWND hwnd = NULL_HWND;
  CEvent ready(FALSE, TRUE), gate(FALSE, TRUE), allArrived(FALSE, TRUE);
  std::atomic<int> arrivals{0};
  std::thread target([&] {
    hwnd = CreateMessageWindow([&](UINT message, WPARAM, LPARAM) {
      handled.push_back(message);
      return 0;
    });
    SetQueueWakeHook([&] {
      if (++arrivals == 3) allArrived.SetEvent();
    });
    ready.SetEvent();
    gate.Lock();  // busy while two posts and one send arrive
    MSG msg;
    while (GetMessage(&msg, NULL_HWND, 0, 0) > 0) DispatchMessage(&msg);
    SetQueueWakeHook(nullptr);
  });
  ready.Lock();
  PostMessage(hwnd, WM_USER + 1, 0, 0);
  PostMessage(hwnd, WM_USER + 2, 0, 0);
  std::thread sender([&] { SendMessage(hwnd, WM_USER + 3, 0, 0); });
  allArrived.Lock();
  gate.SetEvent();
  sender.join();
  PostMessage(hwnd, WM_QUIT, 0, 0);
  target.join();
  EXPECT_EQ(handled, (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
}

TEST(WindowMessages, StaleHandlesAreInvalidEverywhere) {
  int calls = 0;
  const WindowHandler counting = [&](UINT, WPARAM, LPARAM) { return LRESULT(++calls); };
  struct Case {
    const char* name;
    std::function<HWND()> make;
  };
  const Case cases[] = {
      {"destroyed with a message queued",
       [&] {
         const HWND h = CreateMessageWindow(counting);
         PostMessage(h, WM_USER, 0, 0);
         DestroyWindow(h);
         return h;
       }},
      {"owner thread ended",
       [&] {
         HWND h = NULL_HWND;
         std::thread([&] { h = CreateMessageWindow(counting); }).join();
         return h;
       }},
      {"never created", [] { return HWND(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND h = c.make();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_FALSE(SetThreadMainWindow(h));
    EXPECT_EQ(DrainOwnQueue(), 0);
  }
  EXPECT_EQ(calls, 0);
  const HWND fresh = CreateMessageWindow(counting);
  EXPECT_GT(fresh, HWND(1));  // handles are not reused
  DestroyWindow(fresh);
}

TEST(WindowMessages, PendingSendReturnsZeroWhenTheWindowOrItsThreadGoesAway) {
  for (const bool destroyWindow : {false, true}) {
    SCOPED_TRACE(destroyWindow ? "window destroyed" : "thread ended");
    HWND hwnd = NULL_HWND;
    CEvent ready(FALSE, TRUE), queued(FALSE, TRUE), senderReturned(FALSE, TRUE);
    std::thread target([&] {
      hwnd = CreateMessageWindow([](UINT, WPARAM, LPARAM) { return LRESULT(1); });
      SetQueueWakeHook([&] { queued.SetEvent(); });
      ready.SetEvent();
      queued.Lock();  // the call waits and is never served
      if (destroyWindow) {
        DestroyWindow(hwnd);
        senderReturned.Lock();  // the thread outlives the call
      }
    });
    ready.Lock();
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
    senderReturned.SetEvent();
    target.join();
    EXPECT_FALSE(IsWindow(hwnd));
  }
}

TEST(WindowMessages, PeekAndGetFilterByWindowAndRangeWithQuitLast) {
  const HWND a = CreateMessageWindow(Ignore), b = CreateMessageWindow(Ignore);
  PostMessage(a, WM_USER + 1, 0, 0);
  PostMessage(b, WM_USER + 2, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 3, 0, 0);
  PostMessage(NULL_HWND, WM_USER + 4, 0, 0);
  PostQuitMessage(7);
  struct Step {
    HWND window;
    UINT first, last, flags;
    UINT expected;  // WM_NULL: nothing found
  };
  const Step steps[] = {
      {b, 0, 0, PM_REMOVE, WM_USER + 2},
      {b, 0, 0, PM_REMOVE, WM_QUIT},  // nothing else for b: the quit request matches any filter
      {NULL_HWND, WM_USER + 3, WM_USER + 4, PM_NOREMOVE, WM_USER + 3},
      {NULL_HWND, WM_USER + 3, WM_USER + 4, PM_REMOVE, WM_USER + 3},
      {NULL_HWND, WM_USER + 4, WM_USER + 9, PM_REMOVE, WM_USER + 4},
      {a, WM_USER + 5, WM_USER + 9, PM_REMOVE, WM_NULL},
      {NULL_HWND, 0, 0, PM_REMOVE, WM_USER + 1},
      {NULL_HWND, 0, 0, PM_REMOVE, WM_NULL},
  };
  for (const auto& step : steps) {
    MSG msg;
    const BOOL found = PeekMessage(&msg, step.window, step.first, step.last, step.flags);
    EXPECT_EQ(found ? msg.message : WM_NULL, step.expected);
  }

  PostMessage(a, WM_USER + 1, 0, 0);
  PostQuitMessage(9);
  MSG msg;
  EXPECT_EQ(GetMessage(&msg, NULL_HWND, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 1);
  EXPECT_EQ(GetMessage(&msg, NULL_HWND, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_EQ(GetMessage(&msg, HWND(1), 0, 0), -1);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(WindowMessages, WakeHookRunsForEveryArrivalUntilRemoved) {
  std::atomic<int> wakes{0};
  const DWORD self = GetCurrentThreadId();
  PostThreadMessage(self, WM_USER, 0, 0);
  SetQueueWakeHook([&] { ++wakes; });
  EXPECT_EQ(wakes, 1);  // a message was already waiting
  std::thread([&] { PostThreadMessage(self, WM_USER, 1, 0); }).join();
  EXPECT_EQ(wakes, 2);
  SetQueueWakeHook(nullptr);
  std::thread([&] { PostThreadMessage(self, WM_USER, 2, 0); }).join();
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(DrainOwnQueue(), 3);
}

}  // namespace
