// Real .msg files of the corpus imported into PST files of both forms: they read back unchanged
// through our reader, the checker finds nothing, and pffexport and readpst read every message.
#include <gtest/gtest.h>

#include <filesystem>

#include "MessageNodes.h"
#include "MsgReader.h"
#include "PstTestSupport.h"

using namespace mapi;
using namespace pst_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(DP_CORPUS_DIR, ec))
        if (e.is_regular_file() && e.path().extension() == ".msg") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class PstCorpus : public ::testing::TestWithParam<bool> {
protected:
    ScratchDir dir;
};

TEST_P(PstCorpus, ImportedMessagesReadBackAndOpenInOtherReaders) {
    std::vector<std::string> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << DP_CORPUS_DIR;
    std::string path = dir.Path("corpus.pst");
    std::vector<std::pair<NodeId, Message>> imported;
    {
        auto store = CreatePstStore(path, GetParam(), u"Corpus", u"", {});
        NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        for (auto& file : files) {
            Message m;
            try {
                m = ReadMsgFile(file);
            } catch (const MapiError&) {
                continue;  // damaged samples are the .msg reader's concern
            }
            NodeId id = store->CreateMessage(inbox, m);
            RemapNamedProps(m, [&](const NamedProp& n) { return store->NamedPropId(n, false); });
            pst::AddRequiredProperties(m);
            if (!GetParam()) pst::ConvertMessageToString8(m);
            imported.push_back({id, std::move(m)});
        }
        store->Close();
    }
    ASSERT_GT(imported.size(), files.size() / 2);
    EXPECT_EQ(CheckProblems(path), "");
    auto store = OpenPstStore(path, {});
    for (auto& [id, expected] : imported) {
        Message loaded = store->LoadMessage(id);
        loaded.names.clear();
        EXPECT_EQ(Difference(expected, loaded), "") << "message " << id;
    }
    store->Close();

    int status = -1;
    std::string log = RunCommand("pffexport -q -t '" + dir.Path("pff") + "' '" + path + "'", &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("nable"), std::string::npos) << log;
    size_t exported = 0;
    for (auto& e : fs::recursive_directory_iterator(dir.Path("pff.export")))
        if (e.is_directory() && e.path().parent_path().filename() == "Inbox") ++exported;  // Message*, Appointment*, Contact*, ...
    // pffexport has no export for posts (IPM.Post); every other item is written as a folder.
    size_t posts = 0;
    for (auto& [id, m] : imported) posts += m.Text(PID_MESSAGE_CLASS).rfind(u"IPM.Post", 0) == 0;
    EXPECT_EQ(exported, imported.size() - posts);

    fs::create_directories(dir.Path("readpst"));
    log = RunCommand("readpst -j 1 -D -S -o '" + dir.Path("readpst") + "' '" + path + "'", &status);
    EXPECT_EQ(status, 0) << log;
    // readpst skips the item kinds it does not export as mail (appointments, contacts, ...).
    size_t mails = 0;
    for (auto& [id, m] : imported) mails += m.Text(PID_MESSAGE_CLASS).rfind(u"IPM.Note", 0) == 0;
    size_t done = 0, skipped = 0;
    size_t at = log.find("\"Inbox\" - ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "\"Inbox\" - %zu items done, %zu items skipped", &done, &skipped), 2) << log;
    EXPECT_EQ(done + skipped, imported.size());
    EXPECT_GE(done, mails);
}

INSTANTIATE_TEST_SUITE_P(Forms, PstCorpus, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unicode" : "Ansi"; });

}  // namespace
