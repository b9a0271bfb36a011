// One session used from several threads at once, as the export's item threads use it: the
// session's lock serialises the calls, so every import lands and nothing races.
#include <atomic>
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
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kItemsEach; ++i) {
                COleDispatchDriver items = Object(folder, 17, DISPATCH_PROPERTYGET);
                COleDispatchDriver item = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
                Result tag = Invoke(item, 2, DISPATCH_METHOD, {T(u"{00062008-0000-0000-C000-000000000046}"), T(u"DrevikID")});
                Result imported = Invoke(item, 71, DISPATCH_METHOD, {T(CorpusFile("hiraoka-msgreader/test1.msg")), I(9)});
                Invoke(item, 3, DISPATCH_PROPERTYPUT, {I(tag.value.lVal | 0x1F), T("thread " + std::to_string(t))});
                Result saved = Invoke(item, 6, DISPATCH_METHOD);
                if (tag.hr != S_OK || imported.hr != S_OK || saved.hr != S_OK) ++failures;
                COleDispatchDriver table = Object(items, 13, DISPATCH_PROPERTYGET);
                Invoke(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(tag.value.lVal)})});
                if (Invoke(table, 8, DISPATCH_METHOD, {I(5285)}).hr != S_OK) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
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
