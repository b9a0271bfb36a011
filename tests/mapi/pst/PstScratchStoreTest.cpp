// A store that is not durable (the scratch store) holds its saves in memory and writes them out
// together: reads see every save at once, the file always opens at the last state written out,
// and a failed write-out is reported and changes nothing on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include "FaultInjection.h"
#include "PstTestSupport.h"

using namespace mapi;
using namespace pst_test;
namespace fs = std::filesystem;

namespace {

PstOptions Scratch() {
    PstOptions options;
    options.durable = false;
    return options;
}

class PstScratchStore : public ::testing::TestWithParam<bool> {
protected:
    bool Unicode() const { return GetParam(); }

    // The file as it is on disk now, as a crash would leave it: it must open, every message it
    // lists must be one that was saved and load, and it must check clean once closed.
    std::vector<NodeId> WrittenState(const std::string& path, NodeId inbox, const std::vector<NodeId>& everSaved) {
        std::string copy = dir.Path("copy-" + std::to_string(copies++) + ".pst");
        fs::copy_file(path, copy);
        std::vector<NodeId> present;
        {
            auto store = OpenPstStore(copy, {});
            present = store->Messages(inbox);
            for (NodeId id : present) {
                EXPECT_NE(std::find(everSaved.begin(), everSaved.end(), id), everSaved.end());
                EXPECT_EQ(store->LoadMessage(id).recipients.size(), 2u);
            }
            EXPECT_EQ(store->FolderProperties(inbox).GetInt(PID_CONTENT_COUNT), int64_t(present.size()));
        }
        EXPECT_EQ(CheckProblems(copy), "");
        return present;
    }

    ScratchDir dir;
    FaultScope faults;
    int copies = 0;
};

TEST_P(PstScratchStore, SavesAreSeenAtOnceAndReachTheFileTogether) {
    std::string path = dir.Path("scratch.pst");
    auto store = CreatePstStore(path, Unicode(), u"Scratch", u"", Scratch());
    NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
    PropertyBag props;
    props.Set(PID_DISPLAY_NAME, Text(u"Projects"));
    NodeId projects = store->CreateFolder(store->IpmSubtree(), props);
    std::string before = ReadFile(path);
    std::vector<NodeId> kept, everSaved;
    for (int i = 0; i < 5; ++i) {
        kept.push_back(store->CreateMessage(inbox, SampleMessage(i)));
        EXPECT_EQ(store->MessageProperties(kept.back()).GetText(PID_SUBJECT), SampleMessage(i).Text(PID_SUBJECT));
    }
    everSaved = kept;
    EXPECT_EQ(ReadFile(path), before) << "small saves are held, not written";
    // Saves, changes and deletions past the bound of held writes: some are written out.
    std::mt19937 rng(3);
    for (int i = 5; i < 700; ++i) {
        NodeId id = store->CreateMessage(i % 7 ? inbox : projects, SampleMessage(i, 40 + i % 30, i % 3 ? 300 : 40000));
        everSaved.push_back(id);
        if (i % 7) kept.push_back(id);
        if (i % 5 == 4) {
            size_t victim = rng() % kept.size();
            store->DeleteMessage(kept[victim]);
            kept.erase(kept.begin() + long(victim));
        }
        if (i % 50 == 1) {
            store->UpdateMessage(id, SampleMessage(10000));
            EXPECT_EQ(store->MessageProperties(id).GetText(PID_SUBJECT), u"Subject 10000");
        }
    }
    EXPECT_EQ(store->Messages(inbox), kept);
    EXPECT_EQ(store->FolderProperties(inbox).GetInt(PID_CONTENT_COUNT), int64_t(kept.size()));
    std::vector<NodeId> written = WrittenState(path, inbox, everSaved);
    EXPECT_FALSE(written.empty()) << "nothing was written out past the bound";
    store->Close();

    EXPECT_EQ(CheckProblems(path), "");
    auto again = OpenPstStore(path, {});
    EXPECT_EQ(again->Messages(inbox), kept);
    for (NodeId id : kept) EXPECT_EQ(again->LoadMessage(id).recipients.size(), 2u);
    again->Close();
    std::string out = dir.Path("readpst");
    fs::create_directories(out);
    int status = -1;
    std::string log = RunCommand("readpst -j 1 -S -o '" + out + "' '" + path + "'", &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(fs::path(out) / "Scratch" / "Inbox"))
        if (e.is_regular_file() && e.path().filename().string().find('-') == std::string::npos) ++files;
    EXPECT_EQ(files, kept.size());
}

// A write-out that fails, in the held blocks or in the header, fails the save that made it; the
// file still opens at the state written before, and the next write-out carries on.
TEST_P(PstScratchStore, FailedWriteOutIsReportedAndTheFileStaysAtItsLastWrittenState) {
    struct Case {
        const char* name;
        bool header;
    };
    for (Case c : {Case{"blocks", false}, Case{"header", true}}) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Path(std::string("fail-") + c.name + ".pst");
        auto store = CreatePstStore(path, Unicode(), u"Scratch", u"", Scratch());
        NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        std::vector<NodeId> saved;
        for (int i = 0; i < 200; ++i) saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 100, 60000)));
        std::vector<NodeId> before = WrittenState(path, inbox, saved);
        ASSERT_FALSE(before.empty());
        // The next map interval's first block, or the header.
        FailWritesAt(c.header ? 0 : fs::file_size(path) + 512 + 32, EIO);
        int32_t hr = 0;
        for (int i = 200; i < 600 && hr == 0; ++i)
            hr = ErrorOf([&] { saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 100, 60000))); });
        ASSERT_EQ(hr, MAPI_E_DISK_ERROR);
        ClearFaults();
        EXPECT_EQ(WrittenState(path, inbox, saved), before);
        EXPECT_EQ(store->Messages(inbox), saved);
        for (int i = 1000; i < 1200; ++i) saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 100, 60000)));
        store->Close();
        EXPECT_EQ(CheckProblems(path), "");
        EXPECT_EQ(OpenPstStore(path, {})->Messages(inbox), saved);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PstScratchStore, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unicode" : "Ansi"; });

}  // namespace
