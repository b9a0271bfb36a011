// Export runs into mailbox and profile stores, read back through a second session: every store
// a logon reaches, incremental reruns, a full store, failed logons and a cancelled picker.
#include "MailboxExportFixture.h"
#include "MessageBox.h"

namespace {
using namespace mailbox_export_test;

// Gives each test two source folders on disk, one inside the other, so that a run has to create a
// nested target folder as well as a top one.
class MailboxExportTest : public MailboxExportFixture {
protected:
    void SetUp() override {
        MailboxExportFixture::SetUp();
        inbox = Source("Inbox", kNotes);
        // The subfolder repeats two of the notes in Inbox, so identical messages must be told
        // apart by their source path, not their content.
        sub = Source("Inbox/Sub", {kNotes[0], kNotes[3]});
    }

    // `choices.folders` must already hold a list: it is dereferenced here, not created.
    void AddFolders(ST_EXPORT_SNAPSHOT& choices) {
        choices.folders->push_back(Folder(inbox, u"Inbox"));
        choices.folders->push_back(Folder(sub, u"Inbox\\Sub"));
    }

    // What the two source folders give below a root.
    StoreContents Expected() const { return {{"Inbox", FilesIn(inbox)}, {"Inbox/Sub", FilesIn(sub)}}; }
    // Counts the files on disk at each call, so the result grows when a test adds a source file
    // between two runs.
    int Total() const { return int(FilesIn(inbox).size() + FilesIn(sub).size()); }

