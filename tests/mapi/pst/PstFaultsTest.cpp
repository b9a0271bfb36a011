// Faults of the file system and of other writers: a failed growth of the file, a failed write
// of a save, a failed durability barrier, a second writer, id counters set back, and creations
// cut short.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "FaultInjection.h"
#include "Codec.h"
#include "Header.h"
#include "NodeDb.h"
#include "PstTestSupport.h"

using namespace mapi;
using namespace pst_test;
namespace fs = std::filesystem;

namespace {


class PstFaults : public ::testing::Test {
protected:
    ScratchDir dir;
    FaultScope faults;

    // Every message saved must be in the inbox and load; the file must check clean.
    void ExpectSound(const std::string& path, const std::vector<NodeId>& saved) {
        {
            auto store = OpenPstStore(path, {});
            std::vector<NodeId> present = store->Messages(*store->DefaultFolder(DEFAULT_FOLDER_INBOX));
            for (NodeId id : saved) {
                ASSERT_TRUE(std::binary_search(present.begin(), present.end(), id)) << pst::Hex(id);
                EXPECT_EQ(store->LoadMessage(id).recipients.size(), 2u);
            }
        }
        EXPECT_EQ(CheckProblems(path), "");
    }
};

// The file grows by written zeros, then the new interval's map page: either write may fail.
TEST_F(PstFaults, FailedGrowthOfTheFileLeavesItAsBefore) {
    for (auto [unicode, inMapPage] : {std::pair{true, false}, {true, true}, {false, false}, {false, true}}) {
        SCOPED_TRACE(std::string(unicode ? "Unicode" : "ANSI") + (inMapPage ? ", map page" : ", zeros"));
        std::string path = dir.Path(std::string(unicode ? "grow-u" : "grow-a") + (inMapPage ? "-map.pst" : ".pst"));
        std::vector<NodeId> saved;
        {
            auto store = CreatePstStore(path, unicode, u"Grow", u"", {});
            NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
            saved.push_back(store->CreateMessage(inbox, SampleMessage(0)));
            // The file ends where its next allocation map will be.
            FailWritesAt(fs::file_size(path), ENOSPC, inMapPage);
            int32_t hr = 0;
            std::string text;
            for (int i = 1; i < 20 && hr == 0; ++i)
                hr = ErrorOf([&] { saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 100, 60000))); }, &text);
            ASSERT_EQ(hr, MAPI_E_STORE_FULL);
            EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
            ClearFaults();
            for (int i = 100; i < 110; ++i) saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 100, 60000)));
        }
        ExpectSound(path, saved);
    }
}

// A save's writes reach the file together at its barrier: one that fails there fails the save,
// and the store goes on from the save before.
TEST_F(PstFaults, FailedWriteOfASaveLeavesTheFileAsBefore) {
    for (bool unicode : {true, false}) {
        std::string path = dir.Path(unicode ? "write-u.pst" : "write-a.pst");
        std::vector<NodeId> saved;
        {
            auto store = CreatePstStore(path, unicode, u"Write", u"", {});
            NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
            saved.push_back(store->CreateMessage(inbox, SampleMessage(0)));
            // The file ends where its next map interval will start: the first block placed in
            // it, after the interval's map page, cannot be written.
            FailWritesAt(fs::file_size(path) + 512 + 32, EIO, true);
            int32_t hr = 0;
            for (int i = 1; i < 40 && hr == 0; ++i)
                hr = ErrorOf([&] { saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 100, 20000))); });
            ASSERT_EQ(hr, MAPI_E_DISK_ERROR);
            ClearFaults();
            for (int i = 100; i < 110; ++i) saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 100, 20000)));
        }
        ExpectSound(path, saved);
    }
}

