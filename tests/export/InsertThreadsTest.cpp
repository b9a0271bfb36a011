// The duplicate checker's insert threads: up to 50 multi-row inserts at once on one database,
// while the pre-scan goes on adding keys.
#include "ExportTestSupport.h"

namespace {
TEST(InsertThreads, EveryBatchIsWrittenWhenManyRunAtOnce) {
    CDuplicateChecker checker;
    ItemDbLibrary db;
    constexpr int kBatches = 60;  // more than the 50 slots
    // kBeyond counts the keys past the first DEFAULT_DUPLICATE_BATCH_SIZE. The same sum is the
    // expected row count below, so a batch that is lost or written twice changes the result.
    constexpr int kBeyond = 1 + kBatches * (PENDING_KEY_FLUSH_COUNT + 1) + 123;
    RunPreScan(checker, DEFAULT_DUPLICATE_BATCH_SIZE + kBeyond,
               [](int i) { return MakeScanRow(CString(), Numbered("/src/m", i)); });
    EXPECT_TRUE(db.HasRowCount(checker.GetDatabaseKey(), kBeyond));
    EXPECT_TRUE(checker.IsDuplicate(u"", Numbered("/src/m", DEFAULT_DUPLICATE_BATCH_SIZE + kBeyond - 1), u"ItemLog"));
    EXPECT_TRUE(ResetInsertSlots(checker.GetInsertPool()));
}

TEST(InsertThreads, SlotsAreHandedOutOneAtATime) {
    auto pool = CreateInsertSlotPool();
    std::vector<ST_INSERT_SLOT*> taken;
    for (int i = 0; i < INSERT_SLOT_COUNT; ++i) {
        ST_INSERT_SLOT* slot = GetFreeInsertSlot(pool.get());
        ASSERT_NE(slot, nullptr);
        // Resetting the event marks the slot busy until someone sets it again. That is what makes
        // the next request move on to another slot.
        slot->freeEvent.ResetEvent();
        taken.push_back(slot);
    }
    std::sort(taken.begin(), taken.end());
    // std::unique compares neighbours, so the sort above is needed to bring equal pointers
    // together. After it, taken[7] is the eighth lowest address, not the eighth slot handed out.
    EXPECT_EQ(std::unique(taken.begin(), taken.end()), taken.end());
    EXPECT_FALSE(ResetInsertSlots(pool.get()));  // all busy
    taken[7]->freeEvent.SetEvent();
    EXPECT_EQ(GetFreeInsertSlot(pool.get()), taken[7]);
    for (ST_INSERT_SLOT* slot : taken) slot->freeEvent.SetEvent();
    EXPECT_TRUE(ResetInsertSlots(pool.get()));
    DestroyInsertSlotPool(pool);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(GetFreeInsertSlot(nullptr), nullptr);
    EXPECT_TRUE(ResetInsertSlots(nullptr));
}
}  // namespace
