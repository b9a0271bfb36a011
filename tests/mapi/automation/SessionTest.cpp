// Sessions: the settings file, creation, logons and their stores, options, and object lifetimes.
#include <fstream>
#include <functional>

#include "AutomationClasses.h"
#include "AutomationTestSupport.h"
#include "ComRuntime.h"
#include "MapiSettings.h"

using namespace autotest;

TEST(MapiSettingsTest, ParsesEverySectionAndKeepsDefaultsForWhatIsMissing) {
    mapi::MapiSettings s = mapi::ParseMapiSettings(
        "# comment\n"
        "[Library]\n"
        "Version = 10.0\n"
        "installed = no\n"
        "store_size_limit = 5000000\n"
        "[profile Outlook]\n"
        "store = data/Mail.pst\n"
        "store = memory:Scratch\n"
        "[profile Work]\n"
        "default = yes\n"
        "account = me@example.com\n"
        "[account me@example.com]\n"
        "user = me\n"
        "public = /srv/public.pst\n"
        "[unknown]\n"
        "store = ignored\n",
        "/home/u/.config");
    EXPECT_EQ(s.version, u"10.0");
    EXPECT_FALSE(s.installed);
    EXPECT_EQ(s.storeSizeLimit, 5000000u);
    ASSERT_EQ(s.profiles.size(), 2u);
    EXPECT_EQ(s.profiles[0].stores, (std::vector<std::string>{"/home/u/.config/data/Mail.pst", "memory:Scratch"}));
    EXPECT_EQ(s.DefaultProfile()->name, u"Work");
    EXPECT_EQ(s.FindProfile(u"outlook"), &s.profiles[0]);
    ASSERT_EQ(s.accounts.size(), 1u);
    EXPECT_EQ(s.FindAccount(u"ME"), &s.accounts[0]);
    EXPECT_EQ(s.accounts[0].publicFolders, "/srv/public.pst");
    EXPECT_EQ(s.FindAccount(u"you"), nullptr);

    mapi::MapiSettings defaults = mapi::ParseMapiSettings("[library]\nstore_size_limit = -4\ninstalled = maybe\n", "");
    EXPECT_EQ(defaults.version, u"16.0.0.0");
    EXPECT_TRUE(defaults.installed);
    EXPECT_EQ(defaults.storeSizeLimit, 0u);
    EXPECT_EQ(defaults.DefaultProfile(), nullptr);
}

TEST(MapiSettingsTest, MailAccountsNameTheirServerAndWhereTheirSecretComesFrom) {
    mapi::MapiSettings s = mapi::ParseMapiSettings(
        "[library]\noffice365_server = imaps://o365.test:993\nnetwork_timeout = 7\n"
        "[account ann@example.com]\nimap = imap://mail.example.com:143\nlogin = ann\nauth = XOAUTH2\n"
        "token_command = oama access ann@example.com\npassword_command = pass ann\nca_file = ca/test.pem\n"
        "archive = imap:Old Mail\npublic = none\n"
        "[account bob@example.com]\narchive = ann@example.com\nnetwork_timeout = 9\n",
        "/home/u/.config");
    EXPECT_EQ(s.office365Server, "imaps://o365.test:993");
    EXPECT_EQ(s.networkTimeoutMs, 7000);
    ASSERT_EQ(s.accounts.size(), 2u);
    const mapi::AccountSettings& ann = s.accounts[0];
    EXPECT_EQ(ann.imap, "imap://mail.example.com:143");
    EXPECT_EQ(ann.login, u"ann");
    EXPECT_TRUE(ann.xoauth2);
    EXPECT_EQ(ann.tokenCommand, "oama access ann@example.com");
    EXPECT_EQ(ann.passwordCommand, "pass ann");
    EXPECT_EQ(ann.caFile, "/home/u/.config/ca/test.pem");
    EXPECT_EQ(ann.archive, "imap:Old Mail");
    EXPECT_EQ(ann.publicFolders, "none");
    EXPECT_EQ(s.accounts[1].archive, "ann@example.com");
    EXPECT_FALSE(s.accounts[1].xoauth2);
}

