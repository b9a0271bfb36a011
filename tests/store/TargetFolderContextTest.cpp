#include <gtest/gtest.h>

#include <thread>

#include "PstTargetFixture.h"
#include "TargetFolderContext.h"
#include "TempFolder.h"
#include "TestingHooks.h"
#include "FileSystem.h"
#include "SpecialFolders.h"
#include "MessageWindow.h"
#include "WindowMessages.h"

namespace {
CString Path(std::initializer_list<const char16_t*> levels) {
    CString path;
    for (const char16_t* level : levels) path += CString(level) + FOLDER_PATH_SEPARATOR;
    return path;
}

// A thread with a window that records the pre-scan's status messages.
class StatusWindowThread {
public:
    StatusWindowThread() {
        thread_ = std::thread([this] {
            HWND window = CreateMessageWindow([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                if (message == WM_PRESCAN_STATUS) {
                    std::lock_guard<std::mutex> guard(lock_);
                    received_.push_back(int(wParam));
                    if (wParam == PRESCAN_STATUS_TEXT) lastText_ = *reinterpret_cast<const CString*>(lParam);
                }
                return 0;
            });
            window_.store(window);
            MSG msg;
            while (GetMessage(&msg, NULL_HWND, 0, 0) > 0) DispatchMessage(&msg);
            DestroyWindow(window);
        });
        while (window_.load() == NULL_HWND) std::this_thread::yield();
    }
    ~StatusWindowThread() {
        PostMessage(window_.load(), WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND Window() const { return window_.load(); }
    std::vector<int> Received() {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }
    CString LastText() {
        std::lock_guard<std::mutex> guard(lock_);
        return lastText_;
    }

private:
    std::thread thread_;
    std::atomic<HWND> window_{NULL_HWND};
    std::mutex lock_;
    std::vector<int> received_;
    CString lastText_;
};

class TargetFolderContextTest : public PstTargetFixture {
protected:
    void SetUp() override {
        PstTargetFixture::SetUp();
        context.m_sleep = [this](DWORD ms) { OnSleep(ms); };
        context.m_pEntryIdStore = &store;
    }
    void TearDown() override {
        mapi::testing::ResetTestingHooks();
        context.SetRootFolder(Rdo());
        PstTargetFixture::TearDown();
    }

    // Opens `path` below the IPM root as the sessions do: a fresh root, then the walk.
    bool Walk(const CString& path, const CString& classPath = Path({u"IPM.Note"})) {
        context.SetRootFolder(Rdo());
        context.m_bCreateMissingLevels = 1;
        context.OpenFolderPath(path, classPath, FOLDER_PATH_SEPARATOR, root);
        return !context.m_TargetFolder.IsEmpty();
    }

    void Import(const char* corpusFile, int times = 1, const CString& stamp = CString()) {
        for (int i = 0; i < times; ++i) {
            CString error;
            ASSERT_TRUE(context.ImportMsgFile(CorpusFile(corpusFile), stamp, error)) << error.ToUtf8();
        }
    }

    std::function<void(DWORD)> onSleep;
    std::vector<DWORD> sleeps;
    void OnSleep(DWORD ms) {
        sleeps.push_back(ms);
        if (onSleep) onSleep(ms);
    }

    CTargetFolderContext context;
};
}  // namespace

TEST_F(TargetFolderContextTest, FolderPathWalks) {
    struct Case {
        CString path;
        bool opened;
        const char16_t* targetName;  // nullptr: not checked
    };
    const Case cases[] = {
        {Path({u"A", u"B", u"C"}), true, u"C"},
        {u"no separator", false, nullptr},
        {Path({u"A"}) + FOLDER_PATH_SEPARATOR, true, u"A"},            // a trailing double separator
        {CString(FOLDER_PATH_SEPARATOR) + Path({u"A"}), false, nullptr},  // a leading separator
        {Path({u"a", u" b "}), true, u"B"},                              // case and outer blanks find B
        {Path({u"   "}), true, u"Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Walk(c.path), c.opened) << c.path.ToUtf8();
        if (c.targetName) {
            EXPECT_EQ(RdoGetSubjectOrName(context.m_TargetFolder), CString(c.targetName));
        }
    }
    // Nothing was created twice.
    auto top = SubFolderNames(root);
    EXPECT_EQ(std::count(top.begin(), top.end(), CString(u"A")), 1);
    Walk(Path({u"A"}));
    EXPECT_EQ(SubFolderNames(context.m_TargetFolder), std::vector<CString>{CString(u"B")});
}

TEST_F(TargetFolderContextTest, LevelsGetTheContainerClassOfTheirMessageClass) {
    ASSERT_TRUE(Walk(Path({u"People", u"Custom", u"Mail"}), Path({u"IPM.Contact", u"IPM.Contact.Custom"})));
    Rdo table = RdoGetFoldersTable(RdoGetFolders(root));
    auto names = Column(table, 0x3001001F);
    auto classes = Column(table, 0x3613001F);
    auto classOf = [&](const char16_t* name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (CString(names[i].bstrVal) == name) return CString(classes[i].bstrVal);
        return CString();
    };
    EXPECT_EQ(classOf(u"People"), CString(u"IPF.Contact"));
    Walk(Path({u"People"}));
    Rdo inner = RdoGetFoldersTable(RdoGetFolders(context.m_TargetFolder));
    EXPECT_EQ(CString(Column(inner, 0x3613001F).at(0).bstrVal), CString(u"IPF.Note"));
}

TEST_F(TargetFolderContextTest, MajorVersionIsReadOnceAndCached) {
    struct Case { const char16_t* version; int major; };
    const Case cases[] = {{u"5.26.0.1", 5}, {u".5", 0}, {u"16", 0}, {u"16.0.0.0", 16}};
    for (const Case& c : cases) {
        WriteSettings(c.version);
        CTargetFolderContext fresh;
        CString text;
        EXPECT_EQ(fresh.GetLibraryMajorVersion(text), c.major) << CString(c.version).ToUtf8();
        EXPECT_EQ(text, CString(c.version));
        WriteSettings(u"99.0");
        CString again;
        fresh.GetLibraryMajorVersion(again);
        EXPECT_EQ(again, CString(c.version));  // cached, not asked again
    }
}

TEST_F(TargetFolderContextTest, NoteFlagDependsOnTheMessageClass) {
    struct Case { const char* file; bool sent; };
    const Case cases[] = {
        {"apache-poi/quick.msg", true},                 // IPM.Note
        {"apache-poi/msgClassPost.msg", true},          // IPM.Post
        {"apache-poi/msgClassAppointment.msg", false},  // keeps what the file says
    };
    ASSERT_TRUE(Walk(Path({u"Flags"})));
    for (const Case& c : cases) Import(c.file);
    auto flags = Column(RdoGetContentsTable(RdoGetItems(context.m_TargetFolder)), 0x0E070003);
    ASSERT_EQ(flags.size(), 3u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(flags[i].lVal & 0x8, 0) << cases[i].file;  // not unsent

    // Without the flag the appointment comes out as the plain import leaves it.
    Rdo plain = RdoAddItem(RdoGetItems(context.m_TargetFolder), MakeVariantText(u"IPM.NOTE"));
    RdoImportFile(plain, CorpusFile(cases[2].file), MakeVariantI4(9));
    RdoSave(plain);
    flags = Column(RdoGetContentsTable(RdoGetItems(context.m_TargetFolder)), 0x0E070003);
    EXPECT_EQ(flags[2].lVal, flags[3].lVal);
}

TEST_F(TargetFolderContextTest, StampIsWrittenOnlyWhenGiven) {
    ASSERT_TRUE(Walk(Path({u"Stamped"})));
    Import("apache-poi/quick.msg", 1, u"/home/user/mail/quick.msg");
    Import("apache-poi/quick.msg", 1, CString());
    Rdo items = RdoGetItems(context.m_TargetFolder);
    Rdo probe = RdoAddItem(items, MakeVariantText(u"IPM.NOTE"));
    int32_t tag = RdoGetNamedPropTag(probe, u"{00062008-0000-0000-C000-000000000046}", MakeVariantText(u"DrevikID"));
    RdoDeleteItem(probe, MakeVariantI4(0));
    auto stamps = Column(RdoGetContentsTable(items), tag | 0x1F);
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(CString(stamps[0].bstrVal), CString(u"/home/user/mail/quick.msg"));
    EXPECT_NE(stamps[1].vt, VT_BSTR);
}

TEST_F(TargetFolderContextTest, StoreFullTextMakesTheImportFail) {
    ASSERT_TRUE(Walk(Path({u"Full"})));
    CString error(u"MAPI_E_STORE_FULL (0x8004060c)");
    EXPECT_FALSE(context.ImportMsgFile(CorpusFile("apache-poi/quick.msg"), CString(), error));
    CString none;
    EXPECT_FALSE(context.ImportMsgFile(CorpusFile("missing.msg"), CString(), none));
    EXPECT_FALSE(none.IsEmpty());
    CTargetFolderContext empty;
    EXPECT_FALSE(empty.ImportMsgFile(CorpusFile("apache-poi/quick.msg"), CString(), none));
}

TEST_F(TargetFolderContextTest, PreScanReadsTheKeysOfTheFolder) {
    ASSERT_TRUE(Walk(Path({u"Scan"})));
    context.PreScanTargetFolder(NULL_HWND);  // an empty folder: nothing read
    EXPECT_TRUE(context.m_Items.IsEmpty());
    EXPECT_EQ(context.m_DuplicateChecker.GetCachedKeyCount(), 0);

    Import("apache-poi/quick.msg", 3, u"/src/quick.msg");
    Import("apache-poi/simple_test_msg.msg", 2, u"/src/simple.msg");
    context.PreScanTargetFolder(NULL_HWND);
    EXPECT_TRUE(context.m_Items.IsEmpty());
    EXPECT_GT(context.m_DuplicateChecker.GetCachedKeyCount(), 0);
    EXPECT_TRUE(context.IsDuplicateItem(u"", u"/src/quick.msg", u"ItemLog"));
    EXPECT_FALSE(context.IsDuplicateItem(u"", u"/src/other.msg", u"ItemLog"));
}

TEST_F(TargetFolderContextTest, PreScanRetriesOtherErrorsElevenTimes) {
    ASSERT_TRUE(Walk(Path({u"Retry"})));
    Import("apache-poi/quick.msg", 2, u"/src/a.msg");
    StatusWindowThread status;
    mapi::testing::FailNextGetRows(u"GetRows: MAPI_E_CALL_FAILED (0x80004005)", 1000);
    context.PreScanTargetFolder(status.Window());
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 2000u), 11);
    std::vector<int> expected(12, int(PRESCAN_STATUS_TEXT));
    expected.push_back(int(PRESCAN_STATUS_CLEAR));
    EXPECT_EQ(status.Received(), expected);
    EXPECT_EQ(status.LastText(), CString(u"Software is facing an interruption in finding folder items.\n\r"
                                         u"MAPI_E_CALL_FAILED (0x80004005)"));
    EXPECT_EQ(context.m_hStatusWindow, NULL_HWND);
    EXPECT_TRUE(context.m_Items.IsEmpty());
}

TEST_F(TargetFolderContextTest, PreScanRetriesNetworkErrorsUntilStopped) {
    ASSERT_TRUE(Walk(Path({u"Network"})));
    Import("apache-poi/quick.msg", 1, u"/src/a.msg");
    StatusWindowThread status;
    mapi::testing::FailNextGetRows(u"GetRows: MAPI_E_NETWORK_ERROR (0x80040115)", 1000);
    onSleep = [this](DWORD) {
        if (sleeps.size() == 25) context.m_nRunState = 1;
    };
    context.PreScanTargetFolder(status.Window());
    EXPECT_EQ(sleeps.size(), 25u);
    EXPECT_EQ(status.Received().back(), int(PRESCAN_STATUS_CLEAR));
    EXPECT_EQ(status.LastText(), CString(u"Software is facing an interruption in finding folder items.\n\r"
                                         u"Kindly check your network connection. MAPI_E_NETWORK_ERROR"));
}

TEST_F(TargetFolderContextTest, PausedRunsWaitInShortSteps) {
    StatusWindowThread status;
    context.m_hStatusWindow = status.Window();
    onSleep = [this](DWORD) {
        if (sleeps.size() == 4) context.m_nRunState = 0;  // resumed after four looks
    };
    context.m_nRunState = 2;
    EXPECT_EQ(context.WaitWhilePaused(), 0);
    EXPECT_EQ(sleeps, std::vector<DWORD>(4, 300u));

    onSleep = [this](DWORD) { context.m_nRunState = 1; };  // stopped while paused
    context.m_nRunState = 2;
    EXPECT_EQ(context.WaitWhilePaused(), 1);

    context.m_hStatusWindow = NULL_HWND;  // without a status window nothing waits
    context.m_nRunState = 2;
    EXPECT_EQ(context.WaitWhilePaused(), 0);
}

TEST_F(TargetFolderContextTest, PreScanStoppedBeforeTheFirstBatchReadsNothing) {
    ASSERT_TRUE(Walk(Path({u"Stop"})));
    Import("apache-poi/quick.msg", 2, u"/src/a.msg");
    StatusWindowThread status;
    // The run is paused as soon as the scan is under way and then stopped.
    mapi::testing::FailNextGetRows(u"GetRows: MAPI_E_NETWORK_ERROR (0x80040115)", 1);
    onSleep = [this](DWORD ms) {
        if (ms == 2000) context.m_nRunState = 2;
        else context.m_nRunState = 1;
    };
    context.PreScanTargetFolder(status.Window());
    EXPECT_EQ(sleeps, (std::vector<DWORD>{2000, 300}));
    EXPECT_EQ(context.m_DuplicateChecker.GetCachedKeyCount(), 0);
    EXPECT_TRUE(context.m_Items.IsEmpty());
}

TEST_F(TargetFolderContextTest, PreScanEndsEarlyInModeThree) {
    ASSERT_TRUE(Walk(Path({u"Mode"})));
    Import("apache-poi/quick.msg", 1, u"/src/a.msg");
    TempFolder dataHome;  // the settings file lives in the user's data folder: one of this test's own
    setenv("XDG_DATA_HOME", dataHome.Root().c_str(), 1);
    std::ofstream((GetUserDataFolder() + u"/DupFileName.txt").ToUtf8()) << "3\n";
    StatusWindowThread status;
    context.PreScanTargetFolder(status.Window());
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(context.m_hStatusWindow, status.Window());  // left as it was given
    EXPECT_EQ(context.m_DuplicateChecker.GetCachedKeyCount(), 0);
}
