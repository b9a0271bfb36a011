// Export runs end to end over real message files: EML trees read back by Python's email package,
// PST files read back by readpst and pffexport and checked by the strict checker.
#include "ExportFilter.h"
#include "ExportRunFixture.h"
#include "LastExportRecord.h"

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
    // A relative folder is taken from the current folder, and made normal.
    const fs::path current = fs::current_path();
    fs::current_path(folder.Root());
    ST_EXPORT_SNAPSHOT choices = EmlChoices("out/../eml/");
    choices.folders->push_back(Folder(Source("Inbox", kNotes), u"Inbox"));
    choices.folders->push_back(Folder(Source("Inbox/Sub", sub), u"Inbox\\\\Sub\\"));  // empty levels dropped
    const bool started = Run(std::move(choices));
    fs::current_path(current);
    ASSERT_TRUE(started);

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

namespace {

TEST_F(ExportRunTest, StoreFullSwitchesToANewFileAndLosesNothing) {
    WriteSettings("16.0.0.0", 500 * 1024);
    ST_EXPORT_SNAPSHOT choices = PstChoices(folder.Path("pst"), u"Full");
    choices.folders->push_back(Folder(Source("Inbox", kNotes, 3), u"Inbox"));
    ASSERT_TRUE(Run(std::move(choices)));

    const int total = int(kNotes.size()) * 3;
    EXPECT_EQ(report.nProcessedItems, total);
    const std::vector<std::string> parts = PstParts(folder.Path("pst"));
    ASSERT_GE(parts.size(), 2u);
    int read = 0, failed = 0;
    for (const std::string& part : parts) {
        const int count = ReadPst(part).Total();
        read += count;
        ExpectReadersTakeEveryItem(part, count, folder.Path("readers"));
    }
    EXPECT_EQ(read, total);
    for (const ST_PROCESS_FOLDER_REPORT& entry : *report.pFolderReports) failed += entry.nFailedItems;
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(report.pFolderReports->size(), parts.size());
}

TEST_F(ExportRunTest, AnsiAndPasswordProtectedFiles) {
    struct Case {
        const char* version;
        bool passwordBox;
        bool unicode;
        bool password;
    };
    for (const Case& c : {Case{"10.0.0.0", false, false, false}, Case{"16.0.0.0", true, true, true},
                          Case{"16.0.0.0", false, true, false}}) {
        SCOPED_TRACE(std::string(c.version) + (c.passwordBox ? " with password" : ""));
        WriteSettings(c.version, 0);
        const std::string target = folder.Path(std::string("pst-") + c.version + (c.passwordBox ? "-p" : ""));
        ST_EXPORT_SNAPSHOT choices = PstChoices(target, u"Mail");
        choices.pst.bPassword = c.passwordBox;
        choices.pst.strPassword = u"secret";  // used only with the box checked
        choices.pst.nSplitSizeBytes = 100 << 20;  // not used with "Split" off
        choices.folders->push_back(Folder(Source("Inbox", kNotes), u"Inbox"));
        ASSERT_TRUE(Run(std::move(choices)));
        EXPECT_EQ(report.nProcessedItems, int(kNotes.size()));
        const std::vector<std::string> parts = PstParts(target);
        ASSERT_EQ(parts.size(), 1u);
        const PstContents contents = ReadPst(parts[0]);
        EXPECT_EQ(contents.unicode, c.unicode);
        EXPECT_EQ(contents.password, c.password);
        EXPECT_EQ(contents.messages.at("Inbox"), int(kNotes.size()));
        ExpectReadersTakeEveryItem(parts[0], int(kNotes.size()), folder.Path("readers"));
        ST_LAST_EXPORT_RECORD record;
        CString error;
        ASSERT_TRUE(LoadLastExportRecord(GetLastExportRecordPath(CString(target), u"Mail"), record, error));
        EXPECT_EQ(record.nSplitSize, 0);
        EXPECT_EQ(record.strPassword, c.passwordBox ? u"secret" : u"");
    }
}

TEST_F(ExportRunTest, IncrementalRunsGoOnInTheLastPartAndExportOnlyWhatIsNew) {
    const std::string inbox = Source("Inbox", kNotes, 2);
    const std::string target = folder.Path("pst");
    auto choices = [&](std::vector<ST_MSG_ITEM_FOLDER_INFO> folders) {
        ST_EXPORT_SNAPSHOT snapshot = PstChoices(target, u"Mail.pst");
        snapshot.pst.bIncremental = true;
        snapshot.pst.bSplit = true;
        snapshot.pst.nSplitSizeBytes = 700 * 1024;
        snapshot.folders = std::move(folders);
        return snapshot;
    };
    const int first = int(kNotes.size()) * 2;
    ASSERT_TRUE(Run(choices({Folder(inbox, u"Inbox")})));
    EXPECT_EQ(report.nProcessedItems, first);
    const std::vector<std::string> parts = PstParts(target);
    ASSERT_GE(parts.size(), 2u);
    ASSERT_LT(fs::file_size(parts.back()), 700u * 1024);
    const int inLastPart = ReadPst(parts.back()).Total();
    // The record is kept under the name as typed and names the last part.
    ST_LAST_EXPORT_RECORD record;
    CString error;
    ASSERT_TRUE(LoadLastExportRecord(GetLastExportRecordPath(CString(target), u"Mail"), record, error)) << error.ToUtf8();
    EXPECT_EQ(record.strPstPath, CString(parts.back()));
    EXPECT_EQ(record.nSplitSize, 700 * 1024);

    // Nothing new: every item is counted filtered and no file is begun.
    ASSERT_TRUE(Run(choices({Folder(inbox, u"Inbox")})));
    EXPECT_EQ(report.nFoundItems, first);
    EXPECT_EQ(report.nProcessedItems, 0);
    ASSERT_EQ(report.pFolderReports->size(), 1u);
    EXPECT_EQ(report.pFolderReports->front().nFilteredItems, first);
    EXPECT_EQ(PstParts(target), parts);

    // Two added files, one of them in a folder whose path is longer than 255 characters.
    fs::copy_file(std::string(DP_CORPUS_DIR) + "/hiraoka-msgreader/Simple.msg", inbox + "/new.msg");
    const std::string deep = Source(std::string(130, 'a') + "/" + std::string(130, 'b'), {"hiraoka-msgreader/sent.msg"});
    ASSERT_GT(deep.size(), 255u);
    ASSERT_TRUE(Run(choices({Folder(inbox, u"Inbox"), Folder(deep, u"Deep")})));
    EXPECT_EQ(report.nFoundItems, first + 2);
    EXPECT_EQ(report.nProcessedItems, 2);
    EXPECT_EQ(PstParts(target), parts);
    const PstContents last = ReadPst(parts.back());
    EXPECT_EQ(last.Total(), inLastPart + 2);
    EXPECT_EQ(last.messages.at("Deep"), 1);

    // A second file in the deep folder is new too, although both paths share their first 255
    // characters.
    fs::copy_file(std::string(DP_CORPUS_DIR) + "/hiraoka-msgreader/test.msg", deep + "/other.msg");
    ASSERT_TRUE(Run(choices({Folder(inbox, u"Inbox"), Folder(deep, u"Deep")})));
    EXPECT_EQ(report.nProcessedItems, 1);
    EXPECT_EQ(ReadPst(parts.back()).messages.at("Deep"), 2);
    ExpectReadersTakeEveryItem(parts.back(), inLastPart + 3, folder.Path("readers"));
}

TEST_F(ExportRunTest, FilterDecidesWhichItemsAreExported) {
    struct Case {
        const char* name;
        std::function<void(ST_EXPORT_FILTER&)> set;
        int exported;
    };
    const std::vector<Case> cases = {
        {"none", [](ST_EXPORT_FILTER&) {}, 8},
        {"subject include", [](ST_EXPORT_FILTER& f) { f.bSubjectEnabled = f.bSubjectInclude = true; f.lstSubjectKeywords = {u"SIMPLE", u" html"}; }, 2},
        {"subject exclude", [](ST_EXPORT_FILTER& f) { f.bSubjectEnabled = true; f.lstSubjectKeywords = {u"simple", u"html"}; }, 6},
        {"from include", [](ST_EXPORT_FILTER& f) { f.bFromEnabled = f.bFromInclude = true; f.lstFromKeywords = {u"nobody.invalid"}; }, 0},
        {"from exclude", [](ST_EXPORT_FILTER& f) { f.bFromEnabled = true; f.lstFromKeywords = {u"nobody.invalid"}; }, 8},
        {"subject and from", [](ST_EXPORT_FILTER& f) {
             f.bSubjectEnabled = f.bSubjectInclude = true; f.lstSubjectKeywords = {u"simple"};
             f.bFromEnabled = true; f.lstFromKeywords = {u"nobody.invalid"}; }, 1},
    };
    const std::string inbox = Source("Inbox", kNotes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ST_EXPORT_SNAPSHOT choices = EmlChoices(folder.Path(std::string("eml-") + c.name));
        choices.pFilter = std::make_shared<ST_EXPORT_FILTER>();
        c.set(*choices.pFilter);
        choices.folders->push_back(Folder(inbox, u"Inbox"));
        ASSERT_TRUE(Run(std::move(choices)));
        EXPECT_EQ(report.nFoundItems, 8);
        EXPECT_EQ(report.nProcessedItems, c.exported);
        EXPECT_EQ(report.pFolderReports->front().nFilteredItems, 8 - c.exported);
    }
}

TEST_F(ExportRunTest, UnwritableTargetsFailWithTheirTexts) {
    std::ofstream(folder.Path("file")) << "not a folder";
    const std::string inbox = Source("Inbox", kNotes);

    ST_EXPORT_SNAPSHOT eml = EmlChoices(folder.Path("file/eml"));
    eml.folders->push_back(Folder(inbox, u"Inbox"));
    ASSERT_TRUE(Run(std::move(eml)));
    EXPECT_EQ(report.nFoundItems, 8);
    EXPECT_EQ(report.nProcessedItems, 0);
    ASSERT_EQ(report.pFolderReports->size(), 1u);
    EXPECT_EQ(report.pFolderReports->front().nFailedItems, 8);
    ASSERT_EQ(report.pFolderReports->front().pErrors->size(), 8u);
    EXPECT_NE(report.pFolderReports->front().pErrors->front().strErrorText, u"");

    ST_EXPORT_SNAPSHOT blank = EmlChoices("  ");
    blank.folders->push_back(Folder(inbox, u"Inbox"));
    ASSERT_TRUE(Run(std::move(blank)));
    EXPECT_EQ(report.strErrorText, u"Please select the target folder to save MSG items To MSG Items.");
    EXPECT_EQ(report.nFoundItems, 0);

    ST_EXPORT_SNAPSHOT pst = PstChoices(folder.Path("file/pst"), u"Mail");
    pst.folders->push_back(Folder(inbox, u"Inbox"));
    ASSERT_TRUE(Run(std::move(pst)));
    EXPECT_EQ(report.nTargetType, REPORT_TARGET_PST);
    EXPECT_NE(report.strErrorText, u"");
    EXPECT_EQ(report.nFoundItems, 0);
    EXPECT_TRUE(report.pFolderReports->empty());
}

}  // namespace

