// The slot threads of a mailbox export: at most 30 imports in flight, and a stop that ends each
// wait of the run (a slot, the imports of a folder, the pre-scan's network retries).
#include <thread>

#include "MailboxExportFixture.h"
#include "MapiError.h"

namespace {
using namespace mailbox_export_test;
using Clock = std::chrono::steady_clock;

class MailboxExportThreadTest : public MailboxExportFixture {
protected:
    ST_EXPORT_SNAPSHOT Choices(const std::string& source, bool incremental = false,
                               const char16_t* hierarchy = u"Inbox") {
        ST_EXPORT_SNAPSHOT choices = Exchange(TARGET_KIND_MAILBOX);
        choices.exchange.bIncremental = incremental;
        choices.folders->push_back(Folder(source, hierarchy));
        return choices;
    }

    ST_EXPORT_RUN_HOOKS Gated() {
        ST_EXPORT_RUN_HOOKS hooks;
        hooks.onImportTry = [this](const CString&, int) { gate.Pass(); };
        return hooks;
    }

    static constexpr std::chrono::seconds kWait{10};  // what a wait for the run takes at most
    TryGate gate;
};

TEST_F(MailboxExportThreadTest, TheThirtyFirstImportWaitsForASlot) {
    const std::string source = Source("Inbox", kNotes, 4);  // 32 files
    std::atomic<int> heldWhileWaiting{-1}, triesWhileWaiting{-1};
    std::thread user([&] {
        if (gate.WaitForHeld(30) && WaitFor([] { return g_nFoundItems >= 31; }, kWait)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            heldWhileWaiting = gate.Held();
            triesWhileWaiting = gate.Tries();
        }
        gate.Open();
    });
    ASSERT_TRUE(Run(Choices(source), Gated()));
    user.join();
    EXPECT_EQ(heldWhileWaiting.load(), 30);
    EXPECT_EQ(triesWhileWaiting.load(), 30);
    EXPECT_EQ(report.nFoundItems, 32);
    EXPECT_EQ(report.nProcessedItems, 32);
    EXPECT_EQ(int(ReadStore(AnnRoot(TARGET_KIND_MAILBOX))["Inbox"].size()), 32);
}

TEST_F(MailboxExportThreadTest, StopWhileEverySlotIsBusyFailsTheWaitingItemAtOnce) {
    const std::string source = Source("Inbox", kNotes, 4);
    std::atomic<bool> handedBackWhileHeld{false};
    std::thread user([&] {
        if (gate.WaitForHeld(30) && WaitFor([] { return g_nFoundItems >= 31; }, kWait)) {
            runState->Set(EXPORT_STOP);
            // The waiting item's handler returns (and shows its count) while the 30 are still held.
            handedBackWhileHeld =
                WaitFor([this] { return progress->Read().nFoundItems == 31; }, kWait) && gate.Held() == 30;
        }
        runState->Set(EXPORT_STOP);
        gate.Open();
    });
    ASSERT_TRUE(Run(Choices(source), Gated()));
    user.join();
    EXPECT_TRUE(handedBackWhileHeld.load());
    EXPECT_EQ(report.nFoundItems, 31);
    EXPECT_EQ(report.nProcessedItems, 30);  // the tries under way finish
    ASSERT_EQ(report.pFolderReports->size(), 1u);
    EXPECT_EQ(report.pFolderReports->front().lstFailedItems.size(), 1u);  // failed without a text
    EXPECT_EQ(gate.Tries(), 30);
}

TEST_F(MailboxExportThreadTest, StopWhileTheFolderDrainsEndsEveryImportAfterItsTry) {
    WriteAccounts(1);  // every save finds the store full
    const std::string source = Source("Inbox", kNotes);
    std::thread user([&] {
        EXPECT_TRUE(gate.WaitForHeld(int(kNotes.size())));
        runState->Set(EXPORT_STOP);
        gate.Open();
    });
    ASSERT_TRUE(Run(Choices(source), Gated()));
    user.join();
    EXPECT_EQ(gate.Tries(), int(kNotes.size()));  // no try after the stop
    EXPECT_EQ(report.nProcessedItems, 0);
    ASSERT_EQ(report.pFolderReports->size(), 1u);
    const ST_PROCESS_FOLDER_REPORT& entry = report.pFolderReports->front();
    EXPECT_EQ(entry.nFailedItems, int(kNotes.size()));
    for (const ST_ITEM_ERROR& error : *entry.pErrors)
        EXPECT_NE(error.strErrorText.Find(CString(u"0x8004060C")), -1) << error.strErrorText.ToUtf8();
}

TEST_F(MailboxExportThreadTest, SixFailedTriesCountOnceEach) {
    WriteAccounts(1);
    const std::string source = Source("Inbox", kNotes);
    std::atomic<int> tries{0};
    ST_EXPORT_RUN_HOOKS hooks;
    hooks.onImportTry = [&](const CString&, int) { ++tries; };
    ASSERT_TRUE(Run(Choices(source), hooks));
    EXPECT_EQ(tries.load(), 6 * int(kNotes.size()));
    ASSERT_EQ(report.pFolderReports->size(), 1u);
    EXPECT_EQ(report.pFolderReports->front().nFailedItems, int(kNotes.size()));
    EXPECT_EQ(int(report.pFolderReports->front().pErrors->size()), int(kNotes.size()));
}

TEST_F(MailboxExportThreadTest, StopEndsThePreScansNetworkRetriesAtOnce) {
    // One item already in the target folder, so that the pre-scan reads rows. The folder is the
    // store's top folder, which is taken without reading a folder table.
    const std::string source = Source("Top", {kNotes[0]});
    ASSERT_TRUE(Run(Choices(source, false, kAnn)));
    ASSERT_EQ(report.nProcessedItems, 1);

    std::atomic<int64_t> stoppedAt{0};
    std::thread user;
    ST_EXPORT_RUN_HOOKS hooks;
    hooks.onFolderStart = [&](const CString&) {
        mapi::testing::FailNextGetRows(u"MAPI_E_NETWORK_ERROR (0x80040115): the server does not answer", 1000000,
                                       mapi::MAPI_E_NETWORK_ERROR);
        user = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stoppedAt = Clock::now().time_since_epoch().count();
            runState->Set(EXPORT_STOP);
        });
    };
    ASSERT_TRUE(Run(Choices(source, true, kAnn), hooks));
    const auto endedAt = Clock::now();
    user.join();
    mapi::testing::FailNextGetRows(u"", 0);
    // Within one of the library's calls, never a whole 2-second retry pause.
    EXPECT_LT(endedAt - Clock::time_point(Clock::duration(stoppedAt.load())), std::chrono::milliseconds(1000));
    EXPECT_EQ(report.nFoundItems, 0);
    EXPECT_EQ(report.pFolderReports->size(), 1u);
    EXPECT_EQ(ReadStore(AnnRoot(TARGET_KIND_MAILBOX)), (StoreContents{{"", FilesIn(source)}}));
}

}  // namespace
