// The target session against the real automation library: accounts whose mailbox, archive and
// public folders are local stores of the settings file, and profiles of that file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "AutomationClasses.h"
#include "ComRuntime.h"
#include "FileHelpers.h"
#include "RdoCalls.h"
#include "TargetSession.h"
#include "TempFolder.h"
#include "TestingHooks.h"

inline void PrintTo(const CString& text, std::ostream* out) { *out << '"' << text.ToUtf8() << '"'; }

namespace {
const char kAccounts[] = R"(
[account ann@example.com]
name = Mailbox - Ann Example
user = ann
server = mail.example.com
store = memory:ann
archive = memory:ann-archive
public = memory:public

[account bob@example.com]
name = Mailbox - Bob Example
store = memory:bob

[account team@example.com]
name = Team Archive Box
store = memory:team
archive = memory:team-archive
)";

const char16_t kAnn[] = u"Mailbox - Ann Example";
const char16_t kAnnArchive[] = u"Online Archive - Mailbox - Ann Example";
const char16_t kPublic[] = u"Public Folders - ann@example.com";

CString Path(std::initializer_list<const char16_t*> levels) {
    CString path;
    for (const char16_t* level : levels) path += CString(level) + FOLDER_PATH_SEPARATOR;
    return path;
}

CString CorpusFile(const char* relative) { return CString(std::string(DP_CORPUS_DIR) + "/" + relative); }

// The names of the folders directly below `folder`.
CStringList SubFolderNames(const Rdo& folder) {
    CStringList names;
    Rdo folders = RdoGetFolders(folder);
    for (int32_t i = 1; i <= RdoGetFolderCount(folders); ++i)
        names.push_back(RdoGetSubjectOrName(RdoGetFolderAt(folders, MakeVariantI4(i))));
    return names;
}

// The folder of that name directly below `folder`; empty when there is none.
Rdo SubFolder(const Rdo& folder, const CString& name) {
    Rdo folders = RdoGetFolders(folder);
    for (int32_t i = 1; i <= RdoGetFolderCount(folders); ++i) {
        Rdo child = RdoGetFolderAt(folders, MakeVariantI4(i));
        if (RdoGetSubjectOrName(child) == name) return child;
    }
    return Rdo();
}

class TargetSessionLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize();
        settings = temp.Path("drevik-mapi.ini");
        setenv("DREVIK_MAPI_SETTINGS", settings.c_str(), 1);
        WriteSettings("");
        mapi::RegisterAutomationClasses();
    }

    void TearDown() override {
        mapi::testing::ResetTestingHooks();
        CoUninitialize();
    }

    // The accounts above and then `more`.
    void WriteSettings(const std::string& more) { std::ofstream(settings) << kAccounts << more; }

    static CString StoreName(const Rdo& store) { return store.IsEmpty() ? CString() : RdoGetStoreName(store); }
    static CString RootHolder(CTargetSession& session) {
        return RdoGetStoreName(RdoGetFolderStore(session.GetExportRoot()));
    }

    TempFolder temp;
    std::string settings;
};

// Which logon a case makes.
enum class Logon { Exchange, Hosted, Office365, Profile };

struct LogonCase {
    const char* name;
    Logon logon;
    int kind;
    const char16_t* store;  // the store the export root lies in
};

void PrintTo(const LogonCase& c, std::ostream* out) { *out << c.name; }

class TargetSessionLogonTest : public TargetSessionLibraryTest, public ::testing::WithParamInterface<LogonCase> {};

BOOL LogOn(CTargetSession& session, Logon logon, CString& error) {
    switch (logon) {
    case Logon::Exchange: return session.LogonExchangeMailbox(u"mail.example.com", u"ann@example.com", error, 0);
    case Logon::Hosted: return session.LogonHostedMailbox(u"exchange", u"ann@example.com", u"s3cret", error, 0);
    case Logon::Office365: return session.LogonOffice365Mailbox(u"ann", u"s3cret", error, 0);
    case Logon::Profile: return session.LogonProfile(u"Work", error, 0);
    }
    return FALSE;
}

