// This executable sits in a folder without the item database library.
#include "ExportItemLog.h"
#include "ExportTestSupport.h"
#include "FileHelpers.h"
#include "LastExportRecord.h"

namespace {
const char16_t kTable[] = u"ItemLog";

CString ExpectedText() {
    return u"No such file or directory\r\n (Please verify \"DrevikDBManagement.so\" in program file or reinstall the "
           u"software)";
}

TEST(MissingLibrary, ItemLogShowsOneMessagePerBindAndRecordsNothing) {
    ScopedConfigHome config;
    TempFolder folder;
    MessageBoxRecorder boxes;
    CExportItemLog log;
    EXPECT_FALSE(log.BindDll());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.At(0).first, ExpectedText());
    EXPECT_EQ(boxes.At(0).second, CString(u"Drevik Parvello"));
    EXPECT_EQ(boxes.TypeAt(0), MB_OK);
    EXPECT_EQ(log.GetLoadError(), ExpectedText());
    const CString target(folder.path());
    log.SaveLastExport(target, target + u"/a.pst", u"a", u"", 0);
    EXPECT_FALSE(log.Close());
    EXPECT_FALSE(log.Open(target, u"a", true));
    EXPECT_FALSE(log.LogItem(u"/src/a.msg", kTable));
    EXPECT_FALSE(log.IsItemLogged(u"/src/a.msg", kTable));
    EXPECT_EQ(boxes.Count(), 1u);
    // The record is kept all the same.
    ST_LAST_EXPORT_RECORD record;
    CString error;
    EXPECT_TRUE(LoadLastExportRecord(GetLastExportRecordPath(target, u"a"), record, error));
    EXPECT_EQ(record.strPstPath, target + u"/a.pst");
    log.BindDll();
    EXPECT_EQ(boxes.Count(), 2u);
}

TEST(MissingLibrary, CheckerShowsOneMessagePerCloseAndKeepsItsMemory) {
    MessageBoxRecorder boxes;
    CDuplicateChecker checker;
    for (int folder = 0; folder < 2; ++folder) {
        RunPreScan(checker, DEFAULT_DUPLICATE_BATCH_SIZE + 100,
                   [](int i) { return MakeScanRow(CString(), Numbered("/src/m", i)); });
        EXPECT_EQ(boxes.Count(), size_t(folder + 1));
        EXPECT_TRUE(checker.HasLoadFailed());
        EXPECT_TRUE(checker.IsDuplicate(u"", u"/src/m0", kTable));
        EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/m50050", kTable));  // dropped
        EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/new", kTable));
        EXPECT_FALSE(checker.IsDuplicate(u"", u"/src/new", kTable));  // not remembered either
        EXPECT_EQ(boxes.Count(), size_t(folder + 1));
        EXPECT_EQ(boxes.At(size_t(folder)).first, ExpectedText());
        checker.Close();
        EXPECT_FALSE(checker.HasLoadFailed());
    }
}
}  // namespace
