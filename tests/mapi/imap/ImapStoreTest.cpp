// Stores of an IMAP account through the automation objects, read back with an independent
// client: the stores and their kinds, folders with non-ASCII names and names holding the
// delimiter, APPEND with flags, date and stamp, a full quota, a server that goes away or hangs,
// and the pre-scan's contents table.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "AutomationTestSupport.h"
#include "DovecotServer.h"
#include "ImapStore.h"
#include "ImportedMessage.h"

using namespace autotest;
using imaptest::AccountSection;
using imaptest::SharedServer;

namespace {
const char16_t kPsetidCommon[] = u"{00062008-0000-0000-C000-000000000046}";

std::string Utf8(const std::u16string& text) { return CString(text).ToUtf8(); }

std::string AliceSettings(const std::string& extra = "") {
    return AccountSection(SharedServer(), "alice@test.local", "password_command = printf alice-pw\n" + extra);
}

COleDispatchDriver LogOn(const char16_t* mailbox = u"alice@test.local") {
    COleDispatchDriver session = NewSession();
    Result r = Invoke(session, 5, DISPATCH_METHOD, {T(mailbox), T(u"localhost")});
    EXPECT_EQ(r.hr, S_OK) << Utf8(r.description);
    return session;
}

COleDispatchDriver DefaultStore(const COleDispatchDriver& session) {
    return Object(Object(session, 6, DISPATCH_PROPERTYGET), 4, DISPATCH_PROPERTYGET);
}

COleDispatchDriver AddFolder(const COleDispatchDriver& parent, const std::u16string& name) {
    COleDispatchDriver folder = Object(Object(parent, 18, DISPATCH_PROPERTYGET), 4, DISPATCH_METHOD, {T(name.c_str()), T(u"IPF.Note")});
    Call(folder, 6, DISPATCH_METHOD);
    return folder;
}

std::vector<std::u16string> SubFolderNames(const COleDispatchDriver& folder) {
    COleDispatchDriver folders = Object(folder, 18, DISPATCH_PROPERTYGET);
    std::vector<std::u16string> names;
    for (int32_t i = 1; i <= Int(folders, 1); ++i) names.push_back(Text(Object(folders, 9, DISPATCH_METHOD, {I(i)}), 0));
    return names;
}

int32_t StampTag(const COleDispatchDriver& item) {
    Result tag = Invoke(item, 2, DISPATCH_METHOD, {T(kPsetidCommon), T(u"DrevikID")});
    EXPECT_EQ(tag.hr, S_OK);
    return tag.value.lVal;
}

// The steps of an import into a mailbox folder (add, import, note flag, stamp, save); the first
// failing step's result.
Result ImportStamped(const COleDispatchDriver& folder, const std::string& path, const std::u16string& stamp) {
    Result items = Invoke(folder, 17, DISPATCH_PROPERTYGET);
    if (items.hr != S_OK) return items;
    Result added = Invoke(items.value.pdispVal, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
    VariantClear(&items.value);
    if (added.hr != S_OK) return added;
    COleDispatchDriver item(added.value.pdispVal);
    added.value.vt = VT_EMPTY;
    Call(item, 71, DISPATCH_METHOD, {T(path), I(9)});
    Call(item, 56, DISPATCH_PROPERTYPUT, {B(true)});
    Call(item, 3, DISPATCH_PROPERTYPUT, {I((StampTag(item) & ~0xFFFF) | 0x1F), T(stamp.c_str())});
    return Invoke(item, 6, DISPATCH_METHOD);
}

mapi::imap::ConnectionSettings BobConnection(const imaptest::DovecotServer& server) {
    mapi::imap::ConnectionSettings settings;
    settings.endpoint = {"localhost", server.Port(), server.CaFile(), 5000};
    settings.login = "bob@test.local";
    return settings;
}

class ImapStoreTest : public ::testing::Test {
protected:
    ImapStoreTest() : settings_(AliceSettings()) {}
    SettingsFile settings_;
};
}  // namespace

TEST_F(ImapStoreTest, TheAccountsStoresAreClassifiedAndOpenedByTheirNames) {
    SharedServer().Peer("bob@test.local", "bob-pw", {"share", "Team Reports", "alice@test.local"});
    COleDispatchDriver session = LogOn();
    COleDispatchDriver stores = Object(session, 6, DISPATCH_PROPERTYGET);
    std::vector<std::pair<std::u16string, int32_t>> found;
    for (int32_t i = 1; i <= Int(stores, 2); ++i) {
        COleDispatchDriver store = Object(stores, 3, DISPATCH_METHOD, {I(i), I(272)});
        found.emplace_back(Text(store, 10), Int(store, 101));
    }
    const std::vector<std::pair<std::u16string, int32_t>> expected = {
        {u"alice@test.local", 3}, {u"Online Archive - alice@test.local", 3}, {u"Public Folders - alice@test.local", 5},
        {u"bob@test.local", 4}};
    EXPECT_EQ(found, expected);

    COleDispatchDriver mailbox = DefaultStore(session);
    COleDispatchDriver root = Object(mailbox, 104, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Text(root, 0), u"alice@test.local");
    COleDispatchDriver inbox = Object(mailbox, 105, DISPATCH_METHOD, {I(6)});
    EXPECT_EQ(Text(inbox, 0), u"Inbox");
    EXPECT_EQ(Text(Object(Object(inbox, 11, DISPATCH_PROPERTYGET), 14, DISPATCH_PROPERTYGET), 10), u"alice@test.local");
    EXPECT_EQ(Text(Object(mailbox, 105, DISPATCH_METHOD, {I(5)}), 0), u"Sent");
    EXPECT_EQ(Invoke(mailbox, 105, DISPATCH_METHOD, {I(4)}).hr, DISP_E_EXCEPTION);
    std::vector<std::u16string> top = SubFolderNames(root);
    EXPECT_NE(std::find(top.begin(), top.end(), u"Inbox"), top.end());
    EXPECT_EQ(std::find(top.begin(), top.end(), u"Public"), top.end());

    COleDispatchDriver user = Object(session, 13, DISPATCH_PROPERTYGET);
    COleDispatchDriver archive = Object(session, 0x6002003B, DISPATCH_METHOD, {T(Utf8(Text(user, 7))), I(12), I(177)});
    EXPECT_EQ(Text(archive, 10), u"Online Archive - alice@test.local");
    EXPECT_EQ(Text(Object(archive, 104, DISPATCH_PROPERTYGET), 0), u"Online Archive - alice@test.local");
    VARIANT entry;
    entry.vt = VT_DISPATCH;
    entry.pdispVal = user.m_lpDispatch;
    user.m_lpDispatch->AddRef();
    COleDispatchDriver publicStore = Object(session, 0x6002002F, DISPATCH_METHOD, {entry, I(14), I(177)});
    EXPECT_EQ(Int(publicStore, 101), 5);
    EXPECT_EQ(Text(Object(stores, 7, DISPATCH_METHOD), 10), u"Public Folders - alice@test.local");

    COleDispatchDriver bob = Object(stores, 0x6002000F, DISPATCH_METHOD, {T(u"bob@test.local"), I(12), I(177)});
    EXPECT_EQ(Int(bob, 101), 4);
    EXPECT_EQ(SubFolderNames(Object(bob, 104, DISPATCH_PROPERTYGET)), std::vector<std::u16string>{u"Team Reports"});
}

TEST_F(ImapStoreTest, FoldersWithNonAsciiNamesAndTheDelimiterAreCreatedOnceAsOneLevel) {
    COleDispatchDriver session = LogOn();
    COleDispatchDriver root = Object(DefaultStore(session), 104, DISPATCH_PROPERTYGET);
    COleDispatchDriver projects = AddFolder(root, u"Projekte \u00dcbersicht");
    AddFolder(projects, u"2024/Q1");
    AddFolder(projects, u"\u65e5\u672c\u8a9e");
    std::vector<std::u16string> levels = SubFolderNames(projects);
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(levels, (std::vector<std::u16string>{u"2024\u2215Q1", u"\u65e5\u672c\u8a9e"}));

    std::vector<std::string> listed = SharedServer().Peer("alice@test.local", "alice-pw", {"list"});
    for (const char* name : {"Projekte &ANw-bersicht", "Projekte &ANw-bersicht/2024&IhU-Q1", "Projekte &ANw-bersicht/&ZeVnLIqe-"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;

    // The server already has it ([ALREADYEXISTS]): the existing folder is returned.
    SharedServer().Peer("alice@test.local", "alice-pw", {"create", "Made Elsewhere"});
    auto connection = std::make_shared<mapi::imap::ImapConnection>(
        mapi::imap::ConnectionSettings{{"localhost", SharedServer().Port(), SharedServer().CaFile(), 5000}, false,
                                       "alice@test.local", mapi::imap::AuthKind::Password},
        [] { return mapi::imap::Secret("alice-pw"); });
    mapi::imap::ImapStore store({connection, "", true, '/', u"Alice", "test", true, {"Public/", "Other Users/"}});
    mapi::PropertyBag props;
    props.Set(mapi::PID_DISPLAY_NAME, mapi::PropValue::Unicode(u"Made Elsewhere"));
    mapi::NodeId first = store.CreateFolder(store.IpmSubtree(), props);
    EXPECT_EQ(store.CreateFolder(store.IpmSubtree(), props), first);
    EXPECT_FALSE(connection->Create("Made Elsewhere"));
}

TEST_F(ImapStoreTest, FolderEntryIdsOpenTheFolderInALaterSessionUntilItIsRenamed) {
    std::string hex;
    {
        COleDispatchDriver session = LogOn();
        COleDispatchDriver root = Object(DefaultStore(session), 104, DISPATCH_PROPERTYGET);
        AddFolder(root, u"Kept by entry ID");
        COleDispatchDriver table = Object(Object(root, 18, DISPATCH_PROPERTYGET), 13, DISPATCH_PROPERTYGET);
        Call(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(0x0FFF0102), I(0x3001001F)})});
        Call(table, 4, DISPATCH_METHOD);
        Result rows = Invoke(table, 8, DISPATCH_METHOD, {I(100)});
        ASSERT_EQ(rows.hr, S_OK);
        for (const VARIANT& row : rows.value.parray->variants) {
            const auto& values = row.parray->variants;
            if (CString(values[1].bstrVal).ToUtf8() != "Kept by entry ID") continue;
            for (uint8_t b : values[0].parray->bytes) {
                char two[3];
                std::snprintf(two, sizeof two, "%02x", b);
                hex += two;
            }
        }
        VariantClear(&rows.value);
    }
    ASSERT_FALSE(hex.empty());
    COleDispatchDriver store = DefaultStore(LogOn());
    EXPECT_EQ(Text(Object(store, 8, DISPATCH_METHOD, {T(hex), I(16)}), 0), u"Kept by entry ID");
    SharedServer().Peer("alice@test.local", "alice-pw", {"rename", "Kept by entry ID", "Renamed meanwhile"});
    Result gone = Invoke(DefaultStore(LogOn()), 8, DISPATCH_METHOD, {T(hex), I(528)});
    EXPECT_EQ(gone.hr, DISP_E_EXCEPTION);
    EXPECT_NE(Utf8(gone.description).find("MAPI_E_NOT_FOUND"), std::string::npos) << Utf8(gone.description);
}

