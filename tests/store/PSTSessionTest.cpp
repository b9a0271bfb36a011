#include "PSTSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeRdo.h"
#include "FileHelpers.h"
#include "RdoCalls.h"
#include "TempFolder.h"

namespace {
using fakerdo::Library;

class PSTSessionTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder.Path(name); }
    CString PathText(const std::string& name) const { return CString(Path(name)); }
    // Position of the first log entry with the prefix; the log's size when there is none.
    size_t Position(const std::string& prefix) const {
        std::vector<std::string> log = library.Log();
        auto found = std::find_if(log.begin(), log.end(), [&](const std::string& e) { return e.starts_with(prefix); });
        return size_t(found - log.begin());
    }

    TempFolder folder;
    Library library;
    CPSTSession session;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(PSTSessionTest, OpenTempPstDeletesTheOldFileAndOpensOnce) {
    std::ofstream(Path("t.pst")) << "old";
    CString error;
    ASSERT_TRUE(session.OpenTempPST(PathText("t.pst"), error));
    EXPECT_TRUE(library.Logged("OpenPstStore(" + Path("t.pst") + ",2,Temp PST,,1)"));  // no file was there
    EXPECT_LT(Position("SetFlag30"), Position("OpenPstStore"));
    EXPECT_GT(Position("SetParentWindow(0)"), Position("OpenPstStore"));
    EXPECT_GT(Position("SetFlag2D(true)"), Position("OpenPstStore"));

    EXPECT_TRUE(session.OpenTempPST(PathText("other.pst"), error));
    EXPECT_EQ(library.Count("CreateSession"), 1);
    EXPECT_EQ(library.Count("OpenPstStore"), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("other.pst")));
}

TEST_F(PSTSessionTest, OpenTempPstAfterAFailedOpenKeepsTheSessionOnly) {
    library.Fail("OpenPstStore");
    CString error;
    EXPECT_FALSE(session.OpenTempPST(PathText("t.pst"), error));
    EXPECT_EQ(error, u"OpenPstStore failed");
    EXPECT_TRUE(session.HasSession());
    EXPECT_FALSE(session.HasStore());

    EXPECT_TRUE(session.OpenTempPST(PathText("t.pst"), error));
    EXPECT_EQ(library.Count("OpenPstStore"), 1);
    // The scratch operations look for the session's default store, and there is none.
    COleDispatchDriver item;
    EXPECT_FALSE(session.LoadMsgItem(PathText("a.msg"), item));
    EXPECT_EQ(library.Count("DefaultStore"), 1);
    EXPECT_FALSE(session.HasScratchItems());
}

TEST_F(PSTSessionTest, OpenTempPstWithAnEmptyPathLeavesTheErrorText) {
    CString error = u"keep";
    EXPECT_FALSE(session.OpenTempPST(u"", error));
    EXPECT_EQ(error, u"keep");
    EXPECT_EQ(library.Count("CreateSession"), 0);
}

TEST(PSTSessionWithoutLibrary, CreationFailureGivesTheAdviceText) {
    CPSTSession session;
    CString error;
    EXPECT_FALSE(session.OpenTempPST(u"/nonexistent/t.pst", error));
    EXPECT_FALSE(session.HasSession());
    EXPECT_EQ(error.Find(u"Class not registered"), 0) << error.ToUtf8();
    EXPECT_GE(error.Find(u"Seems like Outlook is not installed"), 0);
}

struct VersionCase {
    const char16_t* version;
    int major;
    int newFileFormat;  // 2 Unicode, 3 ANSI
};

class PSTSessionVersionTest : public PSTSessionTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PSTSessionVersionTest, MajorVersionChoosesTheFileFormat) {
    library.version = GetParam().version;
    CString error;
    ASSERT_TRUE(session.OpenTempPST(PathText("t.pst"), error));
    EXPECT_EQ(session.GetMajorVersion(), GetParam().major);
    EXPECT_EQ(Position("OpenPstStore(" + Path("t.pst") + "," + std::to_string(GetParam().newFileFormat)),
              Position("OpenPstStore"));
}

INSTANTIATE_TEST_SUITE_P(Table, PSTSessionVersionTest,
                         ::testing::Values(VersionCase{u"16.0.0.0", 16, 2}, VersionCase{u"11.0", 11, 2},
                                           VersionCase{u"10.0", 10, 3}, VersionCase{u"6.3.0.1", 6, 3},
                                           VersionCase{u".16", 0, 3}, VersionCase{u"16", 0, 3},
                                           VersionCase{u"", 0, 3}, VersionCase{u"  12.5", 12, 2},
                                           VersionCase{u"12b.0", 12, 2}, VersionCase{u"x12.0", 0, 3},
                                           VersionCase{u"99999999999999999999.0", 2147483647, 2}));

