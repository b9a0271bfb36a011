#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ExportReport.h"
#include "ReportLock.h"

namespace {
TEST(ReportLock, OneHolderAtATime) {
    auto lock = std::make_unique<ST_REPORT_LOCK>();
    g_pReportLock = lock.get();
    int counted = 0;  // written only under the lock
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&counted] {
            for (int i = 0; i < 500; ++i) {
                CReportLockGuard guard;
                ++counted;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counted, 8 * 500);
    g_pReportLock = nullptr;
}

TEST(ReportLock, DestructionWaitsForTheHolder) {
    auto lock = std::make_unique<ST_REPORT_LOCK>();
    CEvent taken;
    std::atomic<bool> released{false};
    std::thread holder([&taken, &released, held = lock.get()] {
        held->Lock();
        taken.SetEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
        held->Unlock();
    });
    taken.Lock();
    lock.reset();
    EXPECT_TRUE(released.load());
    holder.join();
}

// Any thread may give the lock back.
TEST(ReportLock, ReleasedByAnotherThread) {
    ST_REPORT_LOCK lock;
    lock.Lock();
    std::thread([&lock] { lock.Unlock(); }).join();
    lock.Lock();
    lock.Unlock();
}

TEST(ReportLock, WithoutALockCountsStillReachTheReport) {
    ST_EXPORT_REPORT report;
    g_pExportReport = &report;
    ASSERT_EQ(g_pReportLock, nullptr);
    CountFilteredItemLocked(u"/src/a.msg");
    CountExportedItemLocked(u"/src/b.msg");
    CountFailedItemLocked(u"/src/c.msg", u"refused");
    ASSERT_NE(report.pCurrentFolder, nullptr);
    EXPECT_EQ(report.pCurrentFolder->nTotalItems, 3);
    EXPECT_EQ(report.pCurrentFolder->nFilteredItems, 1);
    EXPECT_EQ(report.pCurrentFolder->nFailedItems, 1);
    g_pExportReport = nullptr;
}
}  // namespace