TEST_P(TargetSessionLogonTest, BindsTheStoreOfTheKindAndItsTopFolder) {
    WriteSettings("[profile Work]\naccount = ann@example.com\nstore = work.pst\n");
    CTargetSession session;
    session.m_nTargetKind = GetParam().kind;
    CString error;
    ASSERT_TRUE(LogOn(session, GetParam().logon, error)) << error.ToUtf8();
    EXPECT_EQ(session.GetStoreName(), CString(kAnn));  // the default store, whatever the kind
    EXPECT_EQ(RootHolder(session), CString(GetParam().store));
    // The memory stores name their top folder as the store.
    EXPECT_EQ(RdoGetSubjectOrName(session.GetExportRoot()), CString(GetParam().store));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TargetSessionLogonTest,
    ::testing::Values(LogonCase{"ExchangeMailbox", Logon::Exchange, 1, kAnn},
                      LogonCase{"ExchangePublicFolders", Logon::Exchange, 2, kPublic},
                      LogonCase{"ExchangeArchive", Logon::Exchange, 3, kAnnArchive},
                      LogonCase{"HostedMailbox", Logon::Hosted, 1, kAnn},
                      LogonCase{"HostedArchive", Logon::Hosted, 3, kAnnArchive},
                      LogonCase{"Office365Mailbox", Logon::Office365, 4, kAnn},
                      LogonCase{"Office365PublicFolders", Logon::Office365, 5, kPublic},
                      LogonCase{"Office365Archive", Logon::Office365, 6, kAnnArchive},
                      LogonCase{"ProfileDefaultStore", Logon::Profile, 1, kAnn},
                      LogonCase{"ProfilePublicFolders", Logon::Profile, 2, kPublic},
                      LogonCase{"ProfileArchive", Logon::Profile, 3, kAnnArchive},
                      LogonCase{"UnknownKindAsMailbox", Logon::Exchange, 9, kAnn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TargetSessionLibraryTest, LogonFailuresGiveTheLibrarysTextAndNoRoot) {
    struct Case {
        const char* name;
        int kind;
        std::function<BOOL(CTargetSession&, CString&)> logon;
        const char* expected;  // part of the error text
    };
    const Case cases[] = {
        {"wrong server", 1,
         [](CTargetSession& s, CString& e) { return s.LogonExchangeMailbox(u"other.example.com", u"ann", e, 0); },
         "is not on the server \"other.example.com\""},
        {"unknown mailbox", 1,
         [](CTargetSession& s, CString& e) { return s.LogonExchangeMailbox(u"mail.example.com", u"nobody", e, 0); },
         "no mail account named \"nobody\""},
        {"unknown hosted address", 1,
         [](CTargetSession& s, CString& e) { return s.LogonHostedMailbox(u"x", u"nobody@example.com", u"pw", e, 0); },
         "no mail account named \"nobody@example.com\""},
        {"unknown profile", 1, [](CTargetSession& s, CString& e) { return s.LogonProfile(u"Nowhere", e, 0); },
         "no MAPI profile named \"Nowhere\""},
        {"no archive", 3,
         [](CTargetSession& s, CString& e) { return s.LogonExchangeMailbox(u"srv", u"bob@example.com", e, 0); },
         "has no archive mailbox\n\rUnable to access Archive Mailbox. \n\rPlease Contact support@drevik.example for "
         "accessing Archive Mailbox"},
        {"no public folders", 2,
         [](CTargetSession& s, CString& e) { return s.LogonExchangeMailbox(u"srv", u"bob@example.com", e, 0); },
         "reaches no public folders"},
    };
    for (const Case& c : cases) {
        CTargetSession session;
        session.m_nTargetKind = c.kind;
        CString error;
        EXPECT_FALSE(c.logon(session, error)) << c.name;
        EXPECT_NE(error.ToUtf8().find(c.expected), std::string::npos) << c.name << ": " << error.ToUtf8();
        EXPECT_TRUE(session.GetExportRoot().IsEmpty()) << c.name;
        EXPECT_TRUE(session.GetLogonAddress().IsEmpty()) << c.name;
    }
}

TEST_F(TargetSessionLibraryTest, EmptyRequiredTextsFailAtOnceAndCreateNothing) {
    CTargetSession session;
    CString error(u"before");
    EXPECT_FALSE(session.LogonExchangeMailbox(u"", u"ann", error, 0));
    EXPECT_FALSE(session.LogonExchangeMailbox(u"mail.example.com", u"", error, 0));
    EXPECT_FALSE(session.LogonHostedMailbox(u"", u"ann@example.com", u"pw", error, 0));
    EXPECT_FALSE(session.LogonHostedMailbox(u"x", u"ann@example.com", u"", error, 0));
    EXPECT_FALSE(session.LogonOffice365Mailbox(u"ann", u"", error, 0));
    EXPECT_FALSE(session.LogonOffice365Mailbox(u"", u"pw", error, 0));
    EXPECT_EQ(error, CString(u"before"));
    EXPECT_FALSE(session.HasSession());
}

TEST_F(TargetSessionLibraryTest, AMissingLibraryGivesTheAdviceText) {
    std::ofstream(settings) << "[library]\ninstalled = no\n";
    CTargetSession session;
    CString error;
    EXPECT_FALSE(session.LogonProfile(u"", error, 0));
    EXPECT_NE(error.Find(CString(u".\n\r\n\rSeems like Outlook is not installed")), -1) << error.ToUtf8();
    CStringList names{u"kept"};
    CString defaultName(u"kept");
    error.Empty();
    EXPECT_FALSE(session.GetProfileNames(names, defaultName, error));
    EXPECT_EQ(names, CStringList{u"kept"});
    EXPECT_EQ(defaultName, CString(u"kept"));
    EXPECT_NE(error.Find(CString(u"Seems like Outlook is not installed")), -1);
}

TEST_F(TargetSessionLibraryTest, AProfileWhoseUserHasNoAccountFindsTheArchiveByItsName) {
    // The current user's address names no account, so the archive cannot be opened for it; the
    // walk over the profile's stores finds the archive by its display name.
    WriteSettings("[profile Work]\naddress = someone@else.example\naccount = ann@example.com\n");
    CTargetSession session;
    session.m_nTargetKind = TARGET_KIND_ARCHIVE;
    CString error;
    ASSERT_TRUE(session.LogonProfile(u"Work", error, 0)) << error.ToUtf8();
    EXPECT_EQ(StoreName(session.GetArchiveStore()), CString(kAnnArchive));
    EXPECT_EQ(RootHolder(session), CString(kAnnArchive));
}

TEST_F(TargetSessionLibraryTest, MailboxPickerListsAndOpensOwnAndSharedMailboxes) {
    CTargetSession session;
    CString error;
    ASSERT_TRUE(session.LogonExchangeMailbox(u"mail.example.com", u"ann", error, 0)) << error.ToUtf8();
    CStringList names;
    ASSERT_TRUE(session.GetMailboxStoreNames(error, names));
    EXPECT_EQ(names, (CStringList{kAnn, kAnnArchive}));  // the public folders are not a mailbox

    // The case of the chosen name does not matter.
    EXPECT_TRUE(session.OpenSelectedMailbox(error, u"online archive - MAILBOX - ann example"));
    EXPECT_EQ(RootHolder(session), CString(kAnnArchive));

    // Another user's mailbox: not among the session's stores until opened as a shared mailbox.
    EXPECT_TRUE(session.OpenSelectedMailbox(error, u"Mailbox - Bob Example")) << error.ToUtf8();
    EXPECT_EQ(RdoGetStoreKind(session.GetMailboxStore()), 4);
    EXPECT_EQ(RootHolder(session), CString(u"Mailbox - Bob Example"));
    names.clear();
    session.GetMailboxStoreNames(error, names);
    EXPECT_EQ(names, (CStringList{kAnn, kAnnArchive, u"Mailbox - Bob Example"}));

    // Items exported now land in Bob's mailbox, as another session of Bob's sees.
    ASSERT_TRUE(session.PrepareTargetFolder(Path({u"From Ann"}), Path({u"IPF.Note"}), error)) << error.ToUtf8();
    ASSERT_TRUE(session.ImportMsgFile(CorpusFile("apache-poi/quick.msg"), u"C:\\in\\quick.msg", error))
        << error.ToUtf8();
    CTargetSession bob;
    ASSERT_TRUE(bob.LogonExchangeMailbox(u"srv", u"bob@example.com", error, 0)) << error.ToUtf8();
    Rdo folder = SubFolder(bob.GetExportRoot(), u"From Ann");
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(RdoGetItemCount(RdoGetItems(folder)), 1);

    // A name that no store or account has: FALSE, the export root gone.
    error.Empty();
    EXPECT_FALSE(session.OpenSelectedMailbox(error, u"Nobody"));
    EXPECT_TRUE(session.GetExportRoot().IsEmpty());
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_FALSE(session.PrepareTargetFolder(Path({u"x"}), Path({u"IPF.Note"}), error));
}

TEST_F(TargetSessionLibraryTest, AChosenArchiveNameOpensThatMailboxsArchiveWhichMustCarryTheName) {
    // " archive " in the chosen name opens the archive of the account of that name; its store
    // bears another name, so the choice is refused with the not-found message only when no
    // earlier failure gave a text.
    CTargetSession session;
    CString error;
    ASSERT_TRUE(session.LogonExchangeMailbox(u"mail.example.com", u"ann", error, 0));
    EXPECT_FALSE(session.OpenSelectedMailbox(error, u"Team Archive Box"));
    EXPECT_TRUE(session.GetMailboxStore().IsEmpty());
    EXPECT_NE(error.Find(CString(u"no store named \"Team Archive Box\"")), -1) << error.ToUtf8();
}

TEST_F(TargetSessionLibraryTest, PublicFolderPickerMovesTheRootOneLevelDown) {
    CTargetSession session;
    session.m_nTargetKind = TARGET_KIND_PUBLIC_FOLDERS;
    CString error;
    ASSERT_TRUE(session.LogonExchangeMailbox(u"mail.example.com", u"ann", error, 0)) << error.ToUtf8();
    CStringList names;
    ASSERT_TRUE(session.GetPublicFolderNames(error, names));
    EXPECT_EQ(names, (CStringList{u"Deleted Items", u"Inbox", u"Outbox", u"Sent Items"}));
    EXPECT_FALSE(session.SelectPublicFolder(error, u"inbox"));  // exact comparison
    EXPECT_EQ(RdoGetSubjectOrName(session.GetExportRoot()), CString(kPublic));
    ASSERT_TRUE(session.SelectPublicFolder(error, u"Inbox"));
    EXPECT_EQ(RdoGetSubjectOrName(session.GetExportRoot()), CString(u"Inbox"));
    ASSERT_TRUE(session.PrepareTargetFolder(Path({u"Shared", u"Notes"}), Path({u"IPF.Note", u"IPF.Note"}), error))
        << error.ToUtf8();
    EXPECT_EQ(SubFolderNames(SubFolder(session.GetExportRoot(), u"Shared")), CStringList{u"Notes"});
}

TEST_F(TargetSessionLibraryTest, PreparedFoldersTakeImportsAndTheStoreNamePathIsTheRoot) {
    CTargetSession session;
    CString error;
    ASSERT_TRUE(session.LogonExchangeMailbox(u"mail.example.com", u"ann", error, 0));
    const CString stamp(u"C:\\in\\quick.msg");

    // The default store's name alone names the export root itself.
    ASSERT_TRUE(session.PrepareTargetFolder(CString(kAnn) + FOLDER_PATH_SEPARATOR, Path({u"IPF.Note"}), error));
    ASSERT_TRUE(session.ImportMsgFile(CorpusFile("apache-poi/quick.msg"), stamp, error)) << error.ToUtf8();
    EXPECT_EQ(RdoGetItemCount(RdoGetItems(session.GetExportRoot())), 1);

    // Any other path opens or creates its levels below the root; existing levels are reused.
    ASSERT_TRUE(session.PrepareTargetFolder(Path({u"Inbox", u"Ünïcode"}), Path({u"IPF.Note", u"IPF.Note"}), error));
    ASSERT_TRUE(session.ImportMsgFile(CorpusFile("apache-poi/quick.msg"), stamp, error)) << error.ToUtf8();
    Rdo inbox = SubFolder(session.GetExportRoot(), u"Inbox");
    EXPECT_EQ(SubFolderNames(inbox), CStringList{u"Ünïcode"});
    EXPECT_EQ(RdoGetItemCount(RdoGetItems(SubFolder(inbox, u"Ünïcode"))), 1);
    EXPECT_EQ(SubFolderNames(session.GetExportRoot()).size(), 4u);  // no second Inbox

    // A path without a level name gives no folder and the session's own text.
    error.Empty();
    EXPECT_FALSE(session.PrepareTargetFolder(CString(FOLDER_PATH_SEPARATOR), CString(), error));
    EXPECT_EQ(error, CString(u"Folder was rename or deleted"));
    CString untouched(u"kept");
    EXPECT_FALSE(session.PrepareTargetFolder(CString(), CString(), untouched));
    EXPECT_EQ(untouched, CString(u"kept"));
}

TEST_F(TargetSessionLibraryTest, ReleaseKeepsKindAndAddressAndASecondLogonStartsAfresh) {
    CTargetSession session;
    session.m_nTargetKind = TARGET_KIND_OFFICE365_MAILBOX;
    CString error;
    ASSERT_TRUE(session.LogonOffice365Mailbox(u"ann", u"s3cret", error, 0));
    EXPECT_EQ(session.GetLogonAddress(), CString(u"ann"));
    ASSERT_TRUE(session.LogonExchangeMailbox(u"srv", u"bob@example.com", error, 0));
    EXPECT_EQ(session.GetStoreName(), CString(u"Mailbox - Bob Example"));
    EXPECT_EQ(RootHolder(session), CString(u"Mailbox - Bob Example"));
    session.Release();
    EXPECT_FALSE(session.HasSession());
    EXPECT_TRUE(session.GetMailboxStore().IsEmpty());
    EXPECT_TRUE(session.GetExportRoot().IsEmpty());
    EXPECT_TRUE(session.GetStoreName().IsEmpty());
    EXPECT_EQ(session.m_nTargetKind, TARGET_KIND_OFFICE365_MAILBOX);
    EXPECT_EQ(session.GetLogonAddress(), CString(u"ann"));
}

TEST_F(TargetSessionLibraryTest, ProfileListFollowsTheSettingsFile) {
    struct Case {
        const char* name;
        std::string profiles;
        CStringList expected;
        CString defaultName;
    };
    const Case cases[] = {
        {"none", "", {}, u""},
        {"one", "[profile Outlook]\nstore = a.pst\n", {u"Outlook"}, u"Outlook"},
        {"default marked", "[profile Home]\n[profile Work]\ndefault = yes\n[profile Travel]\n",
         {u"Home", u"Work", u"Travel"}, u"Work"},
        {"edited", "[profile Work]\n[profile Spare]\n", {u"Work", u"Spare"}, u"Work"},
    };
    for (const Case& c : cases) {
        // Each call makes its own session, which reads the file as it is now.
        WriteSettings(c.profiles);
        CTargetSession session;
        CStringList names;
        CString defaultName(u"before"), error;
        EXPECT_TRUE(session.GetProfileNames(names, defaultName, error)) << c.name;
        EXPECT_EQ(names, c.expected) << c.name;
        EXPECT_EQ(defaultName, c.defaultName) << c.name;
        EXPECT_FALSE(session.HasSession()) << c.name;
    }
    CTargetSession session;
    CStringList names;
    CString defaultName, error;
    session.GetProfileNames(names, defaultName, error);
    session.GetProfileNames(names, defaultName, error);
    EXPECT_EQ(names, (CStringList{u"Work", u"Spare", u"Work", u"Spare"}));  // appended, not replaced
}
}  // namespace
