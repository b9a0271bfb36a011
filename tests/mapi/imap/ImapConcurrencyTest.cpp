// One IMAP session used from many threads at once, as the export's item threads use it: the
// session's lock serialises the calls on the main connection while saves wait on the account's
// other connections; every import lands once, and the pre-scan table reads between the saves and
// after them.
#include <atomic>
#include <set>
#include <thread>

#include "AutomationTestSupport.h"
#include "ConnectionPool.h"
#include "DovecotServer.h"
#include "MapiError.h"

using namespace autotest;

class ImapConcurrencyTest : public ::testing::Test {
protected:
    // A new folder of alice's mailbox, in a session logged on to it.
    COleDispatchDriver NewFolder(const char16_t* name) {
        session_ = NewSession();
        Call(session_, 5, DISPATCH_METHOD, {T(u"alice@test.local"), T(u"localhost")});
        COleDispatchDriver root = Object(Object(Object(session_, 6, DISPATCH_PROPERTYGET), 4, DISPATCH_PROPERTYGET), 104,
                                         DISPATCH_PROPERTYGET);
        return Object(Object(root, 18, DISPATCH_PROPERTYGET), 4, DISPATCH_METHOD, {T(name), T(u"IPF.Note")});
    }

    imaptest::DovecotServer server;
    SettingsFile settings{imaptest::AccountSection(server, "alice@test.local", "password_command = printf alice-pw\n")};
    COleDispatchDriver session_;
};

TEST_F(ImapConcurrencyTest, ThreadsImportIntoOneMailboxFolderThroughOneSession) {
    const int kThreads = 12, kItemsEach = 5;
    COleDispatchDriver folder = NewFolder(u"Threads");
    EXPECT_EQ(ImportFromThreads(folder, kThreads, kItemsEach), 0);
    auto fetched = imaptest::ParseFetched(server.Peer("alice@test.local", "alice-pw", {"fetch", "Threads"}));
    std::set<std::string> stamps;
    for (auto& message : fetched) stamps.insert(message["STAMP"]);
    EXPECT_EQ(fetched.size(), size_t(kThreads * kItemsEach));
    EXPECT_EQ(stamps.size(), size_t(kThreads * kItemsEach));
}

// Saves of many threads overlap on the account's other connections; each lands once. The folder
// is then large enough to be read in parts at once, and its table holds every stamp once.
TEST_F(ImapConcurrencyTest, ConcurrentSavesLandOnceAndALargeFolderIsReadInPartsWithEveryRow) {
    const int kThreads = 16, kItems = 2400;
    COleDispatchDriver folder = NewFolder(u"Many");
    COleDispatchDriver items = Object(folder, 17, DISPATCH_PROPERTYGET);
    COleDispatchDriver scratch = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
    int32_t stampTag = (Invoke(scratch, 2, DISPATCH_METHOD, {T(u"{00062008-0000-0000-C000-000000000046}"), T(u"DrevikID")})
                            .value.lVal & ~0xFFFF) | 0x1F;
    std::atomic<int> next{0}, failures{0};
    std::vector<std::thread> running;
    for (int t = 0; t < kThreads; ++t)
        running.emplace_back([&] {
            for (int i = next++; i < kItems; i = next++) {
                COleDispatchDriver item = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
                Result imported = Invoke(item, 71, DISPATCH_METHOD, {T(CorpusFile("hiraoka-msgreader/test1.msg")), I(9)});
                Result stamped = Invoke(item, 3, DISPATCH_PROPERTYPUT, {I(stampTag), T("/many/" + std::to_string(i) + ".msg")});
                Result saved = Invoke(item, 6, DISPATCH_METHOD);
                if (imported.hr != S_OK || stamped.hr != S_OK || saved.hr != S_OK) ++failures;
            }
        });
    for (auto& thread : running) thread.join();
    EXPECT_EQ(failures.load(), 0);

    COleDispatchDriver table = Object(items, 13, DISPATCH_PROPERTYGET);
    Call(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(stampTag)})});
    std::set<std::string> stamps;
    size_t rows = 0;
    for (;;) {
        Result batch = Invoke(table, 8, DISPATCH_METHOD, {I(1000)});
        ASSERT_EQ(batch.hr, S_OK);
        size_t got = batch.value.vt & VT_ARRAY && batch.value.parray ? batch.value.parray->variants.size() : 0;
        for (size_t r = 0; r < got; ++r) stamps.insert(CString(batch.value.parray->variants[r].parray->variants[0].bstrVal).ToUtf8());
        rows += got;
        VariantClear(&batch.value);
        if (got == 0) break;
    }
    EXPECT_EQ(rows, size_t(kItems));
    EXPECT_EQ(stamps.size(), size_t(kItems));
    EXPECT_TRUE(stamps.count("/many/0.msg") && stamps.count("/many/" + std::to_string(kItems - 1) + ".msg"));
}

// Messages of waiting threads go to the server together; a group refused for the quota is sent
// again message by message, so each save gets its own answer: those that fit are stored, each of
// the others reports the full store.
TEST_F(ImapConcurrencyTest, ConcurrentAppendsOverTheQuotaEachGetTheirOwnAnswer) {
    const int kThreads = 16, kEach = 2;
    mapi::imap::ConnectionSettings settings;
    settings.endpoint = {"localhost", server.Port(), server.CaFile(), 5000};
    settings.login = "bob@test.local";  // 64 KB of quota
    auto connection = std::make_shared<mapi::imap::ImapConnection>(settings, [] { return mapi::imap::Secret("bob-pw"); });
    std::shared_ptr<mapi::imap::ConnectionPool> pool = connection->Pool();
    mapi::imap::AppendRequest request;
    request.mailbox = "INBOX";
    request.bytes = "Subject: quota\r\n\r\n";
    for (int line = 0; line < 100; ++line) request.bytes += std::string(60, 'x') + "\r\n";
    std::atomic<int> stored{0}, full{0};
    std::vector<std::thread> running;
    for (int t = 0; t < kThreads; ++t)
        running.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    uint32_t uidValidity = 0;
                    pool->Append(request, uidValidity);
                    ++stored;
                } catch (const mapi::MapiError& e) {
                    if (e.hr() == mapi::MAPI_E_STORE_FULL && std::string(e.what()).find("OVERQUOTA") != std::string::npos) ++full;
                }
            }
        });
    for (auto& thread : running) thread.join();
    EXPECT_EQ(stored + full, kThreads * kEach);
    EXPECT_GT(stored.load(), 0);
    EXPECT_GT(full.load(), 0);
    EXPECT_EQ(server.Peer("bob@test.local", "bob-pw", {"count", "INBOX"}), std::vector<std::string>{std::to_string(stored.load())});
}
