#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "CEvent.h"
#include "CMultiLock.h"
#include "CMutex.h"

namespace {

TEST(Events, AutoResetLetsOneWaitThroughManualResetLetsAll) {
  struct Case {
    BOOL initiallySignalled, manualReset;
    bool first, second;
  };
  const Case cases[] = {
      {FALSE, FALSE, false, false},
      {TRUE, FALSE, true, false},
      {FALSE, TRUE, false, false},
      {TRUE, TRUE, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "initial " << c.initiallySignalled << " manual " << c.manualReset);
    CEvent event(c.initiallySignalled, c.manualReset);
    EXPECT_EQ(event.Lock(0) != FALSE, c.first);
    EXPECT_EQ(event.Lock(0) != FALSE, c.second);
    event.SetEvent();
    EXPECT_TRUE(event.Lock(0));
    EXPECT_EQ(event.Lock(0) != FALSE, c.manualReset != FALSE);
    event.ResetEvent();
    EXPECT_FALSE(event.Lock(0));
  }
}

// Each signal of an auto-reset event must release exactly one of many waiting threads: a signal
// that is lost hangs the handshake, one that is taken twice shows in the count.
TEST(Events, AutoResetSignalIsConsumedExactlyOnceAmongManyWaiters) {
  constexpr int kWaiters = 8, kSignals = 400;
  CEvent work(FALSE, FALSE), ack(FALSE, FALSE), stop(FALSE, TRUE);
  std::atomic<int> taken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      CSyncObject* objects[] = {&work, &stop};
      CMultiLock lock(objects, 2);
      while (lock.Lock(INFINITE, FALSE) == WAIT_OBJECT_0) {
        ++taken;
        ack.SetEvent();
      }
    });
  }
  for (int i = 0; i < kSignals; ++i) {
    work.SetEvent();
    ASSERT_TRUE(ack.Lock(60000)) << "signal " << i << " was lost";
  }
  stop.SetEvent();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(taken, kSignals);
}

struct MultiLockCase {
  const char* name;
  std::vector<bool> signalled;
  BOOL waitForAll;
  DWORD timeout;
  DWORD expected;
  std::vector<bool> signalledAfter;  // what the wait consumed shows here
};

TEST(MultiLock, WaitsForAnyOrAllWithTimeOutsAndIndexResults) {
  const MultiLockCase cases[] = {
      {"any, none set", {false, false, false}, FALSE, 0, WAIT_TIMEOUT, {false, false, false}},
      {"any, none set, bounded",
       {false, false, false},
       FALSE,
       20,
       WAIT_TIMEOUT,
       {false, false, false}},
      {"any, one set", {false, true, false}, FALSE, 0, WAIT_OBJECT_0 + 1, {false, false, false}},
      {"any, lowest wins",
       {false, true, true},
       FALSE,
       INFINITE,
       WAIT_OBJECT_0 + 1,
       {false, false, true}},
      {"all, one missing", {true, false, true}, TRUE, 20, WAIT_TIMEOUT, {true, false, true}},
      {"all set", {true, true, true}, TRUE, INFINITE, WAIT_OBJECT_0, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<CEvent>> events;
    std::vector<CSyncObject*> objects;
    for (bool on : c.signalled) {
      events.push_back(std::make_unique<CEvent>(on ? TRUE : FALSE, FALSE));
      objects.push_back(events.back().get());
    }
    CMultiLock lock(objects.data(), DWORD(objects.size()));
    const DWORD result = lock.Lock(c.timeout, c.waitForAll);
    EXPECT_EQ(result, c.expected);
    for (size_t i = 0; i < events.size(); ++i) {
      const bool locked = result == WAIT_OBJECT_0 + i || (c.waitForAll && result == WAIT_OBJECT_0);
      EXPECT_EQ(lock.IsLocked(DWORD(i)) != FALSE, locked) << "object " << i;
      EXPECT_EQ(events[i]->Lock(0) != FALSE, c.signalledAfter[i]) << "object " << i;
    }
  }
}

TEST(MultiLock, WaitsAreSatisfiedBySignalsFromAnotherThread) {
  CEvent a(FALSE, FALSE), b(FALSE, FALSE), c(FALSE, TRUE);
  CSyncObject* objects[] = {&a, &b, &c};
  CMultiLock lock(objects, 3);
  std::thread setter([&] {
    c.SetEvent();
    a.SetEvent();
    b.SetEvent();
  });
  EXPECT_EQ(lock.Lock(INFINITE, TRUE), WAIT_OBJECT_0);
  setter.join();
  EXPECT_FALSE(a.Lock(0));
  EXPECT_FALSE(b.Lock(0));
  EXPECT_TRUE(c.Lock(0));  // manual reset: still set

  std::thread second([&] { b.SetEvent(); });
  CSyncObject* ab[] = {&a, &b};
  EXPECT_EQ(CMultiLock(ab, 2).Lock(INFINITE, FALSE), WAIT_OBJECT_0 + 1);
  second.join();
}

TEST(MultiLock, InvalidWaitsFail) {
  CEvent a(TRUE, TRUE);
  CSyncObject* twice[] = {&a, &a};
  CSyncObject* withNull[] = {&a, nullptr};
  EXPECT_EQ(CMultiLock(twice, 2).Lock(0, TRUE), WAIT_FAILED);
  EXPECT_EQ(CMultiLock(twice, 2).Lock(0, FALSE), WAIT_OBJECT_0);
  EXPECT_EQ(CMultiLock(withNull, 2).Lock(0, FALSE), WAIT_FAILED);
  EXPECT_EQ(CMultiLock(twice, 0).Lock(0, FALSE), WAIT_FAILED);
}

TEST(Mutex, IsOwnedReentrantlyAndReleasedOnlyByItsOwner) {
  CMutex mutex;
  ASSERT_TRUE(mutex.Lock(0));
  ASSERT_TRUE(mutex.Lock(0));
  std::thread([&] {
    EXPECT_FALSE(mutex.Lock(0));
    EXPECT_FALSE(mutex.Unlock());
  }).join();
  EXPECT_TRUE(mutex.Unlock());
  std::thread([&] { EXPECT_FALSE(mutex.Lock(0)); }).join();  // still held once
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(mutex.Unlock());
  std::thread([&] {
    EXPECT_TRUE(mutex.Lock(0));
    EXPECT_TRUE(mutex.Unlock());
  }).join();
}

TEST(Mutex, OwnerEndingWithoutReleaseAbandonsIt) {
  CEvent never(FALSE, FALSE);
  CMutex mutex;
  std::thread([&] { ASSERT_TRUE(mutex.Lock(0)); }).join();
  CSyncObject* objects[] = {&never, &mutex};
  CMultiLock lock(objects, 2);
  EXPECT_EQ(lock.Lock(INFINITE, FALSE), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(lock.IsLocked(1));  // the abandoned mutex now belongs to this thread
  std::thread([&] { EXPECT_FALSE(mutex.Lock(0)); }).join();
  EXPECT_TRUE(lock.Unlock());
  EXPECT_EQ(lock.Lock(0, FALSE), WAIT_OBJECT_0 + 1);  // no longer abandoned
  lock.Unlock();
}

TEST(Mutex, AbandonedMutexCountsInAWaitForAll) {
  CEvent ready(TRUE, TRUE);
  CMutex mutex(FALSE);
  std::thread([&] { mutex.Lock(); }).join();
  CSyncObject* objects[] = {&ready, &mutex};
  CMultiLock lock(objects, 2);
  EXPECT_EQ(lock.Lock(INFINITE, TRUE), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(lock.Unlock());
}

}  // namespace
