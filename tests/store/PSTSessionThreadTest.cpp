#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FakeRdo.h"
#include "PSTSession.h"
#include "TempFolder.h"

namespace {
// The main window's session is used by the preview, the item progress worker and the export at
// once; the first of them binds the scratch items, and only one may.
TEST(PSTSessionThreads, ConcurrentReadsBindTheScratchItemsOnce) {
    TempFolder folder;
    fakerdo::Library library;
    CString message(folder.Path("a.msg"));
    library.AddMessage(message, fakerdo::Message{});
    CPSTSession session;
    CString error;
    ASSERT_TRUE(session.OpenTempPST(CString(folder.Path("t.pst")), error));

    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                COleDispatchDriver item;
                if (session.LoadMsgItem(message, item)) ++loaded;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(loaded.load(), 160);
    EXPECT_EQ(library.Count("Items("), 1);
}
}  // namespace
