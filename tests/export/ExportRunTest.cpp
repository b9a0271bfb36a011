// Export runs end to end over real message files: EML trees read back by Python's email package,
// PST files read back by readpst and pffexport and checked by the strict checker.
#include "ExportRunFixture.h"

namespace {
using namespace export_run_test;

class ExportRunTest : public ExportRunFixture {};

ST_EXPORT_SNAPSHOT EmlChoices(const std::string& target) {
    ST_EXPORT_SNAPSHOT choices;
    choices.nExportType = EXPORT_TYPE_EML;
    choices.eml.strTargetFolder = CString(target);
    choices.folders.emplace();
    return choices;
}

TEST_F(ExportRunTest, EmlTreeMirrorsTheHierarchyAndEveryFileParses) {
    std::vector<std::string> sub = {"hiraoka-msgreader/test2.msg", "hiraoka-msgreader/Simple.msg"};
    ST_EXPORT_SNAPSHOT choices = EmlChoices(folder.Path("out/../eml/"));  // made absolute and normal
    choices.folders->push_back(Folder(Source("Inbox", kNotes), u"Inbox"));
    choices.folders->push_back(Folder(Source("Inbox/Sub", sub), u"Inbox\\\\Sub\\"));  // empty levels dropped
    ASSERT_TRUE(Run(std::move(choices)));

    const std::string target = folder.Path("eml");
    EXPECT_EQ(report.nTargetType, REPORT_TARGET_EML);
    EXPECT_EQ(report.strTargetFolder, CString(target));
    EXPECT_EQ(report.strErrorText, u"");
    const int total = int(kNotes.size() + sub.size());
    EXPECT_EQ(report.nFoundItems, total);
    EXPECT_EQ(report.nProcessedItems, total);
    EXPECT_EQ(g_nFoundItems.load(), total);
    ASSERT_EQ(report.pFolderReports->size(), 2u);
    const ST_PROCESS_FOLDER_REPORT& inbox = report.pFolderReports->front();
    EXPECT_EQ(inbox.strFolderName, CString(folder.Path("src/Inbox")));
    EXPECT_EQ(inbox.strFolderHierarchy, u"Inbox");
    EXPECT_EQ(inbox.GetExportedCount(), int(kNotes.size()));
    EXPECT_EQ(report.pFolderReports->back().strFolderHierarchy, u"Inbox\\\\Sub\\");
    EXPECT_EQ(report.pFolderReports->back().nFailedItems, 0);

    EXPECT_EQ(FilesBelow(target + "/Inbox/Sub", ".eml").size(), sub.size());
    EXPECT_EQ(FilesBelow(target, ".eml").size(), size_t(total));
    EXPECT_TRUE(fs::exists(target + "/Inbox/Sub/UnKnownSubject.eml"));

    const ST_EXPORT_PROGRESS_VIEW view = progress->Read();
    EXPECT_TRUE(view.bFinished);
    EXPECT_EQ(view.nFolderBar, 100);
    EXPECT_EQ(view.nItemBar, 100);
    EXPECT_EQ(view.strFolder, u"");
    EXPECT_EQ(GetItemCountText(view), CString("Process " + std::to_string(total) + " of " + std::to_string(total) + " Item"));

    int status = -1;
    const std::string log =
        RunCommand("python3 " + Quoted(std::string(DP_TEST_SOURCE_DIR) + "/read_eml_tree.py") + " " + Quoted(target), &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Inbox/Sub/UnKnownSubject.eml"), std::string::npos) << log;
}

}  // namespace