TEST_F(ImapStoreTest, AnImportIsOneAppendWithFlagsDateStampAndTheEmlWritersBytes) {
    COleDispatchDriver session = LogOn();
    COleDispatchDriver folder = AddFolder(Object(DefaultStore(session), 104, DISPATCH_PROPERTYGET), u"Imported r\u00e9sum\u00e9");
    std::string path = CorpusFile("hiraoka-msgreader/test.msg");
    std::u16string stamp = Utf16(path);
    Result saved = ImportStamped(folder, path, stamp);
    ASSERT_EQ(saved.hr, S_OK) << Utf8(saved.description);
    EXPECT_EQ(Int(Object(folder, 17, DISPATCH_PROPERTYGET), 1), 1);

    auto fetched = imaptest::ParseFetched(SharedServer().Peer("alice@test.local", "alice-pw", {"fetch", "Imported r&AOk-sum&AOk-"}));
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_NE(fetched[0]["FLAGS"].find("\\Seen"), std::string::npos);
    EXPECT_EQ(fetched[0]["FLAGS"].find("\\Draft"), std::string::npos);
    EXPECT_EQ(fetched[0]["STAMP"], path);

    std::string body = imaptest::Base64Decode(fetched[0]["BODY"]);
    EXPECT_EQ(imaptest::WithoutBoundaries(body), imaptest::ImportedForm(path, stamp));
    EXPECT_EQ(std::stoll(fetched[0]["DATE"]), imaptest::ImportedDate(path));
}

