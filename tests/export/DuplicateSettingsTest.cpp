// These tests write "DupFileName.txt" into the data folder of their process.
#include <filesystem>
#include <fstream>

#include "ExportTestSupport.h"
#include "SpecialFolders.h"

namespace {
const char16_t kTable[] = u"ItemLog";

std::string SettingsFile() { return GetUserDataFolder().ToUtf8() + "/DupFileName.txt"; }

class DuplicateSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(SettingsFile()); }
    void WriteSettings(const std::string& text) { std::ofstream(SettingsFile(), std::ios::binary) << text; }
    CDuplicateChecker checker;
    ItemDbLibrary db;
};

TEST_F(DuplicateSettingsTest, ModesAndBatchSizes) {
    struct Case {
        const char* text;  // null: no file
        int mode;
        int batchSize;
    };
    const Case cases[] = {
        {nullptr, -1, 50000},
        {"", -1, 50000},
        {"\n30000\n", -1, 50000},
        {"0", 0, 50000},
        {"3", 3, 50000},
        {"5", -1, 50000},
        {"x", 0, 50000},  // not a digit: 0
        {"31", 3, 50000},
        {"3\n49999", 3, 49999},
        {"0\n20001\n", 0, 20001},
        {"0\n50000", 0, 50000},
        {"0\n20000", 0, 50000},
        {"0\n-30000", 0, 50000},
        {"0\n  +30000 items", 0, 30000},
        {"3\r\n25000\r\n", 3, 25000},
        {"5\n30000", -1, 30000},  // the batch size is taken even when the mode is not
        {"0\n99999999999999999999", 0, 50000},
        {"0\n                                               30000", 0, 50000},  // beyond 48 characters
    };
    for (const Case& c : cases) {
        std::filesystem::remove(SettingsFile());
        if (c.text) WriteSettings(c.text);
        EXPECT_EQ(checker.ReadDuplicateSettings(), c.mode) << (c.text ? c.text : "(no file)");
        EXPECT_EQ(checker.GetBatchSize(), c.batchSize) << (c.text ? c.text : "(no file)");
    }
}

// Two keys an item, tested before each item: the first 10001 items are cached, the rest go to
// the database.
TEST_F(DuplicateSettingsTest, PreScanOf15000ItemsWithABatchSizeOf20001) {
    WriteSettings("0\n20001\n");
    RunPreScan(checker, 15000, [](int i) { return MakeScanRow(Numbered("<id", i) + u">", Numbered("/src/m", i)); });
    EXPECT_EQ(checker.GetBatchSize(), 20001);
    EXPECT_EQ(checker.GetCachedKeyCount(), 20002);
    ST_TABLE_DUPLICATE_ITEM_DATA* cache = CDuplicateChecker::FindDuplicateTable(checker.GetCacheSet(), kTable);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->secondKeys.GetCount(), 10001);
    EXPECT_EQ(cache->firstKeys.GetCount(), 10001);
    EXPECT_EQ(cache->secondKeys.GetAt(10000), CString(u"/src/m10000"));
    EXPECT_TRUE(db.HasRowCount(checker.GetDatabaseKey(), 4999));
    EXPECT_EQ(db.IsRowFound(u"SELECT 1 FROM ItemLog WHERE Subject = '/src/m10001' AND EID = '<id10001>'",
                            checker.GetDatabaseKey()),
              1);
    EXPECT_TRUE(checker.IsDuplicate(u"", u"/src/m5", kTable));
    EXPECT_TRUE(checker.IsDuplicate(u"", u"/src/m12000", kTable));
    EXPECT_TRUE(checker.IsDuplicate(u"<id14999>", u"", kTable));
    EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/m15000", kTable));
}

// Mode 3: no pre-scan, no duplicate, but the tested keys are remembered, in the database once
// the batch size is reached.
TEST_F(DuplicateSettingsTest, Mode3FindsNoDuplicateButRemembersKeys) {
    WriteSettings("3\n20001");
    RunPreScan(checker, 10, [](int i) { return MakeScanRow(CString(), Numbered("/src/m", i)); });
    EXPECT_EQ(checker.GetDuplicateMode(), 3);
    EXPECT_EQ(checker.GetCachedKeyCount(), 0);
    EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/same", kTable));
    EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/same", kTable));
    for (int i = 2; i < 20001; ++i) checker.IsDuplicate(u"", Numbered("/src/t", i), kTable);
    EXPECT_EQ(checker.GetCachedKeyCount(), 20001);
    EXPECT_FALSE(checker.IsLoaded());
    EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/beyond", kTable));
    ASSERT_TRUE(checker.IsLoaded());
    EXPECT_EQ(db.IsRowFound(u"SELECT 1 FROM ItemLog WHERE Subject = '/src/beyond'", checker.GetDatabaseKey()), 1);
}

TEST_F(DuplicateSettingsTest, Mode5CountsAsMode0) {
    WriteSettings("5");
    RunPreScan(checker, 1, [](int) { return MakeScanRow(CString(), u"/src/a"); });
    EXPECT_EQ(checker.GetDuplicateMode(), 0);
    EXPECT_TRUE(checker.IsDuplicate(u"", u"/src/a", kTable));
}
}  // namespace
