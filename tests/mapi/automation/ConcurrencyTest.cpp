// One session used from several threads at once, as the export's item threads use it: the
// session's lock serialises the calls, so every import lands and nothing races.
#include <thread>

#include "AutomationTestSupport.h"

using namespace autotest;

namespace {
class ConcurrencyTest : public AutomationTest {};
}  // namespace

TEST_F(ConcurrencyTest, ThreadsImportIntoOneFolderThroughOneSession) {
    const int kThreads = 8, kItemsEach = 12;
    COleDispatchDriver session = LoggedOnSession();
    COleDispatchDriver folder = Inbox(session);
    EXPECT_EQ(ImportFromThreads(folder, kThreads, kItemsEach), 0);
    COleDispatchDriver items = Object(folder, 17, DISPATCH_PROPERTYGET);
    EXPECT_EQ(Int(items, 1), kThreads * kItemsEach);
}

TEST_F(ConcurrencyTest, ObjectsAreReleasedFromOtherThreadsThanTheOnesThatMadeThem) {
    COleDispatchDriver session = LoggedOnSession();
    std::vector<COleDispatchDriver> made;
    for (int i = 0; i < 20; ++i) made.push_back(Object(session, 6, DISPATCH_PROPERTYGET));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 20; i += 4) {
                Int(made[size_t(i)], 2);
                made[size_t(i)].ReleaseDispatch();
            }
        });
    for (auto& thread : threads) thread.join();
    Call(session, 18, DISPATCH_METHOD);
}