TEST_F(ImapStoreTest, AFullQuotaGivesStoreFullAndLeavesNothingHalfWritten) {
    auto& server = SharedServer();
    auto connection = std::make_shared<mapi::imap::ImapConnection>(BobConnection(server), [] { return mapi::imap::Secret("bob-pw"); });
    mapi::imap::ImapStore store({connection, "", true, '/', u"Bob", "bob", true, {}});
    mapi::Message message;
    message.props.Set(mapi::PID_SUBJECT, mapi::PropValue::Unicode(u"big"));
    message.props.Set(mapi::PID_BODY, mapi::PropValue::Unicode(std::u16string(20000, u'x')));
    mapi::NodeId inbox = *store.DefaultFolder(mapi::DEFAULT_FOLDER_INBOX);
    size_t stored = 0;
    std::string failure;
    for (int i = 0; i < 10 && failure.empty(); ++i) {
        try {
            store.CreateMessage(inbox, message);
            ++stored;
        } catch (const mapi::MapiError& e) {
            EXPECT_EQ(e.hr(), mapi::MAPI_E_STORE_FULL);
            failure = e.what();
        }
    }
    EXPECT_NE(failure.find("0x8004060C"), std::string::npos) << failure;
    EXPECT_NE(failure.find("localhost:" + std::to_string(server.Port())), std::string::npos) << failure;
    EXPECT_NE(failure.find("OVERQUOTA"), std::string::npos) << failure;
    EXPECT_GT(stored, 0u);
    EXPECT_EQ(server.Peer("bob@test.local", "bob-pw", {"count", "INBOX"}), std::vector<std::string>{std::to_string(stored)});
    EXPECT_EQ(store.Messages(inbox).size(), stored);
}

