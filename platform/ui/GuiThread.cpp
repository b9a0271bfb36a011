#include "GuiThread.h"

#include <wx/app.h>

#include <atomic>

#include "CurrentThread.h"
#include "MessageWindow.h"
#include "WindowMessages.h"

namespace {

constexpr UINT kRunFunction = WM_USER + 0x7F00;

std::atomic<DWORD> g_guiThread{0};
std::atomic<HWND> g_callWindow{NULL_HWND};
// Set while a serving round is queued in wx, so a burst of arrivals queues one round only.
std::atomic<bool> g_roundQueued{false};

void ServeQueue() {
  // Cleared first: a message arriving while this round runs queues the next round.
  g_roundQueued = false;
  MSG msg;
  while (PeekMessage(&msg, NULL_HWND, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      if (wxTheApp) wxTheApp->ExitMainLoop();
      return;
    }
    DispatchMessage(&msg);
  }
}

void WakeGuiLoop() {
  if (g_roundQueued.exchange(true)) return;
  // Thread-safe: queues an event for the application and wakes its loop.
  if (wxAppConsole* app = wxAppConsole::GetInstance()) app->CallAfter([] { ServeQueue(); });
}

}  // namespace

void InstallGuiMessagePump() {
  if (IsGuiThread()) return;
  g_guiThread = GetCurrentThreadId();
  g_callWindow = CreateMessageWindow([](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
    if (message != kRunFunction) return 0;
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
  });
  g_roundQueued = false;
  SetQueueWakeHook(WakeGuiLoop);
}

void RemoveGuiMessagePump() {
  if (g_guiThread != GetCurrentThreadId()) return;
  SetQueueWakeHook({});
  DestroyWindow(g_callWindow.exchange(NULL_HWND));
  g_guiThread = 0;
}

bool IsGuiThread() { return g_guiThread != 0 && g_guiThread == GetCurrentThreadId(); }

bool RunOnGuiThread(const std::function<void()>& fn) {
  if (IsGuiThread()) {
    fn();
    return true;
  }
  const HWND window = g_callWindow;
  if (window == NULL_HWND) return false;
  return SendMessage(window, kRunFunction, 0, reinterpret_cast<LPARAM>(&fn)) == 1;
}