TEST(MapiSettingsTest, MajorVersionIsTheNumberBeforeTheFirstDot) {
    const std::pair<const char16_t*, int> cases[] = {
        {u"16.0.0.0", 16}, {u"10.0", 10}, {u"6.3.0.1", 6}, {u".5", 0}, {u"16", 0}, {u"", 0}, {u" 11.x", 11}, {u"x.1", 0},
    };
    for (const auto& [text, major] : cases) EXPECT_EQ(mapi::MajorVersionOf(text), major) << CString(text).ToUtf8();
}

TEST(MapiSettingsTest, TheFileComesFromTheEnvironmentOrTheConfigFolder) {
    SettingsFile file("[library]\nversion = 12.1\n");
    EXPECT_EQ(mapi::LoadMapiSettings().version, u"12.1");
    unsetenv("DREVIK_MAPI_SETTINGS");
    EXPECT_NE(mapi::MapiSettingsPath().find("/drevik-mapi.ini"), std::string::npos);
    setenv("DREVIK_MAPI_SETTINGS", "/no/such/settings.ini", 1);
    EXPECT_EQ(mapi::LoadMapiSettings().version, u"16.0.0.0");
}

class SessionTest : public AutomationTest {};

TEST_F(SessionTest, ALibraryMarkedNotInstalledCannotBeCreated) {
    SettingsFile off("[library]\ninstalled = no\n");
    mapi::RegisterAutomationClasses();
    IDispatch* object = nullptr;
    EXPECT_EQ(CreateInstanceByProgId(CString(mapi::kSessionProgId), &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(SessionTest, TheVersionTextComesFromTheSettings) {
    EXPECT_EQ(Text(NewSession(), 0x6002001D), u"16.0.0.0");
    SettingsFile old("[library]\nversion = 10.0\n");
    EXPECT_EQ(Text(NewSession(), 0x6002001D), u"10.0");
}

TEST_F(SessionTest, ProfilesListTheSettingsProfiles) {
    SettingsFile two("[profile A]\n[profile B]\ndefault = yes\n");
    COleDispatchDriver profiles = Object(NewSession(), 0x60020018, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Int(profiles, 0x60020000), 2);
    EXPECT_EQ(Text(profiles, 0x60020002, {I(1)}, DISPATCH_METHOD), u"A");
    EXPECT_EQ(Text(profiles, 0x60020002, {I(2)}, DISPATCH_METHOD), u"B");
    EXPECT_EQ(Text(profiles, 0x60020004), u"B");
}

TEST_F(SessionTest, TheProfileListIsReadAfreshForEverySession) {
    SettingsFile none("[library]\n");
    COleDispatchDriver empty = Object(NewSession(), 0x60020018, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Int(empty, 0x60020000), 0);
    EXPECT_EQ(Text(empty, 0x60020004), u"");
    {
        std::ofstream(std::getenv("DREVIK_MAPI_SETTINGS")) << "[profile Only]\n";
        COleDispatchDriver one = Object(NewSession(), 0x60020018, DISPATCH_PROPERTYGET);
        EXPECT_EQ(Int(one, 0x60020000), 1);
        EXPECT_EQ(Text(one, 0x60020004), u"Only");  // the first one when none is marked
    }
    std::ofstream(std::getenv("DREVIK_MAPI_SETTINGS")) << "[profile Only]\n[profile Second]\ndefault = yes\n";
    COleDispatchDriver edited = Object(NewSession(), 0x60020018, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Int(edited, 0x60020000), 2);
    EXPECT_EQ(Text(edited, 0x60020002, {I(2)}, DISPATCH_METHOD), u"Second");
    EXPECT_EQ(Text(edited, 0x60020004), u"Second");
}

TEST_F(SessionTest, AProfileLogonBringsItsStoresAndLogoffClosesThem) {
    COleDispatchDriver session = NewSession();
    EXPECT_EQ(Invoke(session, 2, DISPATCH_PROPERTYGET).value.boolVal, VARIANT_FALSE);
    Call(session, 4, DISPATCH_METHOD, {T(u""), T(u""), I(1), I(1), I(0), I(1)});  // "" is the default profile
    EXPECT_EQ(Invoke(session, 2, DISPATCH_PROPERTYGET).value.boolVal, VARIANT_TRUE);
    COleDispatchDriver stores = Object(session, 6, DISPATCH_PROPERTYGET);
    struct Expected {
        const char16_t* name;
        int32_t kind;
    };
    const Expected expected[] = {{u"Mailbox - Me", 3}, {u"Online Archive - Mailbox - Me", 3},
                                 {u"Public Folders - me@example.com", 5}, {u"Test Store", 2}};
    ASSERT_EQ(Int(stores, 2), 4);
    for (int i = 0; i < 4; ++i) {
        COleDispatchDriver store = Object(stores, 3, DISPATCH_METHOD, {I(i + 1), I(272)});
        EXPECT_EQ(Text(store, 10), expected[i].name);
        EXPECT_EQ(Int(store, 101), expected[i].kind);
    }
    EXPECT_EQ(Text(Object(session, 13, DISPATCH_PROPERTYGET), 7), u"me@example.com");

    COleDispatchDriver store = Object(stores, 4, DISPATCH_PROPERTYGET);
    Call(session, 18, DISPATCH_METHOD);
    EXPECT_EQ(Invoke(session, 2, DISPATCH_PROPERTYGET).value.boolVal, VARIANT_FALSE);
    EXPECT_EQ(Int(stores, 2), 0);
    Result closed = Invoke(store, 104, DISPATCH_PROPERTYGET);
    EXPECT_EQ(closed.hr, DISP_E_EXCEPTION);
    EXPECT_NE(closed.description.find(u"logged off"), std::u16string::npos);
}

TEST_F(SessionTest, MailboxLogonsReachTheConfiguredAccount) {
    struct Logon {
        const char* what;
        std::function<void(const COleDispatchDriver&)> run;
    };
    const Logon logons[] = {
        {"exchange", [](const COleDispatchDriver& s) { Call(s, 5, DISPATCH_METHOD, {T(u"Mailbox - Me"), T(u"MAIL.example.com")}); }},
        {"hosted", [](const COleDispatchDriver& s) { Call(s, 0x6002003E, DISPATCH_METHOD, {T(u"me"), T(u"me"), T(u"pw")}); }},
        {"discovered",
         [](const COleDispatchDriver& s) {
             std::u16string connection = Text(s, 0x60020042, {T(u"me"), T(u"me"), T(u"pw")}, DISPATCH_METHOD);
             EXPECT_EQ(connection, u"me@example.com");
             Call(s, 0x60020043, DISPATCH_METHOD, {T(u"me"), MakeVariantText(CString(connection))});
             Call(s, 0x6002003E, DISPATCH_METHOD, {T(u"me"), T(u"me"), T(u"pw")});
         }},
    };
    for (const Logon& logon : logons) {
        SCOPED_TRACE(logon.what);
        COleDispatchDriver session = NewSession();
        logon.run(session);
        COleDispatchDriver stores = Object(session, 6, DISPATCH_PROPERTYGET);
        EXPECT_EQ(Text(Object(stores, 4, DISPATCH_PROPERTYGET), 10), u"Mailbox - Me");
        EXPECT_EQ(Int(Object(stores, 7, DISPATCH_METHOD), 101), 5);
        COleDispatchDriver user = Object(session, 13, DISPATCH_PROPERTYGET);
        EXPECT_EQ(Text(user, 7), u"me@example.com");
        COleDispatchDriver archive = Object(session, 0x6002003B, DISPATCH_METHOD, {T(u"me@example.com"), I(12), I(177)});
        EXPECT_EQ(Text(archive, 10), u"Online Archive - Mailbox - Me");
        COleDispatchDriver publicStore =
            Object(session, 0x6002002F, DISPATCH_METHOD, {MakeVariantDispatch(user.m_lpDispatch), I(14), I(177)});
        EXPECT_EQ(Int(publicStore, 101), 5);
    }
}

TEST_F(SessionTest, AnAccountWithoutALocalStoreCannotBeLoggedOnYet) {
    SettingsFile remote("[account far@example.com]\nserver = imap.example.com\n");
    COleDispatchDriver session = NewSession();
    Result r = Invoke(session, 0x6002003E, DISPATCH_METHOD, {T(u"far@example.com"), T(u"far@example.com"), T(u"pw")});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.description.find(u"server connections are not available yet"), std::u16string::npos);
    EXPECT_EQ(r.description.find(u"pw"), std::u16string::npos);  // the password never shows
    EXPECT_EQ(Invoke(session, 2, DISPATCH_PROPERTYGET).value.boolVal, VARIANT_FALSE);
}

TEST_F(SessionTest, OptionsAndTheParentWindowAreKept) {
    COleDispatchDriver session = NewSession();
    for (DISPID option : {0x60020030, 0x6002002D, 0x60020029, 0x60020044}) {
        EXPECT_EQ(Invoke(session, option, DISPATCH_PROPERTYGET).value.boolVal, VARIANT_FALSE);
        Call(session, option, DISPATCH_PROPERTYPUT, {B(true)});
        EXPECT_EQ(Invoke(session, option, DISPATCH_PROPERTYGET).value.boolVal, VARIANT_TRUE);
    }
    Call(session, 0x6002002B, DISPATCH_PROPERTYPUT, {I(4242)});
    EXPECT_EQ(Int(session, 0x6002002B), 4242);
}

TEST_F(SessionTest, ObjectsOutliveTheSessionThatGaveThemAndFreeEverythingAtTheEnd) {
    IDispatch* session = NewSession().DetachDispatch();
    COleDispatchDriver driver(session, false);
    Call(driver, 4, DISPATCH_METHOD, {T(u"Test")});
    Result stores = Invoke(session, 6, DISPATCH_PROPERTYGET);
    IDispatch* storesObject = stores.value.pdispVal;
    storesObject->AddRef();
    stores.value = VARIANT();
    EXPECT_EQ(session->Release(), 0u);
    Result store = Invoke(storesObject, 4, DISPATCH_PROPERTYGET);
    ASSERT_EQ(store.hr, S_OK);
    EXPECT_EQ(store.value.pdispVal->AddRef(), 2u);
    EXPECT_EQ(store.value.pdispVal->Release(), 1u);
    COleDispatchDriver storeObject(store.value.pdispVal);
    store.value.vt = VT_EMPTY;
    store.value.pdispVal = nullptr;
    EXPECT_EQ(Text(storeObject, 10), u"Mailbox - Me");
    EXPECT_EQ(storesObject->Release(), 0u);
    EXPECT_EQ(Text(storeObject, 10), u"Mailbox - Me");
}

TEST_F(SessionTest, MemoryStoresAreSharedBySessionsOfTheProcess) {
    {
        COleDispatchDriver session = LoggedOnSession();
        COleDispatchDriver item = Object(Object(Inbox(session), 17, DISPATCH_PROPERTYGET), 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
        Call(item, 6, DISPATCH_METHOD);
    }
    COleDispatchDriver session = LoggedOnSession();
    EXPECT_EQ(Int(Object(Inbox(session), 17, DISPATCH_PROPERTYGET), 1), 1);
}

TEST_F(SessionTest, APstOpenedTwiceInOneSessionIsOneStore) {
    ScratchFolder scratch;
    COleDispatchDriver session = NewSession();
    std::string path = scratch.File("one.pst");
    Call(session, 0x6002001F, DISPATCH_METHOD, {T(path), I(3), T(u"Ansi"), T(u""), I(0)});
    COleDispatchDriver again = Object(session, 0x6002001F, DISPATCH_METHOD, {T(path), I(1), T(u""), T(u""), I(0)});
    EXPECT_EQ(Int(Object(session, 6, DISPATCH_PROPERTYGET), 2), 1);
    EXPECT_EQ(Int(again, 101), 1);  // ANSI
    EXPECT_EQ(Text(again, 10), u"Ansi");
}
