// Threads started by this layer: a worker that runs one function, or a user-interface thread
// that runs InitInstance, then a message loop until WM_QUIT, then ExitInstance.
//
// Each such thread has its id and message queue from CreateThread on, so messages can be posted
// to it even while it is suspended. With m_bAutoDelete (the default) the object, which must then
// come from new, deletes itself when the thread ends; a pointer to it is only good while the
// thread is known to run, so take GetThreadHandle() before resuming such a thread.
#pragma once
#include <memory>

#include "CEvent.h"
#include "WinTypes.h"

using AFX_THREADPROC = UINT (*)(void* param);

class CWinThread {
 public:
  CWinThread();                                  // a user-interface thread: derive from it
  CWinThread(AFX_THREADPROC proc, void* param);  // a worker running proc(param)
  virtual ~CWinThread();
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread, or with CREATE_SUSPENDED leaves it waiting for ResumeThread. A stack size
  // of 0 gives the system's default stack; others are raised to the system's least. FALSE when
  // it was created before or cannot be started.
  BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0);
  // Lowers the suspend count and starts the thread when it reaches 0. Returns the previous
  // count, or 0xFFFFFFFF when the thread was never created or cannot be started.
  DWORD ResumeThread();
  // Thread priorities are recorded and have no effect.
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority() const;
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Becomes signalled, for good, when the thread has ended: after ExitInstance, the auto-delete
  // and the release of the thread's windows, queue and mutexes. Outlives this object. A thread
  // deleted while still suspended never runs, and its handle is signalled as well.
  std::shared_ptr<CSyncObject> GetThreadHandle() const { return ended_; }

  // User-interface threads. The defaults: InitInstance returns FALSE (no message loop); Run
  // dispatches messages until WM_QUIT and returns ExitInstance(); ExitInstance returns the exit
  // code of WM_QUIT.
  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();

  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;

 private:
  bool Start();
  void ThreadMain();

  AFX_THREADPROC proc_ = nullptr;
  void* param_ = nullptr;
  int priority_ = THREAD_PRIORITY_NORMAL;
  DWORD suspendCount_ = 0;
  UINT stackSize_ = 0;
  int quitCode_ = 0;
  const std::shared_ptr<CEvent> ended_ = std::make_shared<CEvent>(FALSE, TRUE);
};

// Creates and starts a worker thread. Returns null when it cannot be started.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0);

namespace winthread {
// Creates the thread of an object allocated with new; deletes it and returns null on failure.
CWinThread* BeginThread(CWinThread* thread, int priority, UINT stackSize, DWORD createFlags);
}  // namespace winthread

// Creates and starts a user-interface thread of the given class (default-constructed).
template <class Thread>
Thread* AfxBeginThread(int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                       DWORD createFlags = 0) {
  return static_cast<Thread*>(winthread::BeginThread(new Thread, priority, stackSize, createFlags));
}

// The CWinThread object of the calling thread; null on threads that this layer did not start.
CWinThread* AfxGetThread();
