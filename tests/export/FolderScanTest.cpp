#include "FolderScan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "FakeRdo.h"
#include "MemoryGrid.h"
#include "MessageWindow.h"
#include "PSTSession.h"
#include "ScanMessages.h"
#include "TempFolder.h"

namespace {
// Walks over a folder of fake messages whose subjects are their file names. The receiving window
// lives on this thread, so each hand-off is a direct call; pauses take no time.
class FolderScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        CString error;
        ASSERT_TRUE(session.OpenTempPST(CString(folder.Path("t.pst")), error));
        std::filesystem::create_directory(folder.Path("in"));
        context.pfnSleep = [this](DWORD ms) {
            sleeps.push_back(ms);
            if (onSleep) onSleep(int(sleeps.size()));
        };
        window = CreateMessageWindow([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_MSG_ITEM_READ && wParam == MSG_ITEM_FOR_EXPORT) {
                received.push_back(reinterpret_cast<ST_MSG_ITEM_SUMMARY*>(lParam)->strSubject.ToUtf8());
                if (onItem) onItem(int(received.size()));
            }
            return 0;
        });
    }
    void TearDown() override { DestroyWindow(window); }

    void AddMessageFile(const std::string& relative) {
        CString path(folder.Path(relative));
        std::ofstream(path.ToUtf8()) << "x";
        fakerdo::Message message;
        message.subject = CString(std::filesystem::path(relative).filename().string());
        library.AddMessage(path, message);
    }
    CString In() const { return CString(folder.Path("in")); }
    void Export() { ReadFolderItemsForExport(In(), window, &context); }

    TempFolder folder;
    fakerdo::Library library;
    CPSTSession session;
    ST_MSG_SCAN_CONTEXT context{&session};
    HWND window = NULL_HWND;
    std::vector<std::string> received;
    std::vector<DWORD> sleeps;
    std::function<void(int)> onItem;   // after the n-th item was received
    std::function<void(int)> onSleep;  // after the n-th pause sleep
};

TEST_F(FolderScanTest, ExportWalkSendsThePlainMessageFilesOfTheFolderOnly) {
    for (const char* name : {"in/a.msg", "in/b.MSG", "in/c.txt", "in/.hidden.msg"}) AddMessageFile(name);
    std::filesystem::create_directory(folder.Path("in/d.msg"));
    AddMessageFile("in/d.msg/e.msg");
    Export();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{".hidden.msg", "a.msg", "b.MSG"}));
    EXPECT_EQ(context.hExportWnd, NULL_HWND);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(FolderScanTest, PipesAndDevicesAreNoMessageFiles) {
    AddMessageFile("in/a.msg");
    ASSERT_EQ(mkfifo(folder.Path("in/pipe.msg").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.Path("in/zero.msg"));
    Export();
    EXPECT_EQ(received, (std::vector<std::string>{"a.msg"}));
    EXPECT_EQ(library.Count("AddItem"), 1);
    std::filesystem::remove(folder.Path("in/a.msg"));
    EXPECT_FALSE(FolderHasMsgFile(&context, In()));
}

TEST_F(FolderScanTest, GridWalkAddsARowPerMessageAndClearsItsFields) {
    for (const char* name : {"in/a.msg", "in/b.msg"}) AddMessageFile(name);
    CMemoryGrid grid(11);
    ReadFolderItemsToGrid(In(), &grid, window, &context);
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_TRUE(received.empty());  // the progress window gets (0, 0) only
    EXPECT_EQ(context.pItemGrid, nullptr);
    EXPECT_EQ(context.hProgressWnd, NULL_HWND);
}

TEST_F(FolderScanTest, WalksWithoutTargetOrFolderDoNothing) {
    AddMessageFile("in/a.msg");
    ReadFolderItemsForExport(u"", window, &context);
    ReadFolderItemsForExport(In(), NULL_HWND, &context);
    ReadFolderItemsToGrid(In(), nullptr, window, &context);
    ReadFolderItemsForExport(CString(folder.Path("missing")), window, &context);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(library.Count("AddItem"), 0);
}

TEST_F(FolderScanTest, FolderHasMsgFileLooksAtPlainFilesDirectlyInTheFolder) {
    EXPECT_FALSE(FolderHasMsgFile(&context, In()));
    std::filesystem::create_directory(folder.Path("in/sub.msg"));
    AddMessageFile("in/sub.msg/a.msg");
    AddMessageFile("in/note.txt");
    EXPECT_FALSE(FolderHasMsgFile(&context, In()));
    EXPECT_TRUE(FolderHasMsgFile(&context, CString(folder.Path("in/sub.msg"))));
    EXPECT_FALSE(FolderHasMsgFile(&context, CString(folder.Path("missing"))));
    ReadFolderItemsForExport(In(), window, &context);
    EXPECT_TRUE(received.empty());
}

TEST_F(FolderScanTest, APauseHoldsTheWalkAndRunContinuesWithTheNextFile) {
    for (const char* name : {"in/1.msg", "in/2.msg", "in/3.msg", "in/4.msg", "in/5.msg"}) AddMessageFile(name);
    onItem = [this](int n) {
        if (n == 2) context.nRunState = SCAN_PAUSE;
    };
    onSleep = [this](int n) {
        if (n == 3) context.nRunState = SCAN_RUN;
    };
    Export();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg", "5.msg"}));
    EXPECT_EQ(sleeps, (std::vector<DWORD>{200, 200, 200}));
}

TEST_F(FolderScanTest, AStopDuringAPauseEndsTheWalkAndStays) {
    for (const char* name : {"in/1.msg", "in/2.msg", "in/3.msg", "in/4.msg"}) AddMessageFile(name);
    onItem = [this](int n) {
        if (n == 2) context.nRunState = SCAN_PAUSE;
    };
    onSleep = [this](int) { context.nRunState = SCAN_STOP; };
    Export();
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(context.nRunState.load(), SCAN_STOP);
    // A stopped context ends every later walk before its first entry, until the owner resets it.
    EXPECT_FALSE(FolderHasMsgFile(&context, In()));
    Export();
    EXPECT_EQ(received.size(), 2u);
    context.nRunState = SCAN_RUN;
    EXPECT_TRUE(FolderHasMsgFile(&context, In()));
}

TEST(PollRunState, AnyStateButRunAndPauseIsAStop) {
    ST_MSG_SCAN_CONTEXT context;
    context.pfnSleep = [](DWORD) { FAIL() << "no pause"; };
    for (int state : {int(SCAN_STOP), 3, -1}) {
        context.nRunState = state;
        EXPECT_FALSE(PollRunState(&context));
    }
    context.nRunState = SCAN_RUN;
    EXPECT_TRUE(PollRunState(&context));
}
}  // namespace
