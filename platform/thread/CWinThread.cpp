#include "CWinThread.h"

#include <limits.h>
#include <pthread.h>

#include <algorithm>

#include "CurrentThread.h"
#include "ThreadQueues.h"
#include "WindowMessages.h"

namespace {
thread_local CWinThread* tls_current = nullptr;
constexpr DWORD kNotResumed = 0xFFFFFFFFu;
}  // namespace

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, void* param) : proc_(proc), param_(param) {}

CWinThread::~CWinThread() {
  if (suspendCount_ == 0) return;  // never created, or running / ended
  winthread::CloseThreadQueue(m_nThreadID);
  ended_->SetEvent();
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize) {
  if (m_nThreadID != 0) return FALSE;
  stackSize_ = stackSize;
  m_nThreadID = winthread::NewThreadId();
  winthread::CreateQueue(m_nThreadID);
  suspendCount_ = 1;
  if (createFlags & CREATE_SUSPENDED) return TRUE;
  return ResumeThread() != kNotResumed;
}

DWORD CWinThread::ResumeThread() {
  if (m_nThreadID == 0) return kNotResumed;
  const DWORD previous = suspendCount_;
  if (previous == 0) return 0;
  // Updated before the start: a thread that deletes itself may be gone right after it.
  suspendCount_ = previous - 1;
  if (suspendCount_ == 0 && !Start()) {
    suspendCount_ = previous;
    return kNotResumed;
  }
  return previous;
}

bool CWinThread::Start() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize_ != 0) pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize_, PTHREAD_STACK_MIN));
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* self) -> void* {
        static_cast<CWinThread*>(self)->ThreadMain();
        return nullptr;
      },
      this);
  pthread_attr_destroy(&attributes);
  return started == 0;
}

void CWinThread::ThreadMain() {
  winthread::AdoptThreadId(m_nThreadID);
  tls_current = this;
  if (proc_) {
    proc_(param_);
  } else if (InitInstance()) {
    Run();
  } else {
    ExitInstance();
  }
  const auto ended = ended_;
  tls_current = nullptr;
  if (m_bAutoDelete) delete this;
  winthread::FinishCurrentThread();
  ended->SetEvent();
}

BOOL CWinThread::SetThreadPriority(int priority) {
  priority_ = priority;
  return TRUE;
}

int CWinThread::GetThreadPriority() const { return priority_; }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessage(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
  MSG msg;
  while (GetMessage(&msg, NULL_HWND, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  quitCode_ = int(msg.wParam);
  return ExitInstance();
}

int CWinThread::ExitInstance() { return quitCode_; }

CWinThread* AfxGetThread() { return tls_current; }

CWinThread* winthread::BeginThread(CWinThread* thread, int priority, UINT stackSize,
                                   DWORD createFlags) {
  if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if (!(createFlags & CREATE_SUSPENDED) && thread->ResumeThread() == kNotResumed) {
    delete thread;
    return nullptr;
  }
  return thread;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority, UINT stackSize,
                           DWORD createFlags) {
  return winthread::BeginThread(new CWinThread(proc, param), priority, stackSize, createFlags);
}
