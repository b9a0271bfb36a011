#include <filesystem>

#include "ExportTestSupport.h"

namespace {
const char16_t kTable[] = u"ItemLog";

class DuplicateCheckerTest : public ::testing::Test {
protected:
    // Rows with a stamp only: each is one key of the cache.
    void PreScanStamps(int count) {
        RunPreScan(checker, count, [](int i) { return MakeScanRow(CString(), Numbered("/src/item", i) + u".msg"); });
    }
    bool InDatabase(const CString& condition) {
        return db.IsRowFound((u"SELECT 1 FROM ItemLog WHERE " + condition).GetString(), checker.GetDatabaseKey()) == 1;
    }
    CDuplicateChecker checker;
    ItemDbLibrary db;
};

TEST_F(DuplicateCheckerTest, StampOfATargetItemMakesTheSourceADuplicate) {
    RunPreScan(checker, 2, [](int i) {
        return i == 0 ? MakeScanRow(u"<id@example>", u"C:\\Src\\A.msg") : MakeScanRow(u"<other@example>", CString());
    });
    EXPECT_TRUE(checker.IsDuplicate(u"", u"  C:\\Src\\A.msg ", kTable));
    EXPECT_FALSE(checker.IsDuplicate(u"", u"c:\\src\\b.msg", kTable));
    EXPECT_EQ(checker.GetCachedKeyCount(), 4);  // three keys of the rows and the tested one
}

TEST_F(DuplicateCheckerTest, SamePathTestedTwiceIsADuplicateTheSecondTime) {
    RunPreScan(checker, 0, [](int) { return VARIANT(); });
    EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/x.msg", kTable));
    EXPECT_TRUE(checker.IsDuplicate(u"", u" /src/x.msg ", kTable));
    // Another file on a file system that tells case apart.
    EXPECT_FALSE(checker.IsDuplicate(u"", u"/SRC/X.MSG", kTable));
}

TEST_F(DuplicateCheckerTest, BothKeysEmptyIsNeverADuplicateAndLeavesNoKey) {
    RunPreScan(checker, 0, [](int) { return VARIANT(); });
    for (const char16_t* blank : {u"", u"   "}) {
        EXPECT_FALSE(checker.IsDuplicate(u"", blank, kTable));
        EXPECT_FALSE(checker.IsDuplicate(blank, blank, kTable));
    }
    EXPECT_EQ(checker.GetCachedKeyCount(), 0);
    EXPECT_EQ(checker.GetCacheSet().nCount, 0);
}

TEST_F(DuplicateCheckerTest, MessageIdIsLookedUpOnlyWithoutASecondKey) {
    RunPreScan(checker, 1, [](int) { return MakeScanRow(u"<id@x>", u"/src/a.msg"); });
    EXPECT_TRUE(checker.IsDuplicate(u"<id@x>", u"", kTable));
    EXPECT_FALSE(checker.IsDuplicate(u"<id@x>", u"/src/other.msg", kTable));
}

TEST_F(DuplicateCheckerTest, KeysBeyondTheBatchSizeGoToTheDatabase) {
    PreScanStamps(DEFAULT_DUPLICATE_BATCH_SIZE + 10);
    EXPECT_EQ(checker.GetCachedKeyCount(), DEFAULT_DUPLICATE_BATCH_SIZE);
    ASSERT_TRUE(checker.IsLoaded());
    EXPECT_TRUE(std::filesystem::exists(checker.GetDatabasePath().ToUtf8()));
    EXPECT_EQ(checker.GetDatabaseKey().GetLength(), 38);
    EXPECT_TRUE(checker.GetDatabasePath().Find(u"/DupIDF/" + checker.GetDatabaseKey() + u".dat") > 0);
    EXPECT_TRUE(db.HasRowCount(checker.GetDatabaseKey(), 10));
    EXPECT_TRUE(InDatabase(u"Subject = '/src/item50000.msg' AND EID = ''"));
    EXPECT_FALSE(InDatabase(u"Subject = '/src/item49999.msg'"));
    // Both halves answer.
    EXPECT_TRUE(checker.IsDuplicate(u"", u"/src/item0.msg", kTable));
    EXPECT_TRUE(checker.IsDuplicate(u"", u"/src/item50009.msg", kTable));
    // A new key beyond the batch size is remembered in the database.
    EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/new.msg", kTable));
    EXPECT_TRUE(InDatabase(u"Subject = '/src/new.msg'"));
    EXPECT_TRUE(checker.IsDuplicate(u"", u"/src/new.msg", kTable));
}

TEST_F(DuplicateCheckerTest, PendingSetIsWrittenOnceItHolds5001Pairs) {
    checker.BeginRun();
    checker.SetBulkInsert(true);
    auto row = [](int i) { return MakeScanRow(Numbered("<m", i) + u">", Numbered("/s/", i)); };
    const int cachedItems = DEFAULT_DUPLICATE_BATCH_SIZE / 2;  // two keys an item
    int i = 0;
    for (; i < cachedItems; ++i) checker.AddExistingItem(row(i));
    ASSERT_EQ(checker.GetCachedKeyCount(), DEFAULT_DUPLICATE_BATCH_SIZE);
    checker.AddExistingItem(row(i++));  // the first one beyond opens the database on its own
    ASSERT_TRUE(checker.IsLoaded());
    ST_TABLE_DUPLICATE_ITEM_DATA* pending = CDuplicateChecker::FindDuplicateTable(checker.GetPendingSet(), kTable);
    ASSERT_NE(pending, nullptr);
    for (int n = 0; n < PENDING_KEY_FLUSH_COUNT; ++n) checker.AddExistingItem(row(i++));
    EXPECT_EQ(checker.GetPendingSet().nCount, 5000);
    EXPECT_EQ(pending->secondKeys.GetCount(), 5000);
    EXPECT_EQ(pending->firstKeys.GetAt(0), CString(u"<m25001>"));
    checker.AddExistingItem(row(i++));
    EXPECT_EQ(checker.GetPendingSet().nCount, 0);
    EXPECT_EQ(pending->secondKeys.GetCount(), 0);
    EXPECT_EQ(pending->firstKeys.GetCount(), 0);
    checker.WaitForInserts();
    EXPECT_TRUE(db.HasRowCount(checker.GetDatabaseKey(), 1 + 5001));
    EXPECT_TRUE(InDatabase(u"Subject = '/s/30001' AND EID = '<m30001>'"));
}

TEST_F(DuplicateCheckerTest, BatchInsertTextHasOneTuplePerPairWithAKey) {
    ST_TABLE_DUPLICATE_ITEM_DATA table;
    table.strTableName = kTable;
    for (int i = 0; i < 5001; ++i) {
        table.secondKeys.AddTail(Numbered("S", i));
        table.firstKeys.AddTail(i % 2 ? CString() : Numbered("E", i));
    }
    table.secondKeys.AddTail(CString());
    table.firstKeys.AddTail(CString());  // a pair without keys is left out
    const CString sql = BuildKeyBatchInsertSql(table);
    EXPECT_EQ(sql.Left(60), CString(u"INSERT INTO 'ItemLog' (Subject,EID) VALUES ('S0','E0'),('S1'"));
    int tuples = 0;
    for (int at = sql.Find(u"('"); at >= 0; at = sql.Find(u"('", at + 1)) ++tuples;
    EXPECT_EQ(tuples, 5001);
    EXPECT_EQ(sql.Right(17), CString(u"('S5000','E5000')"));
    ST_TABLE_DUPLICATE_ITEM_DATA empty;
    empty.secondKeys.AddTail(CString());
    empty.firstKeys.AddTail(CString());
    EXPECT_TRUE(BuildKeyBatchInsertSql(empty).IsEmpty());
}

TEST_F(DuplicateCheckerTest, CloseForgetsTheKeysAndDeletesTheDatabase) {
    PreScanStamps(DEFAULT_DUPLICATE_BATCH_SIZE + 2);
    const std::string file = checker.GetDatabasePath().ToUtf8();
    ASSERT_TRUE(std::filesystem::exists(file));
    checker.Close();
    EXPECT_FALSE(checker.IsLoaded());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    EXPECT_EQ(checker.GetCachedKeyCount(), 0);
    EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/item0.msg", kTable));
}

TEST_F(DuplicateCheckerTest, DestructionDeletesTheDatabase) {
    std::string file;
    {
        CDuplicateChecker local;
        RunPreScan(local, DEFAULT_DUPLICATE_BATCH_SIZE + 1,
                   [](int i) { return MakeScanRow(CString(), Numbered("/src/item", i)); });
        file = local.GetDatabasePath().ToUtf8();
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Quotes in keys stay inside their literals, in single-row and multi-row inserts and lookups.
TEST_F(DuplicateCheckerTest, KeyCannotBreakOutOfItsLiteral) {
    const CString hostile = u"x'),('injected','row'); DELETE FROM ItemLog; --";
    RunPreScan(checker, DEFAULT_DUPLICATE_BATCH_SIZE + 3, [&](int i) {
        return MakeScanRow(CString(), i >= DEFAULT_DUPLICATE_BATCH_SIZE ? hostile + Numbered("", i) : Numbered("/s", i));
    });
    EXPECT_TRUE(db.HasRowCount(checker.GetDatabaseKey(), 3));
    EXPECT_FALSE(InDatabase(u"Subject = 'injected'"));
    EXPECT_TRUE(checker.IsDuplicate(u"", hostile + u"50001", kTable));
    EXPECT_FALSE(checker.IsDuplicate(u"", u"x' OR '1'='1", kTable));
    EXPECT_FALSE(checker.IsDuplicate(u"", u"<<TN>>' OR ''='", kTable));
    EXPECT_TRUE(checker.IsDuplicate(u"", u"<<TN>>' OR ''='", kTable));
}

// A stamp that ends in a lone surrogate, written by a multi-row insert, is found again, and so
// are the stamps after it.
TEST_F(DuplicateCheckerTest, StampWithALoneSurrogateIsFoundInTheDatabase) {
    RunPreScan(checker, DEFAULT_DUPLICATE_BATCH_SIZE + 20, [](int i) {
        return MakeScanRow(CString(), Numbered("/s", i) + (i % 2 ? u"\xD800" : u""));
    });
    EXPECT_TRUE(db.HasRowCount(checker.GetDatabaseKey(), 20));
    EXPECT_TRUE(checker.IsDuplicate(u"", Numbered("/s", DEFAULT_DUPLICATE_BATCH_SIZE + 1) + u"\xD800", kTable));
    EXPECT_TRUE(checker.IsDuplicate(u"", Numbered("/s", DEFAULT_DUPLICATE_BATCH_SIZE + 2), kTable));
}

}  // namespace
