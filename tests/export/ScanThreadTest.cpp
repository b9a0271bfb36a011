// The export walk as the export run drives it: on a worker thread, handing each item to a window
// of another thread that pumps messages, with pause, run and stop set from that other thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CurrentThread.h"
#include "FakeRdo.h"
#include "FolderScan.h"
#include "MessageWindow.h"
#include "PSTSession.h"
#include "ScanMessages.h"
#include "TempFolder.h"
#include "WindowMessages.h"

namespace {
constexpr UINT kWalkDone = WM_USER + 0x10;
constexpr UINT kWalkPaused = WM_USER + 0x20;

class ScanThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        CString error;
        ASSERT_TRUE(session.OpenTempPST(CString(folder.Path("t.pst")), error));
        std::filesystem::create_directory(folder.Path("in"));
        for (int i = 0; i < 6; ++i) {
            CString path(folder.Path("in/" + std::to_string(i) + ".msg"));
            std::ofstream(path.ToUtf8()) << "x";
            fakerdo::Message message;
            message.subject = u"item";
            library.AddMessage(path, message);
        }
    }

    // Runs the walk on a worker thread into a window of this thread. `onItem` runs on this
    // thread for the n-th item; `onPause` runs here when the walk reports its first pause sleep.
    void Walk(std::function<void(int)> onItem, std::function<void()> onPause) {
        HWND window = CreateMessageWindow([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_MSG_ITEM_READ && wParam == MSG_ITEM_FOR_EXPORT) {
                const auto* summary = reinterpret_cast<ST_MSG_ITEM_SUMMARY*>(lParam);
                if (summary->strSubject == u"item") ++received;
                onItem(received);
            }
            if (message == kWalkPaused) onPause();
            return 0;
        });
        std::atomic<bool> told{false};
        context.pfnSleep = [&](DWORD) {
            if (!told.exchange(true)) PostMessage(window, kWalkPaused, 0, 0);
            Sleep(1);
        };
        std::thread worker([&] {
            ReadFolderItemsForExport(CString(folder.Path("in")), window, &context);
            PostMessage(window, kWalkDone, 0, 0);
        });
        MSG msg;
        while (GetMessage(&msg, NULL_HWND, 0, 0) > 0 && msg.message != kWalkDone) DispatchMessage(&msg);
        worker.join();
        DestroyWindow(window);
    }

    TempFolder folder;
    fakerdo::Library library;
    CPSTSession session;
    ST_MSG_SCAN_CONTEXT context{&session};
    int received = 0;
};

TEST_F(ScanThreadTest, EveryItemReachesTheOtherThreadOnce) {
    Walk([](int) {}, [] {});
    EXPECT_EQ(received, 6);
    EXPECT_EQ(library.Count("DeleteItem"), 6);
}

TEST_F(ScanThreadTest, PauseThenRunFromTheOtherThreadLosesNothing) {
    Walk([this](int n) { if (n == 2) context.nRunState = SCAN_PAUSE; },
         [this] { context.nRunState = SCAN_RUN; });
    EXPECT_EQ(received, 6);
}

TEST_F(ScanThreadTest, StopDuringAPauseEndsTheWalk) {
    Walk([this](int n) { if (n == 2) context.nRunState = SCAN_PAUSE; },
         [this] { context.nRunState = SCAN_STOP; });
    EXPECT_EQ(received, 2);
    EXPECT_EQ(context.nRunState.load(), SCAN_STOP);
}
}  // namespace
