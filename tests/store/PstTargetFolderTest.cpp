// The PST session's target folder: the store's own name names the root, other paths are walked
// or created below it, and a path that cannot be opened is reported with its levels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "AutomationClasses.h"
#include "ComRuntime.h"
#include "FileHelpers.h"
#include "PSTSession.h"
#include "RdoCalls.h"

namespace {
class PstTargetFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize();
        folder = GetTempFolderPath() + u"/pst-target-" + CString(std::to_string(getpid()));
        DeleteFolderTree(folder);
        CreateFolderPath(folder);
        std::ofstream((folder + u"/mapi.ini").ToUtf8()) << "[library]\nversion = 16.0.0.0\n";
        setenv("DREVIK_MAPI_SETTINGS", (folder + u"/mapi.ini").ToUtf8().c_str(), 1);
        mapi::RegisterAutomationClasses();
        CString error;
        ASSERT_TRUE(session.OpenTargetPST(folder + u"/out.pst", u"My Store", error, 0, TRUE, CString()))
            << error.ToUtf8();
    }
    void TearDown() override {
        session.Close();
        DeleteFolderTree(folder);
        CoUninitialize();
    }
    CString Path(std::initializer_list<const char16_t*> levels) {
        CString path;
        for (const char16_t* level : levels) path += CString(level) + FOLDER_PATH_SEPARATOR;
        return path;
    }
    CString TargetName() { return RdoGetSubjectOrName(session.GetFolderContext().m_TargetFolder); }

    CString folder;
    CPSTSession session;
};
}  // namespace

TEST_F(PstTargetFolderTest, StoreNameSelectsTheRootFolder) {
    CString error;
    ASSERT_TRUE(session.SelectTargetFolder(Path({u"My Store"}), Path({u"IPM.Note"}), error));
    EXPECT_EQ(TargetName(), CString(u"My Store"));
}

TEST_F(PstTargetFolderTest, PathsAreCreatedAndMessagesImported) {
    CString error;
    ASSERT_TRUE(session.SelectTargetFolder(Path({u"Inbox", u"Projects", u"2024"}), Path({u"IPM.Note"}), error));
    EXPECT_EQ(TargetName(), CString(u"2024"));
    const CString message = CString(std::string(DP_CORPUS_DIR) + "/apache-poi/quick.msg");
    EXPECT_TRUE(session.ImportMsgFile(message, CString(), error)) << error.ToUtf8();
    EXPECT_EQ(RdoGetItemCount(RdoGetItems(session.GetFolderContext().m_TargetFolder)), 1);
}

TEST_F(PstTargetFolderTest, UnopenablePathsAreNamedInTheMessage) {
    CString error;
    EXPECT_FALSE(session.SelectTargetFolder(CString(), Path({u"IPM.Note"}), error));
    EXPECT_FALSE(session.SelectTargetFolder(CString(FOLDER_PATH_SEPARATOR) + Path({u"A", u"B"}), CString(), error));
    EXPECT_EQ(error, CString(u"Can't find \"\\A\\B\" Folder"));
}
