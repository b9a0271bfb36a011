// What the engine promises when things go wrong: crashes at any moment, a full store, damaged
// files, files of the other form, and space given back by deletions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "FaultInjection.h"
#include "PstTestSupport.h"

using namespace mapi;
using namespace pst_test;
namespace fs = std::filesystem;

namespace {

class PstDurability : public ::testing::Test {
protected:
    ScratchDir dir;
};

// A child process writes messages and reports each save that returned; it is killed at a
// random moment. Every reported message must be in the file, which must open and check clean.
TEST_F(PstDurability, KilledWriterLosesNothingThatWasSaved) {
    for (bool unicode : {true, false}) {
        std::string path = dir.Path(unicode ? "crash-u.pst" : "crash-a.pst");
        NodeId inbox;
        {
            auto store = CreatePstStore(path, unicode, u"Crash", u"", {});
            inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        }
        std::mt19937 rng(unicode ? 1 : 2);
        constexpr size_t kSavesBeforeKill = 3;
        size_t saved = 0;
        for (int round = 0; round < 12; ++round) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(fds[0]);
                try {
                    auto store = OpenPstStore(path, {});
                    for (int i = 0;; ++i) {
                        NodeId id = store->CreateMessage(inbox, SampleMessage(i, 50 + size_t(i % 7) * 400, size_t(i % 4) * 9000));
                        if (i % 9 == 8) store->DeleteMessage(id);
                        else if (write(fds[1], &id, sizeof id) != sizeof id) _exit(3);
                    }
                } catch (...) {
                    _exit(4);
                }
            }
            close(fds[1]);
            // However slow the machine, the writer has saved a few messages before it is killed
            // at a random moment.
            std::vector<NodeId> reported;
            NodeId id;
            while (reported.size() < kSavesBeforeKill && read(fds[0], &id, sizeof id) == sizeof id)
                reported.push_back(id);
            usleep(useconds_t(rng() % 200000));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
            while (read(fds[0], &id, sizeof id) == sizeof id) reported.push_back(id);
            close(fds[0]);
            saved += reported.size();
            auto store = OpenPstStore(path, {});
            std::vector<NodeId> present = store->Messages(inbox);
            for (NodeId r : reported) {
                ASSERT_TRUE(std::binary_search(present.begin(), present.end(), r)) << "round " << round;
                EXPECT_EQ(store->LoadMessage(r).recipients.size(), 2u);
            }
            store->Close();
            ASSERT_EQ(CheckProblems(path), "") << "round " << round;
        }
        EXPECT_GE(saved, 12 * kSavesBeforeKill);
    }
}

TEST_F(PstDurability, FullStoreRefusesTheSaveAndStaysIntact) {
    for (bool unicode : {true, false}) {
        std::string path = dir.Path(unicode ? "full-u.pst" : "full-a.pst");
        PstOptions options;
        options.sizeLimit = 1024 * 1024;
        auto store = CreatePstStore(path, unicode, u"Full", u"", options);
        NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
        std::vector<NodeId> saved;
        std::string text;
        int32_t hr = 0;
        for (int i = 0; i < 100 && hr == 0; ++i)
            hr = ErrorOf([&] { saved.push_back(store->CreateMessage(inbox, SampleMessage(i, 100, 60000))); }, &text);
        ASSERT_EQ(hr, MAPI_E_STORE_FULL);
        EXPECT_NE(text.find("MAPI_E_STORE_FULL (0x8004060C)"), std::string::npos) << text;
        EXPECT_GT(saved.size(), 5u);
        EXPECT_EQ(store->Messages(inbox), saved);
        // Smaller items still fit into what is left.
        store->CreateMessage(inbox, SampleMessage(1000, 10, 0));
        store->Close();
        EXPECT_LE(fs::file_size(path), options.sizeLimit);
        EXPECT_EQ(CheckProblems(path), "");
        auto again = OpenPstStore(path, options);
        EXPECT_EQ(again->Messages(inbox).size(), saved.size() + 1);
        EXPECT_EQ(again->LoadMessage(saved.back()).attachments.size(), 1u);
    }
}

// A scratch store saves without durability barriers: a failing fdatasync is never reached.
TEST_F(PstDurability, ScratchStoresSaveWithoutBarriers) {
    std::string path = dir.Path("scratch.pst");
    FaultScope faults;
    PstOptions options;
    options.durable = false;
    NodeId id;
    {
        auto store = CreatePstStore(path, true, u"Scratch", u"", options);
        FailSync(1, EIO);
        id = store->CreateMessage(*store->DefaultFolder(DEFAULT_FOLDER_INBOX), SampleMessage(3));
        store->Close();
    }
    ClearFaults();
    EXPECT_EQ(CheckProblems(path), "");
    EXPECT_EQ(OpenPstStore(path, {})->LoadMessage(id).Text(PID_SUBJECT), u"Subject 3");
}

