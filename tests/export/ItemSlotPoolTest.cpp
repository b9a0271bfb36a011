// The slots of mailbox imports, with import threads that end when the test lets them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ExportReport.h"
#include "ItemSlotPool.h"
#include "ReportLock.h"

namespace {
void NoMessages() {}

// Imports that each wait for their own gate, then free their slot.
class GatedImports {
public:
    // Every gate opens before the first join, since a thread still held at its gate would make
    // join wait forever. This also lets a test that leaves early through ASSERT end normally.
    // Setting a gate that was already released does no harm.
    ~GatedImports() {
        for (auto& gate : gates_) gate.SetEvent();
        for (std::thread& thread : threads_) thread.join();
    }
    void Start(ST_ITEM_SLOT* slot) {
        // The index is fixed before the thread starts, so import n waits at gate n in starting
        // order. At most ITEM_SLOTS_IN_USE imports may be started, as there is one gate for each.
        const size_t index = threads_.size();
        slot->freeEvent.ResetEvent();  // busy
        threads_.emplace_back([this, slot, index] {
            gates_[index].Lock();
            // The count goes up before the slot is freed, so whoever sees the slot free also sees
            // this import counted.
            ++ended;
            slot->freeEvent.SetEvent();
        });
    }
    void Release(size_t index) { gates_[index].SetEvent(); }
    std::atomic<int> ended{0};

private:
    std::array<CEvent, ITEM_SLOTS_IN_USE> gates_;
    std::vector<std::thread> threads_;
};

// The pump callback takes no arguments, so it reaches the imports and its own count through these
// globals. Both must be set before a wait that uses it.
GatedImports* g_pImports = nullptr;
std::atomic<int> g_nPumps{0};
// The run pumps while it waits: on the second pump, import 12 ends.
void PumpAndEndImport12() {
    if (++g_nPumps == 2) g_pImports->Release(12);
}

TEST(ItemSlotPool, TheThirtyFirstImportWaitsForOneOfTheFirstThirtyToEndOrAStop) {
    auto pool = CreateItemSlotPool();
    // Declared after the pool and so destroyed before it: the threads are joined while the slots
    // they signal still exist.
    GatedImports imports;
    std::vector<ST_ITEM_SLOT*> taken;
    for (int i = 0; i < ITEM_SLOTS_IN_USE; ++i) {
        ST_ITEM_SLOT* slot = AcquireItemSlot(pool.get(), NoMessages);
        ASSERT_NE(slot, nullptr);
        if (!taken.empty()) {
            EXPECT_NE(slot, taken.back());
        }
        taken.push_back(slot);
        // Has to happen before the next acquire, because a slot that is taken but not started
        // still counts as free and would be handed out again.
        imports.Start(slot);
    }
    // A stopped run waits no more for a slot.
    EXPECT_EQ(AcquireItemSlot(pool.get(), NoMessages, [] { return true; }), nullptr);
    // The 20 slots beyond the first 30 are never handed out: the next one waits.
    g_pImports = &imports;
    g_nPumps = 0;
    // Gate 12 is the single one opened during this wait, so the slot of import 12 is the sole
    // possible answer.
    EXPECT_EQ(AcquireItemSlot(pool.get(), PumpAndEndImport12), taken[12]);
    EXPECT_GE(g_nPumps.load(), 2);
    EXPECT_EQ(imports.ended.load(), 1);
    // The other imports are still held at their gates.
    EXPECT_FALSE(IsPoolIdle(pool.get()));
    g_pImports = nullptr;
    for (size_t i = 0; i < taken.size(); ++i) imports.Release(i);
    WaitForPoolIdle(pool.get(), NoMessages);
    EXPECT_EQ(imports.ended.load(), ITEM_SLOTS_IN_USE);
}

TEST(ItemSlotPool, WithoutImportsThePoolIsIdleAndSlotsComeEmpty) {
    auto pool = CreateItemSlotPool();
    EXPECT_TRUE(IsPoolIdle(pool.get()));
    EXPECT_TRUE(IsPoolIdle(pool.get()));  // the idle test gives the signals back
    ST_ITEM_SLOT* slot = AcquireItemSlot(pool.get(), NoMessages);
    ASSERT_NE(slot, nullptr);
    slot->strMsgPath = u"/src/a.msg";
    slot->strStamp = u"/src/a.msg";
    slot->strErrorText = u"failed";
    slot->strFirstKey = u"<id@x>";
    // Any non-null value will do, as the pointer is compared with nullptr and not followed here.
    slot->pSession = reinterpret_cast<CTargetSession*>(slot);
    EXPECT_TRUE(IsPoolIdle(pool.get()));  // taken but not started: still free
    ST_ITEM_SLOT* again = AcquireItemSlot(pool.get(), NoMessages);
    EXPECT_EQ(again, slot);  // the lowest free slot
    EXPECT_TRUE(again->strMsgPath.IsEmpty() && again->strStamp.IsEmpty() && again->strErrorText.IsEmpty() &&
                again->strFirstKey.IsEmpty());
    EXPECT_EQ(again->pSession, nullptr);

    // A null pool counts as idle, has no slot to give, and lets the wait return at once instead of
    // blocking.
    EXPECT_TRUE(IsPoolIdle(nullptr));
    EXPECT_EQ(AcquireItemSlot(nullptr, NoMessages), nullptr);
    WaitForPoolIdle(nullptr, NoMessages);
}

TEST(ItemSlotPool, DestroyingThePoolWaitsForEveryImport) {
    auto pool = CreateItemSlotPool();
    std::atomic<int> ended{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < ITEM_SLOTS_IN_USE; ++i) {
        ST_ITEM_SLOT* slot = AcquireItemSlot(pool.get(), NoMessages);
        slot->freeEvent.ResetEvent();
        threads.emplace_back([slot, &ended] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ++ended;
            slot->freeEvent.SetEvent();
        });
    }
    // Called while imports may still be asleep and before any join, so the full count right after
    // it can come only from the pool's own waiting.
    DestroyItemSlotPool(pool);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(ended.load(), ITEM_SLOTS_IN_USE);
    for (std::thread& thread : threads) thread.join();
}

