#include "CEvent.h"

CEvent::CEvent(BOOL initiallySignalled, BOOL manualReset)
    : manualReset_(manualReset != FALSE), signalled_(initiallySignalled != FALSE) {}

CEvent::~CEvent() {
  std::lock_guard lock(winthread::SyncLock());
  FailWaiters();
}

BOOL CEvent::SetEvent() {
  std::lock_guard lock(winthread::SyncLock());
  signalled_ = true;
  HandOver();
  return TRUE;
}

BOOL CEvent::ResetEvent() {
  std::lock_guard lock(winthread::SyncLock());
  signalled_ = false;
  return TRUE;
}

bool CEvent::Acquire(DWORD) {
  if (!manualReset_) signalled_ = false;
  return false;
}