TEST_F(PSTSessionTest, AFailedVersionReadMeansAnAnsiFile) {
    library.Fail("Version");
    CString error;
    ASSERT_TRUE(session.OpenTempPST(PathText("t.pst"), error));
    EXPECT_EQ(session.GetVersionText(), u"");
    EXPECT_TRUE(library.Logged("OpenPstStore(" + Path("t.pst") + ",3,Temp PST,,1)"));
}

TEST_F(PSTSessionTest, OpenTargetPstCreatesANewFileAndSetsTheWindowAfterwards) {
    CString error;
    ASSERT_TRUE(session.OpenTargetPST(PathText("n.pst"), u"My Store", error, 77, TRUE, u"secret"));
    EXPECT_TRUE(library.Logged("OpenPstStore(" + Path("n.pst") + ",2,My Store,secret,0)"));
    EXPECT_GT(Position("SetParentWindow(77)"), Position("OpenPstStore"));
    EXPECT_TRUE(session.HasRootFolder());
    EXPECT_EQ(session.GetDisplayName(), u"Fake Store");  // the store's own name once bound
    EXPECT_EQ(session.GetPassword(), u"secret");
    EXPECT_EQ(error, u"");
}

TEST_F(PSTSessionTest, OpenTargetPstOpensAnExistingFileWithTheWindowSetBefore) {
    std::ofstream(Path("e.pst")) << "PST";
    CString error;
    ASSERT_TRUE(session.OpenTargetPST(PathText("e.pst"), u"My Store", error, 77, TRUE, u"secret"));
    EXPECT_TRUE(library.Logged("OpenPstStore(" + Path("e.pst") + ",1,,,0) file"));
    EXPECT_LT(Position("SetParentWindow(77)"), Position("OpenPstStore"));
}

TEST_F(PSTSessionTest, OpenTargetPstAskedForUnicodeWithVersion10CreatesAnAnsiFile) {
    library.version = u"10.0";
    CString error;
    ASSERT_TRUE(session.OpenTargetPST(PathText("n.pst"), u"S", error, 0, TRUE, u""));
    EXPECT_TRUE(library.Logged("OpenPstStore(" + Path("n.pst") + ",3,S,,0)"));
}

TEST_F(PSTSessionTest, OpenTargetPstWithoutIpmRootTakesTheRootFolder) {
    library.hasIpmRoot = false;
    CString error;
    ASSERT_TRUE(session.OpenTargetPST(PathText("n.pst"), u"S", error, 0, TRUE, u""));
    EXPECT_TRUE(library.Logged("RootFolder()"));
    EXPECT_EQ(error, u"");
}

TEST_F(PSTSessionTest, OpenTargetPstWithAFailedOpenStillBindsWhatItCan) {
    library.Fail("OpenPstStore");
    CString error;
    EXPECT_FALSE(session.OpenTargetPST(PathText("n.pst"), u"S", error, 5, TRUE, u""));
    EXPECT_FALSE(session.HasRootFolder());
    EXPECT_EQ(error, u"no default store");  // the bind's failure came last
    EXPECT_TRUE(library.Logged("SetParentWindow(5)"));
}

TEST_F(PSTSessionTest, OpenTargetPstWithAnEmptyPathKeepsTheArgumentsOnly) {
    CString error;
    EXPECT_FALSE(session.OpenTargetPST(u"", u"S", error, 0, TRUE, u"p"));
    EXPECT_EQ(session.GetDisplayName(), u"S");
    EXPECT_EQ(session.GetPassword(), u"p");
    EXPECT_EQ(library.Count("CreateSession"), 0);
}

TEST_F(PSTSessionTest, CloseLogsOffAndKeepsTheTexts) {
    CString error;
    ASSERT_TRUE(session.OpenTargetPST(PathText("n.pst"), u"S", error, 0, TRUE, u"p"));
    session.Close();
    EXPECT_TRUE(library.Logged("Logoff()"));
    EXPECT_FALSE(session.HasSession() || session.HasStore() || session.HasRootFolder() || session.HasScratchItems());
    EXPECT_EQ(session.GetVersionText(), u"16.0.0.0");
    EXPECT_EQ(session.GetPstPath(), PathText("n.pst"));
    // A closed session is empty again: the scratch operations refuse.
    COleDispatchDriver item;
    EXPECT_FALSE(session.LoadMsgItem(PathText("a.msg"), item));
    EXPECT_FALSE(session.ConvertMsgToEml(PathText("a.msg"), PathText("a.eml"), error));
}

class PSTSessionScratchTest : public PSTSessionTest {
protected:
    void SetUp() override {
        CString error;
        ASSERT_TRUE(session.OpenTempPST(PathText("t.pst"), error));
    }
    void AddMessage(const std::string& name, const CString& html) {
        fakerdo::Message message;
        message.subject = u"Hello";
        message.html = html;
        library.AddMessage(PathText(name), message);
    }
};

