#include <filesystem>
#include <fstream>

#include "ExportItemLog.h"
#include "ExportTestSupport.h"
#include "LastExportRecord.h"

namespace {
class ExportItemLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(log.BindDll());
        target = CString(folder.path());
    }
    // Opens the log the way the PST export does when its target opens.
    void OpenTarget(const CString& name, bool incremental) {
        log.SaveLastExport(target, target + u"/" + name + u".pst", name, u"", 0);
        log.Close();
        log.Open(target, name, incremental);
    }
    std::string DatabaseFile(const std::string& name) const { return folder.path() + "/ItemLog/" + name + ".dat"; }

    ScopedConfigHome config;
    TempFolder folder;
    CString target;
    CExportItemLog log;
    ItemDbLibrary db;  // the same library, to look inside
};

TEST_F(ExportItemLogTest, OpenCreatesTheDatabaseBelowTheTarget) {
    EXPECT_FALSE(log.Close());  // nothing open under the empty key yet
    EXPECT_TRUE(log.Open(target, u"Mail", true));
    EXPECT_TRUE(std::filesystem::exists(DatabaseFile("Mail")));
    EXPECT_TRUE(log.Close());
}

TEST_F(ExportItemLogTest, BeforeTheRecordIsSavedNothingIsLogged) {
    ASSERT_TRUE(log.Open(target, u"Mail", true));
    EXPECT_FALSE(log.IsActive());
    EXPECT_TRUE(log.LogItem(u"/src/a.msg", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(u"/src/a.msg", u"ItemLog"));
    EXPECT_TRUE(db.HasRowCount(u"Mail", 0));
}

// Paths that differ only in case are two files: their keys stay apart.
TEST_F(ExportItemLogTest, LoggedItemsAreFoundIgnoringBlanksButNotCase) {
    OpenTarget(u"Mail", true);
    ASSERT_TRUE(log.IsActive());
    EXPECT_FALSE(log.IsItemLogged(u" /Mail/O'Brien--1.msg ", u"ItemLog"));
    EXPECT_TRUE(log.LogItem(u" /Mail/O'Brien--1.msg ", u"ItemLog"));
    EXPECT_TRUE(log.IsItemLogged(u"/Mail/O'Brien1.msg", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(u"/Mail/OBrien1.msg", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(u"/MAIL/O'BRIEN1.MSG", u"ItemLog"));
    // Stored as the cleaned key, with one quote, in EID; Subject empty.
    EXPECT_EQ(db.IsRowFound(u"SELECT 1 FROM ItemLog WHERE EID = '/Mail/O''Brien1.msg' AND Subject = ''", u"Mail"), 1);
    EXPECT_FALSE(log.LogItem(u"   ", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(u"   ", u"ItemLog"));
}

TEST_F(ExportItemLogTest, SaveWithAMissingPartTurnsLoggingOff) {
    OpenTarget(u"Mail", true);
    ASSERT_TRUE(log.LogItem(u"/src/a.msg", u"ItemLog"));
    log.SaveLastExport(target, u"", u"Mail", u"", 0);
    EXPECT_FALSE(log.IsActive());
    EXPECT_FALSE(log.IsItemLogged(u"/src/a.msg", u"ItemLog"));
    log.SaveLastExport(target, target + u"/Mail.pst", u"", u"", 0);
    EXPECT_FALSE(log.IsActive());
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/FileLog/.last"));
}

TEST_F(ExportItemLogTest, LogLivesAcrossRunsOfAnIncrementalExport) {
    OpenTarget(u"Mail", false);
    ASSERT_TRUE(log.LogItem(u"/src/a.msg", u"ItemLog"));
    log.Close();
    log.ReleaseDll();
    EXPECT_FALSE(log.IsItemLogged(u"/src/a.msg", u"ItemLog"));

    CExportItemLog next;
    ASSERT_TRUE(next.BindDll());
    next.SaveLastExport(target, target + u"/Mail.pst", u"Mail", u"", 0);
    next.Close();
    next.Open(target, u"Mail", true);
    EXPECT_TRUE(next.IsItemLogged(u"/src/a.msg", u"ItemLog"));
}

TEST_F(ExportItemLogTest, ExportThatIsNotIncrementalStartsANewLog) {
    OpenTarget(u"Mail", true);
    ASSERT_TRUE(log.LogItem(u"/src/a.msg", u"ItemLog"));
    ASSERT_TRUE(log.Close());
    OpenTarget(u"Mail", false);
    EXPECT_FALSE(log.IsItemLogged(u"/src/a.msg", u"ItemLog"));
    EXPECT_TRUE(db.HasRowCount(u"Mail", 0));
}

TEST_F(ExportItemLogTest, ADatabaseFileThatCannotBeOpenedGivesFalse) {
    std::filesystem::create_directories(folder.path() + "/ItemLog");
    std::ofstream(DatabaseFile("Bad")) << std::string(4096, 'x');
    EXPECT_FALSE(log.Open(target, u"Bad", true));
    log.SaveLastExport(target, target + u"/Bad.pst", u"Bad", u"", 0);
    EXPECT_FALSE(log.LogItem(u"/src/a.msg", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(u"/src/a.msg", u"ItemLog"));
}

// A name with a separator stays inside the ItemLog and FileLog folders.
TEST_F(ExportItemLogTest, NameCannotLeadOutOfTheFolder) {
    OpenTarget(u"../escape", true);
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/ItemLog/.._escape.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/FileLog/.._escape.last"));
    EXPECT_TRUE(log.LogItem(u"/src/a.msg", u"ItemLog"));
    EXPECT_TRUE(log.IsItemLogged(u"/src/a.msg", u"ItemLog"));
}

// Keys with quotes, comment marks and statement separators stay inside their literal.
TEST_F(ExportItemLogTest, KeyCannotBreakOutOfItsLiteral) {
    OpenTarget(u"Mail", true);
    ASSERT_TRUE(log.LogItem(u"/src/keep.msg", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(u"x' OR '1'='1", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(u"x' OR 1=1 --", u"ItemLog"));
    const CString hostile = u"a'); DELETE FROM ItemLog; --";
    EXPECT_TRUE(log.LogItem(hostile, u"ItemLog"));
    EXPECT_TRUE(log.IsItemLogged(hostile, u"ItemLog"));
    EXPECT_TRUE(log.IsItemLogged(u"/src/keep.msg", u"ItemLog"));
    EXPECT_TRUE(db.HasRowCount(u"Mail", 2));
    EXPECT_EQ(db.IsRowFound(u"SELECT 1 FROM ItemLog WHERE EID = 'a''); DELETE FROM ItemLog;'", u"Mail"), 1);
}

// Items below a folder whose path is over 255 characters long are logged apart, also across runs.
TEST_F(ExportItemLogTest, LongPathsBelowOneFolderAreLoggedApart) {
    CString folderPath = u"/src";
    while (folderPath.GetLength() < 300) folderPath += u"/a folder with a long name";
    OpenTarget(u"Mail", true);
    ASSERT_TRUE(log.LogItem(folderPath + u"/first.msg", u"ItemLog"));
    EXPECT_TRUE(log.IsItemLogged(folderPath + u"/first.msg", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(folderPath + u"/second.msg", u"ItemLog"));
    ASSERT_TRUE(log.LogItem(folderPath + u"/second.msg", u"ItemLog"));
    EXPECT_TRUE(db.HasRowCount(u"Mail", 2));
    log.Close();
    log.Open(target, u"Mail", true);
    EXPECT_TRUE(log.IsItemLogged(folderPath + u"/second.msg", u"ItemLog"));
    EXPECT_FALSE(log.IsItemLogged(folderPath + u"/third.msg", u"ItemLog"));
}
}  // namespace