// The header may have reached the disk although its barrier failed: what it points at must
// survive the next saves until one of them has committed.
TEST_F(PstFaults, FailedSyncAfterTheHeaderKeepsWhatTheDiskMayHold) {
    std::string path = dir.Path("sync.pst"), crashed = dir.Path("crashed.pst");
    std::vector<NodeId> saved;
    {
        auto store = CreatePstStore(path, true, u"Sync", u"", {});
        NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        for (int i = 0; i < 5; ++i) saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 300, 3000)));
        FailSync(2, EIO);  // the barrier after the header
        EXPECT_EQ(ErrorOf([&] { store->CreateMessage(inbox, SampleMessage(10, 300, 3000)); }), MAPI_E_DISK_ERROR);
        FailSync(1, EIO);  // the next save writes its pages, then fails before its header
        EXPECT_EQ(ErrorOf([&] { store->CreateMessage(inbox, SampleMessage(11, 300, 3000)); }), MAPI_E_DISK_ERROR);
        fs::copy_file(path, crashed);  // what a crash now leaves, with the header of the first failed save
        for (int i = 20; i < 25; ++i) saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 300, 3000)));
    }
    ExpectSound(path, saved);
    ExpectSound(crashed, std::vector<NodeId>(saved.begin(), saved.begin() + 5));
}

TEST_F(PstFaults, OneWriterAtATime) {
    std::string path = dir.Path("lock.pst");
    auto store = CreatePstStore(path, true, u"Lock", u"", {});
    std::string text;
    EXPECT_EQ(ErrorOf([&] { OpenPstStore(path, {}); }, &text), MAPI_E_NO_ACCESS);
    EXPECT_NE(text.find("in use"), std::string::npos) << text;
    std::vector<std::string> problems = CheckPstFile(path);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("in use"), std::string::npos) << problems[0];
    store->Close();
    {
        // Readers share the file, but not with a writer.
        auto reader = pst::NodeDb::Open(path, 0, false);
        EXPECT_EQ(CheckProblems(path), "");
        EXPECT_EQ(ErrorOf([&] { OpenPstStore(path, {}); }), MAPI_E_NO_ACCESS);
    }
    // Another process is refused too.
    store = OpenPstStore(path, {});
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(ErrorOf([&] { OpenPstStore(path, {}); }) == MAPI_E_NO_ACCESS ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PstFaults, IdCountersSetBackAreReportedAndNotFollowed) {
    for (bool unicode : {true, false}) {
        std::string path = dir.Path(unicode ? "ids-u.pst" : "ids-a.pst");
        std::vector<NodeId> saved;
        {
            auto store = CreatePstStore(path, unicode, u"Ids", u"", {});
            NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
            for (int i = 0; i < 6; ++i) saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 200, 2000)));
            store->DeleteMessage(saved[1]);  // a gap below the highest id in use
            saved.erase(saved.begin() + 1);
        }
        {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            Bytes raw(564);
            f.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
            pst::Header h = pst::Header::Decode(raw);
            h.nextNidIndex[pst::kNidTypeNormalMessage] = pst::NidIndex(pst::Nid(saved[0]));
            h.nextBlockBid = 8;
            Bytes encoded = h.Encode();
            f.seekp(0);
            f.write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
        }
        std::string problems = CheckProblems(path);
        EXPECT_NE(problems.find("next node id"), std::string::npos) << problems;
        EXPECT_NE(problems.find("next block id"), std::string::npos) << problems;
        {
            auto store = OpenPstStore(path, {});
            NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
            for (int i = 10; i < 13; ++i) saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 200, 2000)));
            std::sort(saved.begin(), saved.end());
            EXPECT_EQ(store->Messages(inbox), saved);
            EXPECT_EQ(store->LoadMessage(saved[0]).Text(PID_SUBJECT), u"Subject 0");
        }
        ExpectSound(path, saved);
    }
}

TEST_F(PstFaults, StaleFilesOfInterruptedCreationsAreRemoved) {
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    std::string stale = dir.Path("old.pst.creating-" + std::to_string(gone) + "-4711");
    std::string live = dir.Path("busy.pst.creating-" + std::to_string(getppid()) + "-815");
    std::string other = dir.Path("notes.txt.creating-" + std::to_string(gone) + "-1");
    for (const std::string& p : {stale, live, other}) std::ofstream(p) << "partial";
    CreatePstStore(dir.Path("new.pst"), true, u"New", u"", {});
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));  // a creation that may still be running
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(dir.Path("new.pst")));
}

}  // namespace
