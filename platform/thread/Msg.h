// A queued window message, as the message functions hand it out.
#pragma once
#include "WinTypes.h"

struct MSG {
  HWND hwnd = NULL_HWND;  // NULL_HWND for a message posted to the thread itself
  UINT message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
using LPMSG = MSG*;

namespace winthread {

// Whether a message passes a GetMessage/PeekMessage filter: window 0 takes every window and the
// thread's own messages; a range of 0 to 0 takes every message; WM_QUIT always passes.
inline bool PassesFilter(const MSG& msg, HWND window, UINT first, UINT last) {
  if (msg.message == WM_QUIT) return true;
  if (window != NULL_HWND && msg.hwnd != window) return false;
  if (first == 0 && last == 0) return true;
  return msg.message >= first && msg.message <= last;
}

}  // namespace winthread
