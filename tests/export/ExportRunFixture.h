// Export runs over real message files: source folders filled with corpus messages, the main
// window's reading session, a report, and a run driven to its end message on the test thread.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AutomationClasses.h"
#include "ExportReport.h"
#include "ExportRun.h"
#include "PSTSession.h"
#include "PstStore.h"
#include "RunExportToEnd.h"
#include "TempFolder.h"

namespace export_run_test {
namespace fs = std::filesystem;

// Polls `done` until it holds; false once `limit` has passed.
template <class Done>
bool WaitFor(Done done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Corpus notes that every reader takes: plain, HTML, Unicode, attachments, an embedded message.
inline const std::vector<std::string> kNotes = {
    "hiraoka-msgreader/test.msg",          "hiraoka-msgreader/Simple.msg",
    "hiraoka-msgreader/htmlLink.msg",      "hiraoka-msgreader/unicode1.msg",
    "hiraoka-msgreader/Hello +CJK.msg",    "hiraoka-msgreader/sent.msg",
    "hiraoka-msgreader/attachmentsOrder.msg", "hiraoka-msgreader/msgInMsgInMsg.msg",
};

class ExportRunFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mapi::RegisterAutomationClasses(); }

    void SetUp() override {
        setenv("XDG_CONFIG_HOME", folder.Path("config").c_str(), 1);
        setenv("XDG_DATA_HOME", folder.Path("data").c_str(), 1);
        setenv("DREVIK_MAPI_SETTINGS", folder.Path("mapi.ini").c_str(), 1);
        WriteSettings("16.0.0.0", 0);
        CString error;
        ASSERT_TRUE(readSession.OpenTempPST(CString(folder.Path("scratch.pst")), error)) << error.ToUtf8();
        g_pExportReport = &report;
        runState = std::make_shared<CExportRunState>();
        progress = std::make_shared<CExportProgress>();
    }

    void TearDown() override {
        g_pExportReport = nullptr;
        readSession.Close();
        unsetenv("DREVIK_MAPI_SETTINGS");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    void WriteSettings(const std::string& version, int64_t storeSizeLimit) {
        std::ofstream(folder.Path("mapi.ini")) << "[library]\nversion = " << version
                                              << "\nstore_size_limit = " << storeSizeLimit << "\n";
    }

    // A source folder below the test folder holding copies of the corpus files, each `copies`
    // times (named "<n>-<file>").
    std::string Source(const std::string& relative, const std::vector<std::string>& files, int copies = 1) {
        const std::string path = folder.Path("src/" + relative);
        fs::create_directories(path);
        for (int copy = 0; copy < copies; ++copy)
            for (const std::string& file : files)
                fs::copy_file(std::string(DP_CORPUS_DIR) + "/" + file,
                              path + "/" + std::to_string(copy) + "-" + fs::path(file).filename().string(),
                              fs::copy_options::overwrite_existing);
        return path;
    }

    static ST_MSG_ITEM_FOLDER_INFO Folder(const std::string& path, const char16_t* hierarchy) {
        ST_MSG_ITEM_FOLDER_INFO record;
        record.strFolderPath = CString(path);
        record.strFolderHierarchy = hierarchy;
        return record;
    }

    // Runs the export to its end message; false when the run did not start.
    bool Run(ST_EXPORT_SNAPSHOT choices, ST_EXPORT_RUN_HOOKS hooks = {}) {
        report.Reset();
        ST_EXPORT_RUN_START start;
        start.choices = std::move(choices);
        start.pReadSession = &readSession;
        start.pRunState = runState;
        start.pProgress = progress;
        start.runMailboxSelection = pickStore;
        start.hooks = std::move(hooks);
        return RunExportToEnd(std::move(start));
    }

    // Failed and filtered items over every folder entry of the report.
    int Failed() const {
        int failed = 0;
        for (const ST_PROCESS_FOLDER_REPORT& entry : *report.pFolderReports) failed += entry.nFailedItems;
        return failed;
    }
    int Filtered() const {
        int filtered = 0;
        for (const ST_PROCESS_FOLDER_REPORT& entry : *report.pFolderReports) filtered += entry.nFilteredItems;
        return filtered;
    }

    // Every file below the folder with the extension, sorted; none when a run stopped before it
    // made the folder.
    static std::vector<std::string> FilesBelow(const std::string& root, const std::string& extension) {
        std::vector<std::string> files;
        if (!fs::exists(root)) return files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    TempFolder folder;
    CPSTSession readSession;
    ST_EXPORT_REPORT report;
    std::shared_ptr<CExportRunState> runState;
    std::shared_ptr<CExportProgress> progress;
    // The mailbox and public-folder picker's answer in mailbox and profile runs; unset: none.
    std::function<int(CTargetSession&, int mode, const CString& cacheKey)> pickStore;
};

// The message files of a source folder (not below it), sorted.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".msg") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs a shell command; its output and error, and its status.
inline std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// What a PST file holds, read with the engine's own reader: messages by folder path below the
// top of the personal folders ("Inbox/Sub").
struct PstContents {
    bool unicode = false;
    bool password = false;
    std::map<std::string, int> messages;
    int Total() const {
        int total = 0;
        for (const auto& [path, count] : messages) total += count;
        return total;
    }
};

inline void CountFolder(mapi::StoreBackend& store, mapi::NodeId folder, const std::string& path, PstContents& contents) {
    for (mapi::NodeId child : store.SubFolders(folder)) {
        const std::string name = CString(store.FolderProperties(child).GetText(mapi::PID_DISPLAY_NAME)).ToUtf8();
        const std::string childPath = path.empty() ? name : path + "/" + name;
        const int count = int(store.Messages(child).size());
        if (count) contents.messages[childPath] = count;
        CountFolder(store, child, childPath, contents);
    }
}

inline PstContents ReadPst(const std::string& path) {
    PstContents contents;
    auto store = mapi::OpenPstStore(path, {});
    contents.unicode = store->IsUnicode();
    contents.password = store->StoreProperties().Has(mapi::PID_STORE_PASSWORD_CRC);
    CountFolder(*store, store->IpmSubtree(), "", contents);
    return contents;
}

// The strict checker, readpst and pffexport each read the file whole; `items` messages in it.
inline void ExpectReadersTakeEveryItem(const std::string& pst, int items, const std::string& scratch) {
    SCOPED_TRACE(pst);
    std::string problems;
    for (const std::string& problem : mapi::CheckPstFile(pst)) problems += problem + "\n";
    EXPECT_EQ(problems, "");

    int status = -1;
    fs::create_directories(scratch + "/readpst");
    std::string log = RunCommand("readpst -j 1 -D -S -o " + Quoted(scratch + "/readpst") + " " + Quoted(pst), &status);
    EXPECT_EQ(status, 0) << log;
    int read = 0;
    const std::regex counts("(\\d+) items done, (\\d+) items skipped");
    for (std::sregex_iterator it(log.begin(), log.end(), counts), end; it != end; ++it)
        read += std::stoi((*it)[1]) + std::stoi((*it)[2]);
    // Each folder counts its sub-folders among its items.
    int folders = 0;
    for (size_t at = log.find("Processing Folder"); at != std::string::npos; at = log.find("Processing Folder", at + 1))
        ++folders;
    EXPECT_EQ(read - folders, items) << log;

    log = RunCommand("pffexport -q -t " + Quoted(scratch + "/pff") + " " + Quoted(pst), &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("nable"), std::string::npos) << log;
    fs::remove_all(scratch);
}

}  // namespace export_run_test
