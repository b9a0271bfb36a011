#include "ExportReport.h"

#include <gtest/gtest.h>

#include "MsgItemFolderInfo.h"

namespace {
struct FileNameCase {
    const char16_t* path;
    const char16_t* name;
};

class FileNamePartTest : public ::testing::TestWithParam<FileNameCase> {};

// File paths use "/": C:\Mail\a.msg is /Mail/a.msg, \a.msg is /a.msg; "\" is part of a name.
TEST_P(FileNamePartTest, TakesTheLastPartOfThePath) { EXPECT_EQ(GetFileNamePart(GetParam().path), GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Table, FileNamePartTest,
                         ::testing::Values(FileNameCase{u"/Mail/a.msg", u"a.msg"}, FileNameCase{u"a.msg", u"a.msg"},
                                           FileNameCase{u"/a.msg", u"a.msg"}, FileNameCase{u"/Mail/", u""},
                                           FileNameCase{u"Inbox/Sub", u"Sub"}, FileNameCase{u"//a.msg", u"a.msg"},
                                           FileNameCase{u"/Mail/a\\b.msg", u"a\\b.msg"}, FileNameCase{u"", u""}));

class ExportReportTest : public ::testing::Test {
protected:
    void SetUp() override { g_pExportReport = &report; }
    void TearDown() override { g_pExportReport = nullptr; }
    ST_EXPORT_REPORT report;
};

TEST_F(ExportReportTest, CountsGoToTheCurrentFolderReport) {
    BeginFolderReport(&report, u"/mail/in", u"Inbox");
    for (int i = 0; i < 5; ++i) CountExportedItem(u"/mail/in/e" + CString(std::to_string(i)) + u".msg");
    CountFilteredItem(u"/mail/in/f1.msg");
    CountFilteredItem(u"/mail/in/f2.msg");
    CountFailedItem(u"/mail/in/x1.msg", u"Store is full");
    CountFailedItem(u"/mail/in/x2.msg", u"");
    CountFailedItem(u"/mail/in/x3.msg", u"");
    ASSERT_EQ(report.pFolderReports->size(), 1u);
    const ST_PROCESS_FOLDER_REPORT& folder = *report.pCurrentFolder;
    EXPECT_EQ(folder.nTotalItems, 10);
    EXPECT_EQ(folder.nFilteredItems, 2);
    EXPECT_EQ(folder.nFailedItems, 3);
    EXPECT_EQ(folder.GetExportedCount(), 5);
    EXPECT_EQ(folder.lstExportedItems.front(), u"e0.msg");
    EXPECT_EQ(folder.lstFilteredItems, (ItemNameList{u"f1.msg", u"f2.msg"}));
    EXPECT_EQ(folder.lstFailedItems, (ItemNameList{u"x2.msg", u"x3.msg"}));
    ASSERT_EQ(folder.pErrors->size(), 1u);
    EXPECT_EQ(folder.pErrors->front().strFileName, u"x1.msg");
    EXPECT_EQ(folder.pErrors->front().strErrorText, u"Store is full");
}

TEST_F(ExportReportTest, CountsWithoutAFolderReportGoToOneUnknownReport) {
    CountExportedItem(u"/a.msg");
    CountFailedItem(u"/b.msg", u"");
    ASSERT_EQ(report.pFolderReports->size(), 1u);
    EXPECT_EQ(report.pCurrentFolder->strFolderName, u"UnKnown");
    EXPECT_EQ(report.pCurrentFolder->strFolderHierarchy, u"UnKnown");
    EXPECT_EQ(report.pCurrentFolder->nTotalItems, 2);
}

TEST_F(ExportReportTest, ASplitGivesTheSourceFolderTwoReports) {
    BeginFolderReport(&report, u"/out/a.pst<<QUARNELTAG>>/mail/in", u"Inbox");
    CountExportedItem(u"/mail/in/1.msg");
    BeginFolderReport(&report, u"/out/a(1).pst<<QUARNELTAG>>/mail/in", u"Inbox");
    CountExportedItem(u"/mail/in/2.msg");
    ASSERT_EQ(report.pFolderReports->size(), 2u);
    EXPECT_EQ(report.pFolderReports->front().nTotalItems, 1);
    EXPECT_EQ(report.pCurrentFolder, &report.pFolderReports->back());
    EXPECT_EQ(report.pCurrentFolder->lstExportedItems.front(), u"2.msg");
}

TEST_F(ExportReportTest, ResetEmptiesEverythingAndLaterCountsStartAfresh) {
    BeginFolderReport(&report, u"/mail/in", u"Inbox");
    CountFilteredItem(u"/mail/in/f.msg");
    report.nFoundItems = 4;
    report.nProcessedItems = 3;
    report.nTargetType = REPORT_TARGET_PST;
    report.strPstPath = u"/out/a.pst";
    report.strErrorText = u"Process stopped by the user.";
    report.Reset();
    EXPECT_TRUE(report.pFolderReports && report.pFolderReports->empty());
    EXPECT_EQ(report.pCurrentFolder, nullptr);
    EXPECT_EQ(report.nFoundItems + report.nProcessedItems + report.nTargetType, 0);
    EXPECT_EQ(report.strPstPath, u"");
    EXPECT_EQ(report.strErrorText, u"");
    CountExportedItem(u"/b.msg");
    ASSERT_EQ(report.pFolderReports->size(), 1u);
    EXPECT_EQ(report.pCurrentFolder->strFolderName, u"UnKnown");
}

TEST_F(ExportReportTest, AnEmptyPathIsCountedWithAnEmptyName) {
    CountFailedItem(u"", u"failed");
    EXPECT_EQ(report.pCurrentFolder->pErrors->front().strFileName, u"");
}

TEST(ExportReportWithoutDialog, CountsAreDroppedWhileNoReportExists) {
    ASSERT_EQ(g_pExportReport, nullptr);
    CountExportedItem(u"/a.msg");
    CountFilteredItem(u"/a.msg");
    CountFailedItem(u"/a.msg", u"failed");
}

TEST(FolderInfoList, DeleteFolderInfoListDeletesEveryRecord) {
    FolderInfoList empty;
    DeleteFolderInfoList(empty);
    EXPECT_TRUE(empty.empty());
    FolderInfoList owned;
    for (const char16_t* path : {u"/a", u"/b", u"/c"}) owned.push_back(new ST_MSG_ITEM_FOLDER_INFO{path, u"Inbox"});
    DeleteFolderInfoList(owned);  // the sanitizer builds report any record left behind
    EXPECT_TRUE(owned.empty());
    ST_MSG_ITEM_FOLDER_INFO fresh;
    EXPECT_EQ(fresh.strFolderPath, u"");
    EXPECT_EQ(fresh.hTreeItem, nullptr);
}
}  // namespace
