// Times cross-thread SendMessage calls one by one: a worker owns a window and serves its queue,
// the main thread sends to it. Prints median and tail latencies in microseconds; the target for
// the median is below 50 microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "CEvent.h"
#include "CurrentThread.h"
#include "MessageWindow.h"
#include "WindowMessages.h"

int main() {
  constexpr int kWarmUp = 1000, kCalls = 100000;
  HWND target = NULL_HWND;
  DWORD targetThread = 0;
  CEvent ready(FALSE, TRUE);
  std::thread server([&] {
    target = CreateMessageWindow([](UINT, WPARAM w, LPARAM) { return LRESULT(w + 1); });
    targetThread = GetCurrentThreadId();
    ready.SetEvent();
    MSG msg;
    while (GetMessage(&msg, NULL_HWND, 0, 0) > 0) DispatchMessage(&msg);
  });
  ready.Lock();

  using Clock = std::chrono::steady_clock;
  std::vector<double> micros;
  micros.reserve(kCalls);
  int wrong = 0;
  for (int i = 0; i < kWarmUp + kCalls; ++i) {
    const auto start = Clock::now();
    const LRESULT result = SendMessage(target, WM_USER, i, 0);
    const auto stop = Clock::now();
    if (result != i + 1) ++wrong;
    if (i >= kWarmUp)
      micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  PostThreadMessage(targetThread, WM_QUIT, 0, 0);
  server.join();

  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[size_t(q * (micros.size() - 1))]; };
  std::printf("cross-thread SendMessage round trip over %d calls (microseconds):\n", kCalls);
  std::printf("  median %.2f   p90 %.2f   p99 %.2f   max %.2f   wrong results %d\n", at(0.5),
              at(0.9), at(0.99), micros.back(), wrong);
  return wrong == 0 && at(0.5) < 50.0 ? 0 : 1;
}
