// One IMAP session used from many threads at once, as the export's item threads use it: the
// session's lock serialises the calls on the one connection, every import lands once and the
// pre-scan table reads between the saves.
#include <atomic>
#include <set>
#include <thread>

#include "AutomationTestSupport.h"
#include "DovecotServer.h"

using namespace autotest;

TEST(ImapConcurrencyTest, ThreadsImportIntoOneMailboxFolderThroughOneSession) {
    const int kThreads = 12, kItemsEach = 5;
    imaptest::DovecotServer server;
    SettingsFile settings(imaptest::AccountSection(server, "alice@test.local", "password_command = printf alice-pw\n"));
    COleDispatchDriver session = NewSession();
    Call(session, 5, DISPATCH_METHOD, {T(u"alice@test.local"), T(u"localhost")});
    COleDispatchDriver root = Object(Object(Object(session, 6, DISPATCH_PROPERTYGET), 4, DISPATCH_PROPERTYGET), 104,
                                     DISPATCH_PROPERTYGET);
    COleDispatchDriver folder = Object(Object(root, 18, DISPATCH_PROPERTYGET), 4, DISPATCH_METHOD, {T(u"Threads"), T(u"IPF.Note")});
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kItemsEach; ++i) {
                COleDispatchDriver items = Object(folder, 17, DISPATCH_PROPERTYGET);
                COleDispatchDriver item = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
                Result tag = Invoke(item, 2, DISPATCH_METHOD, {T(u"{00062008-0000-0000-C000-000000000046}"), T(u"DrevikID")});
                Result imported = Invoke(item, 71, DISPATCH_METHOD, {T(CorpusFile("hiraoka-msgreader/test1.msg")), I(9)});
                Invoke(item, 3, DISPATCH_PROPERTYPUT,
                       {I((tag.value.lVal & ~0xFFFF) | 0x1F), T("/t" + std::to_string(t) + "/" + std::to_string(i) + ".msg")});
                Result saved = Invoke(item, 6, DISPATCH_METHOD);
                if (tag.hr != S_OK || imported.hr != S_OK || saved.hr != S_OK) ++failures;
                COleDispatchDriver table = Object(items, 13, DISPATCH_PROPERTYGET);
                Invoke(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(0x1035001F)})});
                Result rows = Invoke(table, 8, DISPATCH_METHOD, {I(5285)});
                if (rows.hr != S_OK) ++failures;
                VariantClear(&rows.value);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    auto fetched = imaptest::ParseFetched(server.Peer("alice@test.local", "alice-pw", {"fetch", "Threads"}));
    std::set<std::string> stamps;
    for (auto& message : fetched) stamps.insert(message["STAMP"]);
    EXPECT_EQ(fetched.size(), size_t(kThreads * kItemsEach));
    EXPECT_EQ(stamps.size(), size_t(kThreads * kItemsEach));
}
