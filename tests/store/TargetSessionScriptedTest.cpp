// The target session on the scripted library: the calls each logon makes and in which order,
// and the failures and store shapes the real library cannot be made to show on demand.
#include <gtest/gtest.h>

#include <functional>

#include "FakeRdo.h"
#include "RdoCalls.h"
#include "TargetSession.h"

inline void PrintTo(const CString& text, std::ostream* out) { *out << '"' << text.ToUtf8() << '"'; }

namespace {
const CString kArchiveMessage(
    u"Unable to access Archive Mailbox. \n\rPlease Contact support@drevik.example for accessing Archive Mailbox");

// The session-level calls of the log: options, parent window, logons and discovery.
std::vector<std::string> SessionCalls(const fakerdo::Library& library) {
    std::vector<std::string> calls;
    for (const std::string& entry : library.Log()) {
        for (const char* prefix : {"CreateSession", "SetParentWindow", "SetFlag", "Logon", "Discover"}) {
            if (entry.starts_with(prefix)) {
                calls.push_back(entry);
                break;
            }
        }
    }
    return calls;
}

CString NameOf(const Rdo& object, bool store) {
    if (object.IsEmpty()) return CString();
    return store ? RdoGetStoreName(object) : RdoGetSubjectOrName(object);
}

struct CallOrderCase {
    const char* name;
    std::function<BOOL(CTargetSession&, CString&)> logon;
    const char16_t* connection;
    std::vector<std::string> calls;
};

void PrintTo(const CallOrderCase& c, std::ostream* out) { *out << c.name; }

class TargetSessionCallOrderTest : public ::testing::TestWithParam<CallOrderCase> {};

TEST_P(TargetSessionCallOrderTest, EachLogonSetsItsOwnOptionsAroundItsCalls) {
    fakerdo::Library library;
    library.connection = GetParam().connection;
    CTargetSession session;
    CString error;
    EXPECT_TRUE(GetParam().logon(session, error)) << error.ToUtf8();
    EXPECT_EQ(SessionCalls(library), GetParam().calls);
}

const std::vector<std::string> kAfterLogon = {"SetFlag2D(false)", "SetFlag29(false)", "SetParentWindow(7)"};

std::vector<std::string> Calls(std::vector<std::string> calls) {
    calls.insert(calls.begin(), {"CreateSession()", "SetParentWindow(7)"});
    calls.insert(calls.end(), kAfterLogon.begin(), kAfterLogon.end());
    return calls;
}

INSTANTIATE_TEST_SUITE_P(
    Logons, TargetSessionCallOrderTest,
    ::testing::Values(
        CallOrderCase{"Exchange",
                      [](CTargetSession& s, CString& e) { return s.LogonExchangeMailbox(u"srv", u"ann", e, 7); }, u"",
                      Calls({"LogonExchangeMailbox(ann,srv)"})},
        CallOrderCase{"HostedWithoutConnection",
                      [](CTargetSession& s, CString& e) { return s.LogonHostedMailbox(u"x", u"a@b", u"pw", e, 7); },
                      u"",
                      Calls({"SetFlag44(false)", "SetFlag30(true)", "SetFlag44(true)", "DiscoverConnection(a@b,a@b,pw)",
                             "LogonHostedMailbox(a@b,a@b,pw)"})},
        CallOrderCase{"HostedWithConnection",
                      [](CTargetSession& s, CString& e) { return s.LogonHostedMailbox(u"x", u"a@b", u"pw", e, 7); },
                      u"imaps://mail.b:993",
                      Calls({"SetFlag44(false)", "SetFlag30(true)", "SetFlag44(true)", "DiscoverConnection(a@b,a@b,pw)",
                             "LogonWithConnection(a@b,imaps://mail.b:993)", "LogonHostedMailbox(a@b,a@b,pw)"})},
        CallOrderCase{"Office365",
                      [](CTargetSession& s, CString& e) { return s.LogonOffice365Mailbox(u"ann", u"pw", e, 7); },
                      u"c", Calls({"SetFlag44(false)", "SetFlag44(true)", "DiscoverConnection(ann,ann,pw)",
                                   "LogonWithConnection(ann,c)", "LogonHostedMailbox(ann,ann,pw)"})},
        CallOrderCase{"Profile", [](CTargetSession& s, CString& e) { return s.LogonProfile(u"", e, 7); }, u"",
                      Calls({"SetFlag30(true)", "LogonProfile(,,1,1,7,1)"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TargetSessionScriptedTest, OnlyTheDecisiveLogonCallCountsAndThePasswordIsNeverShown) {
    fakerdo::Library library;
    library.connection = u"c";
    library.failuresEchoArguments = true;
    library.Fail("DiscoverConnection");
    CTargetSession session;
    CString error;
    // A failed discovery leaves its text, but the logon holds.
    ASSERT_TRUE(session.LogonHostedMailbox(u"x", u"a@b", u"pw-Secret", error, 0));
    EXPECT_EQ(error, CString(u"DiscoverConnection failed: a@b,a@b,********"));
    EXPECT_EQ(session.GetLogonAddress(), CString(u"a@b"));

    library.Fail("LogonHostedMailbox");
    int storeNameReads = library.Count("StoreName");
    error.Empty();
    EXPECT_FALSE(session.LogonOffice365Mailbox(u"ann", u"pw-Secret", error, 0));
    EXPECT_EQ(error, CString(u"LogonHostedMailbox failed: ann,ann,********"));
    EXPECT_TRUE(session.GetLogonAddress().IsEmpty());
    EXPECT_EQ(library.Count("StoreName"), storeNameReads);  // nothing bound after the failed logon
}

TEST(TargetSessionScriptedTest, StoresWithoutATopFolderGiveTheParentOfTheDefaultFolderOrTheRoot) {
    struct Case {
        const char* name;
        int kind;
        bool hasDefaultFolder;
        const char16_t* root;
        const char16_t* error;  // after the logon; the mailbox store empties the IPM root's failure
    };
    const Case cases[] = {
        {"mailbox", TARGET_KIND_MAILBOX, true, u"Top", u""},
        {"mailbox without default folder", TARGET_KIND_MAILBOX, false, u"Root", u"DefaultFolder failed"},
        {"archive", TARGET_KIND_ARCHIVE, true, u"Top", u"IpmRootFolder failed"},
        {"public folders", TARGET_KIND_PUBLIC_FOLDERS, true, u"Root", u"IpmRootFolder failed"},
    };
    for (const Case& c : cases) {
        fakerdo::Library library;
        library.Fail("IpmRootFolder");
        if (!c.hasDefaultFolder) library.Fail("DefaultFolder");
        CTargetSession session;
        session.m_nTargetKind = c.kind;
        CString error;
        ASSERT_TRUE(session.LogonExchangeMailbox(u"srv", u"ann", error, 0)) << c.name;
        EXPECT_EQ(NameOf(session.GetExportRoot(), false), CString(c.root)) << c.name;
        EXPECT_EQ(error, CString(c.error)) << c.name;
    }
}

TEST(TargetSessionScriptedTest, AnArchiveRootInAnotherStoreIsDropped) {
    fakerdo::Library library;
    library.archiveStore.holder = u"Elsewhere";
    CTargetSession session;
    session.m_nTargetKind = TARGET_KIND_OFFICE365_ARCHIVE;
    CString error;
    EXPECT_FALSE(session.LogonOffice365Mailbox(u"ann", u"pw", error, 0));
    EXPECT_TRUE(session.GetExportRoot().IsEmpty());
    EXPECT_EQ(NameOf(session.GetArchiveStore(), true), CString(u"Online Archive - Fake"));
}

TEST(TargetSessionScriptedTest, ArchiveStoresAreKnownByName) {
    struct Case {
        const char16_t* name;
        bool archive;
    };
    const Case cases[] = {
        {u"Online Archive - Ann", true},       // " ARCHIVE " as a word
        {u"Archive Mailbox", true},            // "MAILBOX" after the start
        {u"Mailbox Archive", false},           // "MAILBOX" at the start, the word at the end
        {u"Mailbox - Archive of Ann", true},   // the word stands between blanks
        {u"Archives Folder", true},            // part of a longer word, with "FOLDER"
        {u"My Archives", false},
        {u"mailbox - ann", false},
    };
    for (const Case& c : cases) {
        fakerdo::Library library;
        library.stores = {fakerdo::Store(u"Mailbox - Ann", 3), fakerdo::Store(c.name, 3),
                          fakerdo::Store(u"Second Archive Mailbox", 3)};
        library.Fail("OpenArchiveStore");
        CTargetSession session;
        session.m_nTargetKind = TARGET_KIND_ARCHIVE;
        CString error;
        session.LogonExchangeMailbox(u"srv", u"ann", error, 0);
        // The first store that qualifies wins; the third one always would.
        EXPECT_EQ(NameOf(session.GetArchiveStore(), true), CString(c.archive ? c.name : u"Second Archive Mailbox"))
            << CString(c.name).ToUtf8();
    }
}

TEST(TargetSessionScriptedTest, ArchiveOpensTryTwelveThenNineAndDropNamelessStores) {
    {
        fakerdo::Library library;
        library.Fail("OpenArchiveStore(user@fake.example,12,177)");
        CTargetSession session;
        session.m_nTargetKind = TARGET_KIND_ARCHIVE;
        CString error;
        ASSERT_TRUE(session.LogonExchangeMailbox(u"srv", u"ann", error, 0));
        EXPECT_EQ(library.Count("OpenArchiveStore(user@fake.example,9,177)"), 1);
        EXPECT_EQ(error, CString(u"OpenArchiveStore failed"));
    }
    // Without a name neither attempt counts, and no store of the session is an archive: the
    // archive message, after any text the logon had already.
    fakerdo::Library library;
    library.archiveStore.name = u"";
    CTargetSession session;
    session.m_nTargetKind = TARGET_KIND_ARCHIVE;
    CString error;
    EXPECT_FALSE(session.LogonExchangeMailbox(u"srv", u"ann", error, 0));
    EXPECT_EQ(library.Count("OpenArchiveStore"), 2);
    EXPECT_EQ(error, kArchiveMessage);
    error = u"earlier";
    EXPECT_FALSE(session.LogonExchangeMailbox(u"srv", u"ann", error, 0));
    EXPECT_EQ(error, u"earlier\n\r" + kArchiveMessage);
}

TEST(TargetSessionScriptedTest, ArchiveAddressFallsBackToTheLogonAddress) {
    fakerdo::Library library;
    library.userAddress = u"";
    CTargetSession session;
    session.m_nTargetKind = TARGET_KIND_ARCHIVE;
    CString error(u"kept");
    // No address at all: FALSE without a text of its own.
    EXPECT_FALSE(session.LogonExchangeMailbox(u"srv", u"ann", error, 0));
    EXPECT_EQ(error, CString(u"kept"));
    EXPECT_TRUE(session.LogonHostedMailbox(u"x", u"a@b", u"pw", error, 0));
    EXPECT_TRUE(library.Logged("OpenArchiveStore(a@b,12,177)"));
}

TEST(TargetSessionScriptedTest, PublicFoldersComeFromTheStoresThenTheUserThenTheCollection) {
    {
        fakerdo::Library library;
        library.stores = {fakerdo::Store(u"Mailbox", 3), fakerdo::Store(u"Whatever", 5), fakerdo::Store(u"Public", 5)};
        CTargetSession session;
        session.m_nTargetKind = TARGET_KIND_PUBLIC_FOLDERS;
        CString error;
        ASSERT_TRUE(session.LogonExchangeMailbox(u"srv", u"ann", error, 0));
        EXPECT_EQ(NameOf(session.GetPublicStore(), true), CString(u"Whatever"));  // kind 5, whatever its name
        EXPECT_EQ(library.Count("OpenUserPublicStore"), 0);
    }
    fakerdo::Library library;
    library.Fail("OpenUserPublicStore");
    CTargetSession session;
    session.m_nTargetKind = TARGET_KIND_OFFICE365_PUBLIC_FOLDERS;
    CString error;
    ASSERT_TRUE(session.LogonOffice365Mailbox(u"ann", u"pw", error, 0));
    EXPECT_EQ(library.Count("PublicFolderStore()"), 1);
    EXPECT_EQ(NameOf(session.GetPublicStore(), true), CString(u"Public Folders - Fake"));
    library.Fail("PublicFolderStore");
    error.Empty();
    EXPECT_FALSE(session.LogonOffice365Mailbox(u"ann", u"pw", error, 0));
    EXPECT_EQ(error, CString(u"PublicFolderStore failed"));
}

TEST(TargetSessionScriptedTest, ChosenMailboxMustHoldItsRootUnderTheChosenName) {
    fakerdo::Library library;
    library.stores = {fakerdo::Store(u"Fake Store", 3), fakerdo::Store(u"Shared Box", 4)};
    library.stores[1].holder = u"Other";
    CTargetSession session;
    CString error;
    ASSERT_TRUE(session.LogonExchangeMailbox(u"srv", u"ann", error, 0));
    CStringList names;
    EXPECT_TRUE(session.GetMailboxStoreNames(error, names));
    EXPECT_EQ(names, (CStringList{u"Fake Store", u"Shared Box"}));

    // Every attempt finds the store, but its folders lie elsewhere.
    EXPECT_FALSE(session.OpenSelectedMailbox(error, u"Shared Box"));
    EXPECT_EQ(error, CString(u"Can not find the Mailbox for \"Shared Box\""));
    EXPECT_TRUE(session.GetMailboxStore().IsEmpty());
    EXPECT_TRUE(library.Logged("OpenMailboxStore(Shared Box,12,177)"));

    // An earlier failure's text is not replaced by the not-found message.
    library.Fail("StoreItem");
    error.Empty();
    EXPECT_FALSE(session.OpenSelectedMailbox(error, u"Shared Box"));
    EXPECT_EQ(error, CString(u"StoreItem failed"));

    // " archive " in the name opens the mailbox archive in the last attempt.
    EXPECT_TRUE(session.OpenSelectedMailbox(error, u"Ann Archive Box"));
    EXPECT_TRUE(library.Logged("OpenMailboxArchive(Ann Archive Box,12,177)"));
    EXPECT_EQ(library.Count("OpenMailboxStore(Ann"), 0);
    EXPECT_EQ(NameOf(session.GetMailboxStore(), true), CString(u"Ann Archive Box"));
}

TEST(TargetSessionScriptedTest, FolderFailuresNameTheWholePath) {
    fakerdo::Library library;
    library.Fail("AddFolder");
    CTargetSession session;
    CString error;
    ASSERT_TRUE(session.LogonExchangeMailbox(u"srv", u"ann", error, 0));
    CString path = CString(u"A") + FOLDER_PATH_SEPARATOR + u"B" + FOLDER_PATH_SEPARATOR;
    EXPECT_FALSE(session.PrepareTargetFolder(path, path, error));
    EXPECT_EQ(error, CString(u"Error found to access \"A\\B\" Folder. Error: AddFolder failed"));
}

TEST(TargetSessionScriptedTest, ProfileListSkipsUnreadableNamesAndKeepsTheDefault) {
    fakerdo::Library library;
    library.profiles = {u"A", u"", u"C", u"D"};
    library.defaultProfile = u"Elsewhere";
    library.Fail("ProfileNameAt(3)");
    CTargetSession session;
    CStringList names;
    CString defaultName, error;
    EXPECT_TRUE(session.GetProfileNames(names, defaultName, error));
    EXPECT_EQ(names, (CStringList{u"A", u"D"}));
    EXPECT_EQ(defaultName, CString(u"Elsewhere"));  // reported even when it is not listed
    EXPECT_EQ(library.Count("LogonProfile"), 0);
    EXPECT_EQ(library.Count("Logoff"), 0);

    for (const char* failing : {"DefaultProfileName", "Profiles"}) {
        library.Fail(failing);
        defaultName = u"kept";
        names.clear();
        EXPECT_TRUE(session.GetProfileNames(names, defaultName, error)) << failing;
        EXPECT_EQ(defaultName, CString(u"kept")) << failing;
    }
    EXPECT_TRUE(names.empty());
}
}  // namespace