TEST_F(ImapStoreTest, AServerThatStopsOrHangsGivesANetworkErrorWithinTheTimeOut) {
    imaptest::DovecotServer own;
    SettingsFile settings("[library]\nnetwork_timeout = 2\n" +
                          AccountSection(own, "alice@test.local", "password_command = printf alice-pw\n"));
    COleDispatchDriver session = LogOn();
    COleDispatchDriver folder = AddFolder(Object(DefaultStore(session), 104, DISPATCH_PROPERTYGET), u"Before the stop");
    own.Stop();
    auto started = std::chrono::steady_clock::now();
    Result r = ImportStamped(folder, CorpusFile("hiraoka-msgreader/test.msg"), u"/x.msg");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    size_t network = Utf8(r.description).find("E_NETWORK_ERROR");  // where the pre-scan looks for it
    EXPECT_TRUE(network != std::string::npos && network >= 3) << Utf8(r.description);

    // A peer that takes the connection and never answers.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    SettingsFile silent("[library]\nnetwork_timeout = 1\n[account alice@test.local]\nimap = imaps://localhost:" +
                        std::to_string(ntohs(address.sin_port)) + "\npassword_command = printf alice-pw\n");
    started = std::chrono::steady_clock::now();
    Result hung = Invoke(NewSession(), 5, DISPATCH_METHOD, {T(u"alice@test.local"), T(u"localhost")});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_NE(Utf8(hung.description).find("MAPI_E_NETWORK_ERROR"), std::string::npos) << Utf8(hung.description);
    close(listener);
}

TEST_F(ImapStoreTest, ThePreScanReadsStampsMessageIdsAndDatesInBatches) {
    SharedServer().Peer("alice@test.local", "alice-pw", {"create", "Stamped"});
    SharedServer().Peer("alice@test.local", "alice-pw", {"append", "Stamped", "40", "/home/ann/r\xc3\xa9sum\xc3\xa9"});
    COleDispatchDriver session = LogOn();
    COleDispatchDriver root = Object(DefaultStore(session), 104, DISPATCH_PROPERTYGET);
    COleDispatchDriver folder = Object(Object(root, 18, DISPATCH_PROPERTYGET), 9, DISPATCH_METHOD, {I(1)});
    for (int32_t i = 1; Text(folder, 0) != u"Stamped"; ++i)
        folder = Object(Object(root, 18, DISPATCH_PROPERTYGET), 9, DISPATCH_METHOD, {I(i)});
    COleDispatchDriver items = Object(folder, 17, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Int(items, 1), 40);
    COleDispatchDriver scratch = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
    int32_t tag = (StampTag(scratch) & ~0xFFFF) | 0x1F;
    Call(scratch, 55, DISPATCH_METHOD, {I(0)});

    COleDispatchDriver table = Object(items, 13, DISPATCH_PROPERTYGET);
    Call(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(0x1035001F), I(tag), I(0x00390040)})});
    EXPECT_EQ(Int(table, 2), 40);
    Call(table, 4, DISPATCH_METHOD);
    Result batch = Invoke(table, 8, DISPATCH_METHOD, {I(25)});
    ASSERT_EQ(batch.hr, S_OK);
    ASSERT_EQ(batch.value.parray->variants.size(), 25u);
    const auto& first = batch.value.parray->variants[0].parray->variants;
    EXPECT_EQ(CString(first[0].bstrVal).ToUtf8(), "<peer-0@test.local>");
    EXPECT_EQ(CString(first[1].bstrVal).ToUtf8(), "/home/ann/r\xc3\xa9sum\xc3\xa9/0.msg");
    EXPECT_EQ(first[2].vt, VT_DATE);
    Result rest = Invoke(table, 8, DISPATCH_METHOD, {I(25)});
    EXPECT_EQ(rest.value.parray->variants.size(), 15u);
    VariantClear(&batch.value);
    VariantClear(&rest.value);
}