TEST_F(PSTSessionScratchTest, LoadMsgItemImportsIntoANewNoteItem) {
    AddMessage("a.msg", u"");
    COleDispatchDriver item;
    ASSERT_TRUE(session.LoadMsgItem(PathText("a.msg"), item));
    EXPECT_EQ(RdoGetSubjectOrName(item), u"Hello");
    EXPECT_TRUE(library.Logged("DefaultFolder(6)"));
    EXPECT_TRUE(library.Logged("AddItem(IPM.NOTE)"));
    EXPECT_EQ(library.Count("DeleteItem"), 0);  // the caller deletes it
}

TEST_F(PSTSessionScratchTest, LoadMsgItemFallsBackToTheSecondFormatAndThenFails) {
    COleDispatchDriver item;
    EXPECT_FALSE(session.LoadMsgItem(PathText("missing.msg"), item));
    EXPECT_TRUE(library.Logged("ImportFile(" + Path("missing.msg") + ",9)"));
    EXPECT_TRUE(library.Logged("ImportFile(" + Path("missing.msg") + ",3)"));
}

TEST_F(PSTSessionScratchTest, ConvertMsgToHtmlWritesUtf16LittleEndianWithoutByteOrderMark) {
    const CString body = u"<p>\u00e9\u4e2d</p>\r\n";
    AddMessage("a.msg", body);
    std::ofstream(Path("a.html")) << std::string(100, 'x');  // longer than the new content
    CString error;
    ASSERT_TRUE(session.ConvertMsgToHtml(PathText("a.msg"), PathText("a.html"), error));
    const std::string expected("<\0p\0>\0\xe9\0\x2d\x4e<\0/\0p\0>\0\r\0\n\0", 22);
    EXPECT_EQ(ReadBytes(Path("a.html")), expected);
    EXPECT_EQ(library.Count("DeleteItem"), 0);  // the item stays in the scratch PST
}

TEST_F(PSTSessionScratchTest, ConvertMsgToHtmlWithoutHtmlBodyWritesNoFile) {
    AddMessage("a.msg", u"");
    CString error;
    EXPECT_TRUE(session.ConvertMsgToHtml(PathText("a.msg"), PathText("a.html"), error));
    EXPECT_FALSE(std::filesystem::exists(Path("a.html")));
}

TEST_F(PSTSessionScratchTest, ConvertMsgToHtmlOfAnUnreadableFileFailsWithItsText) {
    CString error;
    EXPECT_FALSE(session.ConvertMsgToHtml(PathText("bad.msg"), PathText("a.html"), error));
    EXPECT_EQ(error, u"not a message file");
    EXPECT_FALSE(std::filesystem::exists(Path("a.html")));
}

TEST_F(PSTSessionScratchTest, ConvertMsgToEmlSavesThenDeletesTheScratchItem) {
    AddMessage("a.msg", u"");
    CString error;
    ASSERT_TRUE(session.ConvertMsgToEml(PathText("a.msg"), PathText("a.eml"), error));
    EXPECT_TRUE(std::filesystem::exists(Path("a.eml")));
    EXPECT_LT(Position("SetNoteFlag(true)"), Position("Save()"));
    EXPECT_LT(Position("Save()"), Position("SaveAs(" + Path("a.eml") + ",1024)"));
    EXPECT_LT(Position("SaveAs"), Position("DeleteItem(0)"));
    EXPECT_EQ(error, u"");
}

struct EmlFailureCase {
    const char* failing;
    bool written;
};

class PSTSessionEmlFailureTest : public PSTSessionScratchTest, public ::testing::WithParamInterface<EmlFailureCase> {};

TEST_P(PSTSessionEmlFailureTest, EveryStepRunsAndTheScratchItemIsDeleted) {
    AddMessage("a.msg", u"");
    library.Fail(GetParam().failing);
    CString error;
    EXPECT_EQ(session.ConvertMsgToEml(PathText("a.msg"), PathText("a.eml"), error), GetParam().written);
    EXPECT_EQ(error, CString(std::string(GetParam().failing) + " failed"));
    EXPECT_EQ(library.Count("SaveAs"), 1);
    EXPECT_EQ(library.Count("DeleteItem"), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, PSTSessionEmlFailureTest,
                         ::testing::Values(EmlFailureCase{"SetNoteFlag", true}, EmlFailureCase{"Save", true},
                                           EmlFailureCase{"SaveAs", false}, EmlFailureCase{"DeleteItem", true}));

TEST_F(PSTSessionScratchTest, ConvertMsgToEmlOfAnUnreadableFileOnlyDeletesTheItem) {
    CString error;
    EXPECT_FALSE(session.ConvertMsgToEml(PathText("bad.msg"), PathText("a.eml"), error));
    EXPECT_EQ(error, u"not a message file");
    EXPECT_EQ(library.Count("SaveAs"), 0);
    EXPECT_EQ(library.Count("DeleteItem"), 1);
}

TEST(ScratchPstPath, LiesInThePrivateTemporaryFolder) {
    CString path = GetScratchPstPath();
    EXPECT_EQ(path, GetTempFolderPath() + u"/Tolvane.Pst");
}
}  // namespace
