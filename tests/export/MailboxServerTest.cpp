// Export runs into mailboxes of the tests' Dovecot, read back by an independent IMAP client: a
// quota that fills during the run, and incremental reruns.
#include <atomic>

#include "MailboxServerFixture.h"

namespace {
using namespace mailbox_server_test;

class MailboxServerTest : public MailboxServerFixture {};

TEST_F(MailboxServerTest, AFullQuotaFailsTheItemsThatDoNotFitSwitchesNothingAndLosesNothing) {
    auto& server = imaptest::SharedServer();
    const std::string source = Source("Full", kNotes, 3);  // more than bob's 64 KiB
    const int total = int(FilesIn(source).size());
    std::atomic<int> tries{0};
    ST_EXPORT_RUN_HOOKS hooks;
    hooks.onImportTry = [&](const CString&, int) { ++tries; };
    ASSERT_TRUE(Run(Choices(kBob, {{source, u"Full"}}), hooks));

    EXPECT_EQ(report.strErrorText, CString()) << report.strErrorText.ToUtf8();
    EXPECT_EQ(report.nTargetType, REPORT_TARGET_EXCHANGE);
    EXPECT_EQ(report.pFolderReports->size(), 1u);  // no other target, no second folder entry
    EXPECT_EQ(report.nFoundItems, total);
    const int failed = Failed();
    EXPECT_GT(report.nProcessedItems, 0);
    EXPECT_GT(failed, 0);
    EXPECT_EQ(report.nProcessedItems + failed, total);
    // Each failed item was tried six times and counted once, with the server's text.
    EXPECT_EQ(tries.load(), report.nProcessedItems + 6 * failed);
    const std::vector<ST_ITEM_ERROR> errors = Errors();
    EXPECT_EQ(int(errors.size()), failed);
    for (const ST_ITEM_ERROR& error : errors) {
        const std::string text = error.strErrorText.ToUtf8();
        EXPECT_NE(text.find("0x8004060C"), std::string::npos) << text;
        EXPECT_NE(text.find("OVERQUOTA"), std::string::npos) << text;
    }
    // What the report counts saved is on the server, once each; nothing else is.
    EXPECT_EQ(Names(StampsOnServer(server, kBob, "Full")), Exported());
}

TEST_F(MailboxServerTest, IncrementalRerunsFindEveryStampAndExportOnlyAddedFiles) {
    auto& server = imaptest::SharedServer();
    const std::string top = Source("Rerun", kNotes);
    const std::string sub = Source("Rerun/Sub", {kNotes[0], kNotes[3]});
    const int total = int(FilesIn(top).size() + FilesIn(sub).size());
    std::atomic<int> tries{0};
    auto run = [&] {
        ST_EXPORT_RUN_HOOKS hooks;
        hooks.onImportTry = [&](const CString&, int) { ++tries; };
        tries = 0;
        return Run(Choices(kAlice, {{top, u"Rerun"}, {sub, u"Rerun\\Sub"}}, true), hooks);
    };
    auto expectOnServer = [&] {
        EXPECT_EQ(StampsOnServer(server, kAlice, "Rerun"), FilesIn(top));
        EXPECT_EQ(StampsOnServer(server, kAlice, "Rerun/Sub"), FilesIn(sub));
    };

    ASSERT_TRUE(run());
    EXPECT_EQ(report.nProcessedItems, total) << report.strErrorText.ToUtf8();
    expectOnServer();

    // The pre-scan finds every stamp: nothing is exported again.
    ASSERT_TRUE(run());
    EXPECT_EQ(report.nFoundItems, total);
    EXPECT_EQ(report.nProcessedItems, 0);
    EXPECT_EQ(Filtered(), total);
    EXPECT_EQ(tries.load(), 0);

    // Then only what was added.
    Source("Rerun", {kNotes[1]}, 2);  // "1-Simple.msg" is new
    ASSERT_TRUE(run());
    EXPECT_EQ(report.nProcessedItems, 1);
    EXPECT_EQ(Filtered(), total);
    EXPECT_EQ(Exported(), std::vector<std::string>{"1-Simple.msg"});
    expectOnServer();
}

}  // namespace
