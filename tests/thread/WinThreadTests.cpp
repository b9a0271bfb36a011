/*
 * Exercises worker threads and message-loop threads, each created suspended so the test can set it
 * up or take its handle before it runs. The threads write their results through pointers into the
 * test's own locals. Waiting on the thread handle is therefore what makes those results complete,
 * and it must come before they are read.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "CEvent.h"
#include "CWinThread.h"
#include "CurrentThread.h"
#include "MessageWindow.h"
#include "WindowMessages.h"

namespace {

struct WorkerData {
  DWORD ranOn = 0;
  CWinThread* self = nullptr;
};

UINT RecordWorker(void* param) {
  auto* data = static_cast<WorkerData*>(param);
  data->ranOn = GetCurrentThreadId();
  data->self = AfxGetThread();
  return 3;
}

TEST(WinThread, WorkerRunsItsFunctionAndItsHandleSignalsTheEnd) {
  WorkerData data;
  CWinThread* thread =
      AfxBeginThread(RecordWorker, &data, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
  const DWORD id = thread->m_nThreadID;
  auto ended = thread->GetThreadHandle();  // taken before the thread can delete itself
  EXPECT_EQ(thread->ResumeThread(), 1u);
  ASSERT_TRUE(ended->Lock());
  EXPECT_EQ(data.ranOn, id);
  // Only pointer values are compared here, because the thread object may already be deleted.
  EXPECT_EQ(data.self, thread);
  // The lookup depends on the calling thread, and the test's own thread has no CWinThread.
  EXPECT_EQ(AfxGetThread(), nullptr);
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0));  // its queue ended with it
}

UINT RecordStackSize(void* param) {
  pthread_attr_t attributes;
  // Stays 0 if the query fails, so the 1 MiB case then misses its lower bound.
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  *static_cast<size_t*>(param) = size;
  return 0;
}

TEST(WinThread, AWorkerGetsTheStackSizeAskedFor) {
  struct Case {
    UINT asked;
    size_t least, most;
  };
  const size_t systemDefault = [] {
    pthread_attr_t attributes;
    size_t size = 0;
    pthread_attr_init(&attributes);
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
  }();
  // Asking for 0 must give exactly the system default. Asking for 1048576 bytes may give up to
  // 65536 more, which leaves room for rounding up.
  for (const Case& c : {Case{0, systemDefault, systemDefault}, Case{1024 * 1024, 1024 * 1024, 1024 * 1024 + 65536}}) {
    size_t size = 0;
    CWinThread* thread = AfxBeginThread(RecordStackSize, &size, THREAD_PRIORITY_NORMAL, c.asked, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    auto ended = thread->GetThreadHandle();
    thread->ResumeThread();
    ASSERT_TRUE(ended->Lock());
    EXPECT_GE(size, c.least) << c.asked;
    EXPECT_LE(size, c.most) << c.asked;
  }
}

// A user-interface thread that logs its life into a shared list.
class LoggingThread : public CWinThread {
 public:
  LoggingThread() = default;
  ~LoggingThread() override { log->push_back("deleted"); }

  BOOL InitInstance() override {
    log->push_back("init");
    window = CreateMessageWindow([this](UINT message, WPARAM w, LPARAM) {
      log->push_back("message " + std::to_string(message - WM_USER));
      if (destroyOnMessage) DestroyWindow(window);
      return LRESULT(w + 1);
    });
    if (mainWindow) SetThreadMainWindow(window);
    // Set only after the window is stored, so a test that waits on this event can read the handle.
    // It is also set when initResult is FALSE, so that wait ends too.
    created.SetEvent();
    return initResult;
  }
  int ExitInstance() override {
    // Logs the base class result, which carries the quit code, although this override itself
    // returns 0.
    log->push_back("exit " + std::to_string(CWinThread::ExitInstance()));
    return 0;
  }

  // Owned by the test. It must be set before the thread resumes and must outlive this object,
  // since even the destructor writes to it.
  std::vector<std::string>* log = nullptr;
  BOOL initResult = TRUE;
  bool mainWindow = false;
  bool destroyOnMessage = false;
  HWND window = NULL_HWND;
  CEvent created{FALSE, TRUE};
};

TEST(WinThread, UserInterfaceThreadRunsAMessageLoopUntilQuitThenDeletesItself) {
  std::vector<std::string> log;
  auto* thread = AfxBeginThread<LoggingThread>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->log = &log;
  auto ended = thread->GetThreadHandle();
  EXPECT_TRUE(thread->PostThreadMessage(WM_USER + 1, 0, 0));  // kept while suspended
  EXPECT_EQ(thread->ResumeThread(), 1u);
  // The count was already 0, so this changes nothing. The object is still alive because its loop
  // has not yet been told to quit.
  EXPECT_EQ(thread->ResumeThread(), 0u);
  thread->created.Lock();
  const HWND window = thread->window;
  EXPECT_EQ(SendMessage(window, WM_USER + 2, 41, 0), 42);
  EXPECT_TRUE(PostMessage(window, WM_USER + 3, 0, 0));
  EXPECT_TRUE(thread->PostThreadMessage(WM_QUIT, 5, 0));
  ASSERT_TRUE(ended->Lock());
  // The message posted while suspended went to the thread, not the window, so it leaves no entry.
  // Message 3 was queued before the quit and is still handled, 5 is the quit code, and "deleted"
  // must be logged before the handle signals.
  EXPECT_EQ(log, (std::vector<std::string>{"init", "message 2", "message 3", "exit 5", "deleted"}));
  EXPECT_FALSE(IsWindow(window));
}

TEST(WinThread, ThreadLifeByOptions) {
  struct Case {
    const char* name;
    BOOL initResult;
    bool mainWindowDestroyed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"InitInstance fails: no loop", FALSE, false, {"init", "exit 0"}},
      {"main window destroyed: loop ends", TRUE, true, {"init", "message 1", "exit 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    auto* thread = AfxBeginThread<LoggingThread>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    thread->log = &log;
    thread->initResult = c.initResult;
    thread->mainWindow = thread->destroyOnMessage = c.mainWindowDestroyed;
    // Keeps the object valid after the thread ends, so its handle can be taken after resuming. The
    // test must then delete it, while log still exists.
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    thread->created.Lock();
    // The handler logs "message 1" and destroys the main window, which ends the loop without a
    // quit message, hence "exit 0".
    if (c.mainWindowDestroyed) SendMessage(thread->window, WM_USER + 1, 0, 0);
    ASSERT_TRUE(thread->GetThreadHandle()->Lock());
    EXPECT_EQ(log, c.expected);  // not deleted: m_bAutoDelete is off
    delete thread;
  }
}

TEST(WinThread, ThreadDeletedWhileSuspendedNeverRuns) {
  WorkerData data;
  auto* thread = AfxBeginThread(RecordWorker, &data, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  const DWORD id = thread->m_nThreadID;
  auto ended = thread->GetThreadHandle();
  EXPECT_FALSE(ended->Lock(0));
  delete thread;
  // Deletion must signal the handle even though the worker never started, or anyone waiting on it
  // would hang. A timeout of 0 polls without blocking.
  EXPECT_TRUE(ended->Lock(0));
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0));
  EXPECT_EQ(data.ranOn, 0u);
}

}  // namespace
