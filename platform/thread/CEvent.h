// An event: signalled or not. An auto-reset event lets exactly one waiting thread through per
// signal and is then unsignalled again; a manual-reset event lets every waiter through until it
// is reset. Events are never abandoned.
#pragma once
#include "CSyncObject.h"

class CEvent final : public CSyncObject {
 public:
  explicit CEvent(BOOL initiallySignalled = FALSE, BOOL manualReset = FALSE);
  ~CEvent() override;

  BOOL SetEvent();
  BOOL ResetEvent();
  BOOL Unlock() override { return TRUE; }  // nothing to give back

 private:
  bool IsSignalledFor(DWORD) const override { return signalled_; }
  bool Acquire(DWORD) override;

  const bool manualReset_;
  bool signalled_;  // guarded by the engine lock
};