TEST_F(PstDurability, DeletedItemsGiveTheirSpaceBack) {
    std::string path = dir.Path("reuse.pst");
    auto store = CreatePstStore(path, true, u"Reuse", u"", {});
    NodeId inbox = *store->DefaultFolder(DEFAULT_FOLDER_INBOX);
    PropertyBag props;
    props.Set(PID_DISPLAY_NAME, Text(u"Scratch"));
    auto fill = [&](NodeId folder) {
        std::vector<NodeId> ids;
        for (int i = 0; i < 150; ++i) ids.push_back(store->CreateMessage(folder, SampleMessage(i, 500, 20000)));
        return ids;
    };
    for (NodeId id : fill(inbox)) store->DeleteMessage(id);
    uint64_t size = fs::file_size(path);
    NodeId scratch = store->CreateFolder(inbox, props);
    fill(scratch);
    EXPECT_LE(fs::file_size(path), size + 512 * 1024);  // at most two map intervals more
    store->DeleteFolder(scratch);
    fill(inbox);
    EXPECT_LE(fs::file_size(path), size + 512 * 1024);
    store->Close();
    EXPECT_EQ(CheckProblems(path), "");
}

TEST_F(PstDurability, OpensFilesOfEitherForm) {
    for (bool unicode : {false, true}) {
        std::string path = dir.Path(unicode ? "u.pst" : "a.pst");
        NodeId id;
        {
            auto store = CreatePstStore(path, unicode, u"Other", u"", {});
            id = store->CreateMessage(*store->DefaultFolder(DEFAULT_FOLDER_INBOX), SampleMessage(5));
        }
        auto store = OpenPstStore(path, {});
        EXPECT_EQ(store->IsUnicode(), unicode);
        EXPECT_EQ(store->LoadMessage(id).Text(PID_SUBJECT), u"Subject 5");
        EXPECT_EQ(store->StoreProperties().GetText(PID_DISPLAY_NAME), u"Other");
        EXPECT_EQ(ErrorOf([&] { CreatePstStore(path, unicode, u"Again", u"", {}); }), MAPI_E_COLLISION);
    }
}

TEST_F(PstDurability, DamagedFilesFailWithAClearDescription) {
    std::string good = dir.Path("good.pst");
    NodeId id;
    {
        auto store = CreatePstStore(good, true, u"Damage", u"", {});
        id = store->CreateMessage(*store->DefaultFolder(DEFAULT_FOLDER_INBOX), SampleMessage(1, 20000, 50000));
    }
    auto damaged = [&](const std::string& name, uint64_t offset, size_t length, uint8_t value) {
        std::string path = dir.Path(name);
        fs::copy_file(good, path);
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(offset));
        std::string junk(length, char(value));
        f.write(junk.data(), std::streamsize(junk.size()));
        return path;
    };
    std::string text;
    EXPECT_EQ(ErrorOf([&] { OpenPstStore(damaged("header.pst", 40, 1, 0x77), {}); }, &text), MAPI_E_CORRUPT_DATA);
    EXPECT_NE(text.find("header"), std::string::npos) << text;

    std::string notPst = dir.Path("text.pst");
    std::ofstream(notPst) << std::string(4000, 'x');
    EXPECT_EQ(ErrorOf([&] { OpenPstStore(notPst, {}); }, &text), MAPI_E_CORRUPT_DATA);

    std::string truncated = dir.Path("truncated.pst");
    fs::copy_file(good, truncated);
    fs::resize_file(truncated, fs::file_size(good) / 2);
    EXPECT_EQ(ErrorOf([&] { OpenPstStore(truncated, {}); }, &text), MAPI_E_CORRUPT_DATA);
    EXPECT_FALSE(CheckPstFile(truncated).empty());

    // Garbage over the data area: opening or reading fails cleanly, and the checker names it.
    for (uint64_t offset : {0x4400ull + 1024, 0x4400ull + 20000, 0x4400ull + 60000}) {
        std::string path = damaged("data" + std::to_string(offset) + ".pst", offset, 9000, 0xA5);
        int32_t hr = ErrorOf([&] {
            auto store = OpenPstStore(path, {});
            for (NodeId folder : store->SubFolders(store->IpmSubtree())) store->Messages(folder);
            store->LoadMessage(id);
        }, &text);
        EXPECT_TRUE(hr == 0 || hr == MAPI_E_CORRUPT_DATA) << text;
        if (hr) {
            EXPECT_NE(text.find("damaged"), std::string::npos) << text;
        }
        EXPECT_FALSE(CheckPstFile(path).empty()) << offset;
    }
    EXPECT_EQ(CheckProblems(good), "");
}

}  // namespace
