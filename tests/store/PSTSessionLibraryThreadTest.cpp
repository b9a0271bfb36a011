// The main window's session as the program uses it: previews on one thread while a folder scan
// reads messages on another, over the real automation library.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "AutomationClasses.h"
#include "PSTSession.h"
#include "RdoCalls.h"
#include "TempFolder.h"

namespace {
TEST(PSTSessionLibraryThreads, PreviewsAndScansShareTheScratchSession) {
    TempFolder folder;
    setenv("DREVIK_MAPI_SETTINGS", folder.Path("no-settings.ini").c_str(), 1);
    mapi::RegisterAutomationClasses();
    CPSTSession session;
    CString error;
    ASSERT_TRUE(session.OpenTempPST(CString(folder.Path("t.pst")), error)) << error.ToUtf8();
    const CString message(std::string(DP_CORPUS_DIR) + "/hiraoka-msgreader/sent2.msg");

    std::atomic<int> read{0}, previewed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                if (t % 2 == 0) {
                    COleDispatchDriver item;
                    if (session.LoadMsgItem(message, item) && RdoGetSubjectOrName(item) == u"Sending test") ++read;
                    RdoDeleteItem(item, MakeVariantI4(0));
                } else {
                    CString text;
                    CString html(folder.Path("p" + std::to_string(t) + ".html"));
                    if (session.ConvertMsgToHtml(message, html, text)) ++previewed;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(read.load(), 20);
    EXPECT_EQ(previewed.load(), 20);
    unsetenv("DREVIK_MAPI_SETTINGS");
}
}  // namespace
