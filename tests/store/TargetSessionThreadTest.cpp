// Item threads importing through one target session while the worker prepares the next folder:
// every item lands in one of the two folders and nothing races (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "AutomationClasses.h"
#include "ComRuntime.h"
#include "RdoCalls.h"
#include "TargetSession.h"
#include "TempFolder.h"
#include "TestingHooks.h"

namespace {
int32_t ItemCount(const Rdo& parent, const CString& name) {
    Rdo folders = RdoGetFolders(parent);
    for (int32_t i = 1; i <= RdoGetFolderCount(folders); ++i) {
        Rdo folder = RdoGetFolderAt(folders, MakeVariantI4(i));
        if (RdoGetSubjectOrName(folder) == name) return RdoGetItemCount(RdoGetItems(folder));
    }
    return 0;
}

TEST(TargetSessionThreadTest, ImportsFromManyThreadsMeetAFolderChange) {
    CoInitialize();
    TempFolder temp;
    std::string settings = temp.Path("drevik-mapi.ini");
    std::ofstream(settings) << "[account ann@example.com]\nstore = memory:threads\n";
    setenv("DREVIK_MAPI_SETTINGS", settings.c_str(), 1);
    mapi::RegisterAutomationClasses();
    const CString message(std::string(DP_CORPUS_DIR) + "/apache-poi/quick.msg");
    {
        CTargetSession session;
        CString error;
        ASSERT_TRUE(session.LogonExchangeMailbox(u"srv", u"ann@example.com", error, 0)) << error.ToUtf8();
        ASSERT_TRUE(session.PrepareTargetFolder(CString(u"First") + FOLDER_PATH_SEPARATOR, CString(), error));

        constexpr int kThreads = 8, kItemsEach = 5;
        std::atomic<int> imported{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kItemsEach; ++i) {
                    CString itemError;
                    CString stamp(u"C:\\in\\" + CString(std::to_string(t * kItemsEach + i)) + u".msg");
                    if (session.ImportMsgFile(message, stamp, itemError)) ++imported;
                    if (t == 0 && i == 0) {
                        CString prepareError;
                        session.PrepareTargetFolder(CString(u"Second") + FOLDER_PATH_SEPARATOR, CString(),
                                                    prepareError);
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(imported.load(), kThreads * kItemsEach);
        const Rdo& root = session.GetExportRoot();
        EXPECT_EQ(ItemCount(root, u"First") + ItemCount(root, u"Second"), kThreads * kItemsEach);
    }
    mapi::testing::ResetTestingHooks();
    CoUninitialize();
}
}  // namespace