    std::string inbox, sub;
};

struct TargetCase {
    // Becomes the last part of the generated test name, so it must be unique and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    // A function rather than a snapshot: the parameter is built when the suite is registered, the
    // choices only inside the running test.
    std::function<ST_EXPORT_SNAPSHOT()> choices;
    int reportType;
    // The picker's answer: what it applies to the session; null when no picker may run.
    std::function<int(CTargetSession&, int mode, const CString& key)> pick;
    // The mode and key that the single picker call must receive; neither is compared when `pick`
    // is null.
    int pickMode;
    const char16_t* pickKey;
    // The root below which a second session finds the folders.
    std::function<Rdo(MailboxExportFixture&)> root;
};

class MailboxTargetTest : public MailboxExportTest, public ::testing::WithParamInterface<TargetCase> {};

// Applies the choice to the session as a picker dialog would, and answers OK only if the mailbox
// opened. The error text is dropped, because callers judge by the answer.
int ChooseMailbox(CTargetSession& session, const CString& name) {
    CString error;
    return session.OpenSelectedMailbox(error, name) ? IDOK : IDCANCEL;
}

int ChoosePublicFolder(CTargetSession& session, const CString& name) {
    CString error;
    return session.SelectPublicFolder(error, name) ? IDOK : IDCANCEL;
}

// Runs one export per target and compares what the report claims with what a separate logon reads
// from the store.
TEST_P(MailboxTargetTest, EveryItemLandsStampedInTheChosenStore) {
    const TargetCase& c = GetParam();
    ST_EXPORT_SNAPSHOT choices = c.choices();
    AddFolders(choices);
    std::vector<std::pair<int, CString>> picks;
    // The callback records every call before it answers. A case without a picker still gets a
    // callback, so an unexpected call shows up in `picks` and is answered with a cancel.
    ASSERT_TRUE(RunPicking(std::move(choices), [&](CTargetSession& session, int mode, const CString& key) {
        picks.emplace_back(mode, key);
        return c.pick ? c.pick(session, mode, key) : IDCANCEL;
    }));
    EXPECT_EQ(report.strErrorText, CString()) << report.strErrorText.ToUtf8();
    EXPECT_EQ(report.nTargetType, c.reportType);
    EXPECT_EQ(report.nFoundItems, Total());
    EXPECT_EQ(report.nProcessedItems, Total());
    EXPECT_EQ(report.pFolderReports->size(), 2u);
    // Exactly one call is allowed: ProfileSharedMailbox, for instance, must yield the single pair
    // of TARGET_KIND_MAILBOX and "Work".
    if (c.pick) EXPECT_EQ(picks, (std::vector<std::pair<int, CString>>{{c.pickMode, c.pickKey}}));
    else EXPECT_TRUE(picks.empty());
    // Compares the whole map, so an item under a wrong path fails the test just as a missing one
    // does.
    EXPECT_EQ(ReadStore(c.root(*this)), Expected());
}

// Each case pairs a way to log on with the root where its items must turn up. The Office365 and
// default-profile cases read the same mailbox root as the plain Exchange case, while the shared
// mailbox is read from Bob's root.
INSTANTIATE_TEST_SUITE_P(
    Stores, MailboxTargetTest,
    ::testing::Values(
        TargetCase{"ExchangeMailbox", [] { return Exchange(TARGET_KIND_MAILBOX); }, REPORT_TARGET_EXCHANGE, nullptr, 0,
                   u"", [](MailboxExportFixture& f) { return f.AnnRoot(TARGET_KIND_MAILBOX); }},
        TargetCase{"HostedArchive", [] { return Exchange(TARGET_KIND_ARCHIVE, true); }, REPORT_TARGET_EXCHANGE,
                   nullptr, 0, u"", [](MailboxExportFixture& f) { return f.AnnRoot(TARGET_KIND_ARCHIVE); }},
        TargetCase{"ExchangePublicFolder", [] { return Exchange(TARGET_KIND_PUBLIC_FOLDERS); }, REPORT_TARGET_EXCHANGE,
                   [](CTargetSession& s, int, const CString&) { return ChoosePublicFolder(s, u"Outbox"); },
                   TARGET_KIND_PUBLIC_FOLDERS, u"",
                   [](MailboxExportFixture& f) {
                       // The picker chose Outbox, so the exported hierarchy starts below that
                       // folder and not at the public folder root.
                       return SubFolder(f.AnnRoot(TARGET_KIND_PUBLIC_FOLDERS), u"Outbox");
                   }},
        TargetCase{"Office365Mailbox", [] { return Office365(TARGET_KIND_OFFICE365_MAILBOX); },
                   REPORT_TARGET_OFFICE365, nullptr, 0, u"",
                   [](MailboxExportFixture& f) { return f.AnnRoot(TARGET_KIND_MAILBOX); }},
        TargetCase{"ProfileDefaultStore", [] { return Profile(TARGET_KIND_MAILBOX, true); }, REPORT_TARGET_PROFILE,
                   nullptr, 0, u"", [](MailboxExportFixture& f) { return f.AnnRoot(TARGET_KIND_MAILBOX); }},
        TargetCase{"ProfileSharedMailbox", [] { return Profile(TARGET_KIND_MAILBOX, false); }, REPORT_TARGET_PROFILE,
                   [](CTargetSession& s, int, const CString&) { return ChooseMailbox(s, kBob); },
                   TARGET_KIND_MAILBOX, u"Work", [](MailboxExportFixture& f) { return f.BobRoot(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailboxExportTest, ProfilePstStoreChosenInThePickerTakesTheItems) {
    std::vector<CString> listed;
    ST_EXPORT_SNAPSHOT choices = Profile(TARGET_KIND_MAILBOX, false);
    AddFolders(choices);
    ASSERT_TRUE(RunPicking(std::move(choices), [&](CTargetSession& session, int, const CString&) {
        CString error;
        session.GetMailboxStoreNames(error, listed);
        // `back()` needs a non-empty list, so an empty one cancels the picker; the count is then
        // checked after the run.
        return listed.empty() ? IDCANCEL : ChooseMailbox(session, listed.back());
    }));
    ASSERT_EQ(listed.size(), 3u);  // the account's mailbox and archive, then the data file
    EXPECT_EQ(report.nProcessedItems, Total()) << report.strErrorText.ToUtf8();
    reader.Release();
    const PstContents pst = ReadPst(folder.Path("work.pst"));
    // The data file is read directly, not through a logon, and compared by the number of messages
    // per folder.
    EXPECT_EQ(pst.messages, (std::map<std::string, int>{{"Inbox", int(FilesIn(inbox).size())},
                                                        {"Inbox/Sub", int(FilesIn(sub).size())}}));
}

TEST_F(MailboxExportTest, IncrementalRerunsExportOnlyFilesTheStoreDoesNotHold) {
    // Builds a new snapshot for each of the three runs, with the same folders and the incremental
    // flag set.
    auto incremental = [this] {
        ST_EXPORT_SNAPSHOT choices = Exchange(TARGET_KIND_MAILBOX);
        choices.exchange.bIncremental = true;
        AddFolders(choices);
        return choices;
    };
    ASSERT_TRUE(Run(incremental()));
    EXPECT_EQ(report.nProcessedItems, Total());

    // The pre-scan finds every stamp: nothing is exported again.
    ASSERT_TRUE(Run(incremental()));
    // Items that the pre-scan filters out still count as found, so found stays at the total while
    // processed is 0.
    EXPECT_EQ(report.nFoundItems, Total());
    EXPECT_EQ(report.nProcessedItems, 0);
    EXPECT_EQ(Filtered(), Total());

    // Then only what was added.
    Source("Inbox", {kNotes[1]}, 2);  // "1-Simple.msg" is new
    ASSERT_TRUE(Run(incremental()));
    EXPECT_EQ(report.nProcessedItems, 1);
    // `Total()` already includes the added file. With 8 notes in Inbox and 2 in Sub it was 10 and
    // is now 11, of which 10 are filtered and 1 is exported.
    EXPECT_EQ(Filtered(), Total() - 1);
    EXPECT_EQ(ReadStore(AnnRoot(TARGET_KIND_MAILBOX)), Expected());
}

TEST_F(MailboxExportTest, AFullStoreFailsTheItemsThatDoNotFitAndSwitchesNothing) {
    // Room for some of the items only.
    WriteAccounts(60000);
    // Atomic because the hook runs on the import threads, several of which may be trying at once.
    std::atomic<int> tries{0};
    ST_EXPORT_RUN_HOOKS hooks;
    hooks.onImportTry = [&](const CString&, int) { ++tries; };
    ST_EXPORT_SNAPSHOT choices = Exchange(TARGET_KIND_MAILBOX);
    AddFolders(choices);
    ASSERT_TRUE(RunPicking(std::move(choices), nullptr, hooks));
    const int failed = Failed();
    EXPECT_GT(failed, 0);
    EXPECT_GT(report.nProcessedItems, 0);
    // Saved and failed items must add up to the total, so no item is lost or counted on both
    // sides.
    EXPECT_EQ(report.nProcessedItems + failed, Total());
    // Each failed item was tried six times and counted once, with the store's text.
    EXPECT_EQ(tries.load(), report.nProcessedItems + 6 * failed);
    EXPECT_EQ(report.pFolderReports->size(), 2u);  // no new target, no new folder entry
    for (const ST_PROCESS_FOLDER_REPORT& entry : *report.pFolderReports)
        for (const ST_ITEM_ERROR& error : *entry.pErrors)
            EXPECT_NE(error.strErrorText.Find(CString(u"0x8004060C")), -1) << error.strErrorText.ToUtf8();
    // What was exported is there once; what failed is nowhere.
    StoreContents contents = ReadStore(AnnRoot(TARGET_KIND_MAILBOX));
    int stored = 0;
    for (const auto& [path, stamps] : contents) {
        // `adjacent_find` sees only equal neighbours, so this finds a duplicate only because the
        // stamps of a folder come sorted.
        EXPECT_TRUE(std::adjacent_find(stamps.begin(), stamps.end()) == stamps.end()) << path;
        stored += int(stamps.size());
    }
    EXPECT_EQ(stored, report.nProcessedItems);
    // A logon of its own to the archive of the same user shows that the full mailbox did not
    // divert items there. The kind is a member, not a logon argument, so it is set first.
    CTargetSession archive;
    archive.m_nTargetKind = TARGET_KIND_ARCHIVE;
    CString error;
    ASSERT_TRUE(archive.LogonExchangeMailbox(u"mail.example.com", u"ann", error, 0));
    EXPECT_TRUE(ReadStore(archive.GetExportRoot()).empty());
}

// Measures the size of a note by filling a store, then sets a limit at which a filler item blocks
// the export until the hook deletes it between two tries.
TEST_F(MailboxExportTest, ATryThatSavesAfterAFullStoreCountsOnceAndImportsOnce) {
    // How many copies of a note fit into a store of 2 MB: the limit then holds one copy and a
    // little more, never two.
    const CString note(std::string(DP_CORPUS_DIR) + "/" + kNotes[0]);
    WriteAccounts(2000000);
    int copies = 0;
    {
        Rdo root = AnnRoot(TARGET_KIND_MAILBOX);
        CString error;
        ASSERT_TRUE(reader.PrepareTargetFolder(CString(u"Fill") + FOLDER_PATH_SEPARATOR, CString(), error));
        while (copies < 10000 && reader.ImportMsgFile(note, CString(), error)) ++copies;
        // Besides avoiding a division by zero, this keeps the limit below two copies. If only one
        // had fitted, a note could be little over 1000000 bytes, and two might fit into 2000000 /
        // 1 + 1000.
        ASSERT_GT(copies, 1);
        reader.Release();
        mapi::testing::ResetTestingHooks();
    }
    // If 50 copies fitted, a note takes at most 40000 bytes and more than 2000000 / 51, about
    // 39215. The limit of 41000 then holds one copy, while two would need over 78430.
    WriteAccounts(2000000 / copies + 1000);
    Rdo root = AnnRoot(TARGET_KIND_MAILBOX);
    CString error;
    ASSERT_TRUE(reader.PrepareTargetFolder(CString(u"Fill") + FOLDER_PATH_SEPARATOR, CString(), error));
    Rdo items = RdoGetItems(reader.GetTargetContext().m_TargetFolder);
    // Added through the item calls and not with `ImportMsgFile`, because the hook needs the item
    // itself to delete it later.
    Rdo filler = RdoAddItem(items, MakeVariantText(u"IPM.NOTE"));
    RdoImportFile(filler, note, MakeVariantI4(9));
    // The save is what takes up the room, so it has to come before the run starts.
    RdoSave(filler);

    // The first try finds the store full; before the second the filler goes.
    const std::string source = Source("One", {kNotes[0]});
    std::vector<int> attempts;
    ST_EXPORT_RUN_HOOKS hooks;
    // Only one item is exported, so its tries follow one another and the vector needs no lock.
    hooks.onImportTry = [&](const CString&, int attempt) {
        attempts.push_back(attempt);
        // The hook runs before the try it announces, so the room is free by the time the second
        // import saves.
        if (attempt == 2) RdoDeleteItem(filler, MakeVariantI4(0));
    };
    ST_EXPORT_SNAPSHOT choices = Exchange(TARGET_KIND_MAILBOX);
    choices.folders->push_back(Folder(source, u"One"));
    ASSERT_TRUE(RunPicking(std::move(choices), nullptr, hooks));
    // A third entry would mean that the item was tried again after it had been saved.
    EXPECT_EQ(attempts, (std::vector<int>{1, 2}));
    EXPECT_EQ(report.nProcessedItems, 1);
    EXPECT_EQ(Failed(), 0);
    // Fill holds nothing once the filler is gone, so One must be the only folder with contents.
    EXPECT_EQ(ReadStore(root), (StoreContents{{"One", FilesIn(source)}}));
}

// Runs every way a logon or a choice can fail, then checks once at the end that Ann's stores are
// still empty.
TEST_F(MailboxExportTest, FailedLogonsAndACancelledPickerWriteNothing) {
    const CString stopped(u"Process stopped by the user.");
    struct Case {
        const char* name;
        ST_EXPORT_SNAPSHOT choices;
        // Null means that the run gets no picker at all, which must end like a cancelled one when
        // the target needs a choice.
        std::function<int(CTargetSession&, int, const CString&)> pick;
        CString text;  // the report's error text, or a part of it
        int reportType;
    };
    ST_EXPORT_SNAPSHOT noMailbox = Exchange(TARGET_KIND_MAILBOX);
    noMailbox.exchange.strMailbox.Empty();
    ST_EXPORT_SNAPSHOT noPassword = Exchange(TARGET_KIND_MAILBOX, true);
    // The second argument of `Exchange` asks for a hosted mailbox, the logon that is refused here
    // for lack of a password.
    noPassword.exchange.strPassword.Empty();
    ST_EXPORT_SNAPSHOT noUser = Office365(TARGET_KIND_OFFICE365_MAILBOX);
    noUser.office365.strUserName.Empty();
    ST_EXPORT_SNAPSHOT wrongServer = Exchange(TARGET_KIND_MAILBOX);
    wrongServer.exchange.strExchangeName = u"other.example.com";
    ST_EXPORT_SNAPSHOT noProfile = Profile(TARGET_KIND_MAILBOX, true);
    noProfile.profile.strProfileName = u"Nowhere";
    auto cancel = [](CTargetSession&, int, const CString&) { return IDCANCEL; };
    const Case cases[] = {
        {"empty mailbox name", noMailbox, nullptr, u"Can not login selected mailbox.", REPORT_TARGET_EXCHANGE},
        {"no password", noPassword, nullptr, u"Can not login selected Hosted mailbox.", REPORT_TARGET_EXCHANGE},
        {"empty user", noUser, nullptr, u"Can not login selected Office365 mailbox.", REPORT_TARGET_OFFICE365},
        {"wrong server", wrongServer, nullptr, u"is not on the server \"other.example.com\"", REPORT_TARGET_EXCHANGE},
        {"unknown profile", noProfile, nullptr, u"no MAPI profile named \"Nowhere\"", REPORT_TARGET_PROFILE},
        {"public folder picker cancelled", Exchange(TARGET_KIND_PUBLIC_FOLDERS), cancel, stopped,
         REPORT_TARGET_EXCHANGE},
        {"no picker", Office365(TARGET_KIND_OFFICE365_PUBLIC_FOLDERS), nullptr, stopped, REPORT_TARGET_OFFICE365},
        {"mailbox picker cancelled", Profile(TARGET_KIND_MAILBOX, false), cancel, stopped, REPORT_TARGET_PROFILE},
    };
    for (const Case& c : cases) {
        // A copy, because the folders are added to it and the run then takes it over, while the
        // table stays const.
        ST_EXPORT_SNAPSHOT choices = c.choices;
        AddFolders(choices);
        // The run itself returns true even when the logon fails; the failure is found only in the
        // report.
        ASSERT_TRUE(RunPicking(std::move(choices), c.pick)) << c.name;
        EXPECT_NE(report.strErrorText.Find(c.text), -1) << c.name << ": " << report.strErrorText.ToUtf8();
        EXPECT_EQ(report.nTargetType, c.reportType) << c.name;
        EXPECT_EQ(report.nFoundItems, 0) << c.name;
        // No folder entry at all: the run ended before it reached its first folder.
        EXPECT_TRUE(report.pFolderReports->empty()) << c.name;
        // Progress must be marked finished on these early exits too, or whoever watches it would
        // wait on.
        EXPECT_TRUE(progress->Read().bFinished) << c.name;
    }

    // A picker that closes with OK although its choice did not open: every folder fails, and
    // nothing goes into the logon's default store instead.
    ST_EXPORT_SNAPSHOT unapplied = Profile(TARGET_KIND_MAILBOX, false);
    AddFolders(unapplied);
    ASSERT_TRUE(RunPicking(std::move(unapplied), [](CTargetSession& s, int, const CString&) {
        // The failed result is ignored on purpose, so that OK is returned with no store opened.
        ChooseMailbox(s, u"Nobody");
        return IDOK;
    }));
    EXPECT_EQ(report.pFolderReports->size(), 2u);
    // One failure is counted per folder, not per item: the source files are never reached, so
    // found stays 0.
    EXPECT_EQ(Failed(), 2);
    EXPECT_EQ(report.nFoundItems, 0);

    for (int kind : {TARGET_KIND_MAILBOX, TARGET_KIND_ARCHIVE, TARGET_KIND_PUBLIC_FOLDERS}) {
        EXPECT_TRUE(ReadStore(AnnRoot(kind)).empty()) << kind;
        // Ends the reader's session before the next pass logs on to another kind of store.
        reader.Release();
    }
}

}  // namespace