namespace {

// A folder on a small file system of its own, filled up by the run.
class SmallDisk {
public:
    SmallDisk(const std::string& path, int kilobytes) : path_(path) {
        fs::create_directories(path);
        mounted_ = std::system(("mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k tmpfs " + Quoted(path) +
                                " 2>/dev/null").c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) std::system(("umount " + Quoted(path_)).c_str());
    }
    bool Mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST_F(ExportRunTest, FullDiskFailsTheRestAndKeepsWhatWasWritten) {
    SmallDisk disk(folder.Path("disk"), 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no permission to mount a small file system";
    const std::string inbox = Source("Inbox", kNotes, 6);
    const int total = int(kNotes.size()) * 6;

    ST_EXPORT_SNAPSHOT eml = EmlChoices(folder.Path("disk/eml"));
    eml.folders->push_back(Folder(inbox, u"Inbox"));
    ASSERT_TRUE(Run(std::move(eml)));
    const ST_PROCESS_FOLDER_REPORT& entry = report.pFolderReports->front();
    EXPECT_GT(report.nProcessedItems, 0);
    EXPECT_GT(entry.nFailedItems, 0);
    EXPECT_EQ(report.nProcessedItems + entry.nFailedItems, total);
    // Every file left behind is a whole message.
    EXPECT_EQ(FilesBelow(folder.Path("disk/eml"), ".eml").size(), size_t(report.nProcessedItems));
    int status = -1;
    const std::string log = RunCommand(
        "python3 " + Quoted(std::string(DP_TEST_SOURCE_DIR) + "/read_eml_tree.py") + " " + Quoted(folder.Path("disk/eml")),
        &status);
    EXPECT_EQ(status, 0) << log;
    fs::remove_all(folder.Path("disk/eml"));

    ST_EXPORT_SNAPSHOT pst = PstChoices(folder.Path("disk"), u"Mail");
    pst.folders->push_back(Folder(inbox, u"Inbox"));
    ASSERT_TRUE(Run(std::move(pst)));
    EXPECT_GT(report.nProcessedItems, 0);
    EXPECT_LT(report.nProcessedItems, total);
    int failed = 0;
    for (const ST_PROCESS_FOLDER_REPORT& folderReport : *report.pFolderReports) failed += folderReport.nFailedItems;
    EXPECT_GT(failed, 0);
    // The file holds every item counted exported, and reads whole.
    int read = 0;
    for (const std::string& part : PstParts(folder.Path("disk"))) {
        const int count = ReadPst(part).Total();
        read += count;
        ExpectReadersTakeEveryItem(part, count, folder.Path("readers"));
    }
    EXPECT_EQ(read, report.nProcessedItems);
}

}  // namespace

namespace {

TEST_F(ExportRunTest, AFailedSwitchCountsTheItemThatTriggeredItAndStopsTheFolder) {
    WriteSettings("16.0.0.0", 300 * 1024);
    const std::string target = folder.Path("pst"), moved = folder.Path("pst-moved");
    ST_EXPORT_SNAPSHOT choices = PstChoices(target, u"Full");
    choices.folders->push_back(Folder(Source("Inbox", kNotes, 3), u"Inbox"));
    ST_EXPORT_RUN_HOOKS hooks;
    int items = 0;
    hooks.onItem = [&](const CString&) {
        // Once the first file is open, its folder is taken away: no further file can be made.
        if (++items == 1) {
            fs::rename(target, moved);
            std::ofstream(target) << "not a folder";
        }
    };
    ASSERT_TRUE(Run(std::move(choices), std::move(hooks)));

    ASSERT_EQ(report.pFolderReports->size(), 2u);
    const ST_PROCESS_FOLDER_REPORT& first = report.pFolderReports->front();
    const ST_PROCESS_FOLDER_REPORT& second = report.pFolderReports->back();
    EXPECT_EQ(first.nFailedItems, 0);
    EXPECT_EQ(first.GetExportedCount(), report.nProcessedItems);
    // The new file's report: the folder itself, and the item that found the store full.
    ASSERT_EQ(second.nFailedItems, 2);
    ASSERT_EQ(second.pErrors->size(), 2u);
    EXPECT_EQ(second.pErrors->front().strFileName, u"Inbox");
    EXPECT_NE(second.pErrors->back().strFileName.Find(u".msg"), -1);
    EXPECT_NE(second.pErrors->back().strErrorText.Find(u"0x8004060C"), -1);
    // The scan of the folder stopped there.
    EXPECT_EQ(report.nFoundItems, report.nProcessedItems + 1);
    EXPECT_LT(report.nFoundItems, int(kNotes.size()) * 3);
    const std::vector<std::string> parts = PstParts(moved);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(ReadPst(parts[0]).Total(), report.nProcessedItems);
}

}  // namespace

namespace {

TEST_F(ExportRunTest, WithoutAFolderListNothingIsOpenedAndAnEmptyListStillOpensTheTarget) {
    ST_EXPORT_SNAPSHOT none = PstChoices(folder.Path("none"), u"Mail");
    none.folders.reset();
    ASSERT_TRUE(Run(std::move(none)));
    EXPECT_EQ(report.nTargetType, REPORT_TARGET_NONE);
    EXPECT_FALSE(fs::exists(folder.Path("none/Mail.pst")));
    EXPECT_TRUE(progress->Read().bFinished);

    ASSERT_TRUE(Run(PstChoices(folder.Path("empty"), u"Mail")));
    EXPECT_EQ(report.nTargetType, REPORT_TARGET_PST);
    EXPECT_TRUE(fs::exists(folder.Path("empty/Mail.pst")));
    EXPECT_TRUE(report.pFolderReports->empty());
    EXPECT_EQ(progress->Read().nFolderBar, 100);
}

}  // namespace
