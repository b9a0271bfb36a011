// Corpus messages imported into a folder path of a new PST through the target folder context,
// then read back by the independent readers and our checker; and many threads importing at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "PstStore.h"
#include "PstTargetFixture.h"
#include "TargetFolderContext.h"

namespace fs = std::filesystem;

namespace {
std::vector<CString> GoodCorpusFiles() {
    std::vector<CString> files;
    for (const auto& entry : fs::recursive_directory_iterator(DP_CORPUS_DIR)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".msg" || name.rfind("clusterfuzz", 0) == 0 || name == "unknown_properties.msg")
            continue;
        files.push_back(CString(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    *status = pipe ? pclose(pipe) : -1;
    return output;
}

CString ThreeLevels() {
    return CString(u"Imported") + FOLDER_PATH_SEPARATOR + u"2024" + FOLDER_PATH_SEPARATOR + u"Mail" +
           FOLDER_PATH_SEPARATOR;
}

class TargetFolderImportTest : public PstTargetFixture {
protected:
    void OpenTarget() {
        context.SetRootFolder(Rdo());
        context.m_pEntryIdStore = &store;
        context.OpenFolderPath(ThreeLevels(), CString(u"IPM.Note") + FOLDER_PATH_SEPARATOR, FOLDER_PATH_SEPARATOR, root);
        context.m_pEntryIdStore = nullptr;
        ASSERT_FALSE(context.m_TargetFolder.IsEmpty());
    }
    void CloseStore() {
        context.SetRootFolder(Rdo());
        root.ReleaseDispatch();
        store.ReleaseDispatch();
        session.ReleaseDispatch();
    }
    CTargetFolderContext context;
};
}  // namespace

TEST_F(TargetFolderImportTest, TwoHundredCorpusMessagesReadBackByIndependentReaders) {
    OpenTarget();
    std::vector<CString> files = GoodCorpusFiles();
    ASSERT_FALSE(files.empty());
    const int wanted = 200;
    for (int i = 0; i < wanted; ++i) {
        CString error;
        const CString& file = files[size_t(i) % files.size()];
        EXPECT_TRUE(context.ImportMsgFile(file, file, error)) << file.ToUtf8() << ": " << error.ToUtf8();
    }
    EXPECT_EQ(RdoGetItemCount(RdoGetItems(context.m_TargetFolder)), wanted);
    // The readers pass over kinds of item they do not write out (posts, notes, tasks, ...), but
    // every mail message must come through.
    int mail = 0;
    for (const VARIANT& value : Column(RdoGetContentsTable(RdoGetItems(context.m_TargetFolder)), 0x001A001F)) {
        CString cls(value.vt == VT_BSTR ? value.bstrVal : u"");
        if (cls.MakeUpper().Find(CString(u"IPM.NOTE")) == 0) ++mail;
    }
    CloseStore();

    std::string pst = pstPath.ToUtf8(), out = folder.ToUtf8();
    std::vector<std::string> problems = mapi::CheckPstFile(pst);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());

    int status = -1;
    std::string log = RunCommand("pffexport -q -t '" + out + "/pff' '" + pst + "'", &status);
    EXPECT_EQ(status, 0) << log;
    size_t exported = 0;
    for (const auto& e : fs::recursive_directory_iterator(out + "/pff.export"))
        if (e.is_directory() && e.path().parent_path().string().ends_with("/Imported/2024/Mail"))
            ++exported;  // one folder per item; messages embedded in attachments sit deeper
    EXPECT_GE(exported, size_t(mail));  // pffexport too passes over posts
    EXPECT_LE(exported, size_t(wanted));

    fs::create_directories(out + "/readpst");
    log = RunCommand("readpst -j 1 -D -S -o '" + out + "/readpst' '" + pst + "'", &status);
    EXPECT_EQ(status, 0) << log;
    int done = -1, skipped = -1;
    size_t at = log.find("\"Mail\" - ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "\"Mail\" - %d items done, %d items skipped", &done, &skipped), 2) << log;
    EXPECT_EQ(done + skipped, wanted);
    EXPECT_GE(done, mail);
}

TEST_F(TargetFolderImportTest, ThirtyThreadsImportIntoOneFolder) {
    OpenTarget();
    const CString file = CorpusFile("apache-poi/quick.msg");
    std::vector<std::thread> threads;
    std::atomic<int> imported{0};
    for (int t = 0; t < 30; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                CString error;
                if (context.ImportMsgFile(file, CString(std::to_string(t * 10 + i)), error)) ++imported;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(imported.load(), 90);
    EXPECT_EQ(RdoGetItemCount(RdoGetItems(context.m_TargetFolder)), 90);
    CloseStore();
    EXPECT_TRUE(mapi::CheckPstFile(pstPath.ToUtf8()).empty());
}