// Many imports through the pool, each counting its item into the report under the report lock,
// as a mailbox run does.
TEST(ItemSlotPool, ImportsCountIntoTheReportUnderTheLock) {
    constexpr int kItems = 400;
    ST_EXPORT_REPORT report;
    // The counting functions get no report or lock as an argument, so both globals must be in
    // place before the first import starts.
    g_pExportReport = &report;
    auto lock = std::make_unique<ST_REPORT_LOCK>();
    g_pReportLock = lock.get();
    BeginFolderReport(&report, u"/src", u"Inbox");
    auto pool = CreateItemSlotPool();
    std::atomic<int> running{0}, mostRunning{0};
    for (int i = 0; i < kItems; ++i) {
        ST_ITEM_SLOT* slot = AcquireItemSlot(pool.get(), NoMessages);
        ASSERT_NE(slot, nullptr);
        slot->strMsgPath = CString(u"/src/") + CString(std::to_string(i)) + u".msg";
        // Items 0, 10, 20 up to 390 fail, which makes 40 failed and 360 exported out of 400.
        slot->strErrorText = i % 10 == 0 ? u"refused" : u"";
        slot->freeEvent.ResetEvent();
        std::thread([slot, &running, &mostRunning] {
            const int now = ++running;
            // Raises the maximum without a lock. With now = 5 and most = 3, another thread may
            // store 4 first: the exchange fails, most becomes 4 and the loop tries again. Had the
            // other stored 6, the loop would end.
            for (int most = mostRunning; now > most && !mostRunning.compare_exchange_weak(most, now);) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            if (slot->strErrorText.IsEmpty()) CountExportedItemLocked(slot->strMsgPath);
            else CountFailedItemLocked(slot->strMsgPath, slot->strErrorText);
            // Must come before the slot is freed. Otherwise the next import could start while this
            // one still counts as running, and the maximum could pass ITEM_SLOTS_IN_USE.
            --running;
            slot->freeEvent.SetEvent();
        }).detach();
    }
    // The threads are detached, so this wait takes the place of joining them: they use the report,
    // the lock and the local counters until they free their slots.
    WaitForPoolIdle(pool.get(), NoMessages);
    DestroyItemSlotPool(pool);
    EXPECT_LE(mostRunning.load(), ITEM_SLOTS_IN_USE);
    EXPECT_GT(mostRunning.load(), 1);
    ASSERT_NE(report.pCurrentFolder, nullptr);
    EXPECT_EQ(report.pCurrentFolder->nTotalItems, kItems);
    EXPECT_EQ(report.pCurrentFolder->nFailedItems, kItems / 10);
    EXPECT_EQ(report.pCurrentFolder->lstExportedItems.size(), size_t(kItems - kItems / 10));
    g_pReportLock = nullptr;
    lock.reset();
    g_pExportReport = nullptr;
}
}  // namespace
