// A thread that owns one window and serves its messages until it is told to quit.
#pragma once
#include <thread>

#include "CEvent.h"
#include "CurrentThread.h"
#include "MessageWindow.h"
#include "WindowMessages.h"

class PumpingThread {
 public:
  explicit PumpingThread(WindowHandler handler) {
    CEvent ready(FALSE, TRUE);
    thread_ = std::thread([this, &ready, handler = std::move(handler)]() mutable {
      hwnd_ = CreateMessageWindow(std::move(handler));
      threadId_ = GetCurrentThreadId();
      ready.SetEvent();
      MSG msg;
      while (GetMessage(&msg, NULL_HWND, 0, 0) > 0) DispatchMessage(&msg);
    });
    ready.Lock();
  }
  ~PumpingThread() {
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  PumpingThread(const PumpingThread&) = delete;
  PumpingThread& operator=(const PumpingThread&) = delete;

  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }

 private:
  std::thread thread_;
  HWND hwnd_ = NULL_HWND;
  DWORD threadId_ = 0;
};
