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

namespace {

ST_EXPORT_SNAPSHOT PstChoices(const std::string& target, const char16_t* typedName) {
    ST_EXPORT_SNAPSHOT choices;
    choices.nExportType = EXPORT_TYPE_PST;
    choices.pst.strTargetFolder = CString(target);
    choices.pst.strFileName = typedName;
    choices.pst.strStoreName = u"Exported";
    choices.folders.emplace();
    return choices;
}

// The .pst files of the folder, in the order a run makes them ("Mail.pst", "Mail1.pst", ...).
std::vector<std::string> PstParts(const std::string& folder) {
    std::vector<std::string> parts;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pst") parts.push_back(entry.path().string());
    std::sort(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return parts;
}

uintmax_t LargestFile(const std::string& folder) {
    uintmax_t largest = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
    return largest;
}

TEST_F(ExportRunTest, UnicodePstSplitsBySizeAndEveryPartReads) {
    ST_EXPORT_SNAPSHOT choices = PstChoices(folder.Path("pst"), u"Mail.PST");
    const std::string inbox = Source("Inbox", kNotes, 3), sub = Source("Inbox/Sub", kNotes, 2);
    choices.folders->push_back(Folder(inbox, u"Inbox"));
    choices.folders->push_back(Folder(sub, u"Inbox\\Sub"));
    choices.pst.bSplit = true;
    choices.pst.nSplitSizeBytes = 600 * 1024;
    ASSERT_TRUE(Run(std::move(choices)));

    const int total = int(kNotes.size()) * 5;
    EXPECT_EQ(report.strErrorText, u"");
    EXPECT_EQ(report.nTargetType, REPORT_TARGET_PST);
    EXPECT_EQ(report.nProcessedItems, total);
    const std::vector<std::string> parts = PstParts(folder.Path("pst"));
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(fs::path(parts[0]).filename(), "Mail.pst");
    EXPECT_EQ(fs::path(parts[1]).filename(), "Mail1.pst");
    EXPECT_EQ(report.strPstPath, CString(parts[0]));

    const uintmax_t largest = std::max(LargestFile(inbox), LargestFile(sub));
    int read = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 < parts.size()) {
            EXPECT_GE(fs::file_size(parts[i]), 600u * 1024) << parts[i];
            EXPECT_LT(fs::file_size(parts[i]), 600u * 1024 + 2 * largest) << parts[i];
        }
        const PstContents contents = ReadPst(parts[i]);
        EXPECT_TRUE(contents.unicode);
        read += contents.Total();
        ExpectReadersTakeEveryItem(parts[i], contents.Total(), folder.Path("readers"));
    }
    EXPECT_EQ(read, total);

    // One folder report for every part a folder went into, named after that part.
    int exported = 0;
    std::set<std::pair<std::string, std::string>> seen;
    for (const ST_PROCESS_FOLDER_REPORT& entry : *report.pFolderReports) {
        const std::string name = entry.strFolderName.ToUtf8();
        const size_t tag = name.find("<<QUARNELTAG>>");
        ASSERT_NE(tag, std::string::npos) << name;
        EXPECT_TRUE(seen.insert({name.substr(0, tag), name.substr(tag + 14)}).second) << name;
        EXPECT_EQ(entry.nFailedItems, 0);
        exported += entry.GetExportedCount();
    }
    EXPECT_EQ(exported, total);
    EXPECT_EQ(report.pFolderReports->size(), parts.size() + 1);  // the folders share one part
}

}  // namespace
