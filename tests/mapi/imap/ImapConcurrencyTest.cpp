// One IMAP session used from many threads at once, as the export's item threads use it: the
// session's lock serialises the calls on the one connection, every import lands once and the
// pre-scan table reads between the saves.
#include <set>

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
    EXPECT_EQ(ImportFromThreads(folder, kThreads, kItemsEach), 0);
    auto fetched = imaptest::ParseFetched(server.Peer("alice@test.local", "alice-pw", {"fetch", "Threads"}));
    std::set<std::string> stamps;
    for (auto& message : fetched) stamps.insert(message["STAMP"]);
    EXPECT_EQ(fetched.size(), size_t(kThreads * kItemsEach));
    EXPECT_EQ(stamps.size(), size_t(kThreads * kItemsEach));
}
