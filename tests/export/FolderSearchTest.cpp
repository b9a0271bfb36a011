#include "FolderSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MemoryGrid.h"
#include "TempFolder.h"

namespace {
namespace fs = std::filesystem;

// The Add dialog's folder grid: path, hierarchy, the hidden "Update" column.
constexpr int kFolderColumns = 3;

class FolderSearchTest : public ::testing::Test {
protected:
    void Folder(const std::string& relative) { fs::create_directories(folder.Path(relative)); }
    void MessageIn(const std::string& relative) {
        Folder(relative);
        std::ofstream(folder.Path(relative + "/m.msg")) << "x";
    }
    void Link(const std::string& relative, const std::string& target) {
        fs::create_directory_symlink(folder.Path(target), folder.Path(relative));
    }
    CString PathOf(const std::string& relative) const { return CString(folder.Path(relative)); }
    void Search(const CString& root) { SearchMsgFolders(root, &grid, &label, &owner, &context); }
    std::vector<CString> Rows() const { return grid.GetColumnTexts(FOLDER_COLUMN_PATH); }
    std::vector<CString> Paths(std::initializer_list<const char*> relatives) const {
        std::vector<CString> paths;
        for (const char* relative : relatives) paths.push_back(PathOf(relative));
        return paths;
    }

    TempFolder folder;
    CMemoryGrid grid{kFolderColumns};
    CMemoryTextSink label;
    int owner = 0;
    ST_MSG_SCAN_CONTEXT context;
};

// Depth first, each folder before its sub-folders, sub-folders in the file system's order.
void ExpectedOrder(const fs::path& folder, std::vector<CString>& out) {
    bool hasMessage = false;
    std::vector<fs::path> subFolders;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_directory()) subFolders.push_back(entry.path());
        else hasMessage = hasMessage || entry.path().extension() == ".msg";
    }
    if (hasMessage) out.push_back(CString(folder.string()));
    for (const fs::path& sub : subFolders) ExpectedOrder(sub, out);
}

TEST_F(FolderSearchTest, ListsEveryFolderWithMessagesDepthFirst) {
    for (const char* relative : {"r", "r/a", "r/a/a1", "r/a/a1/deep", "r/b", "r/c", "r/c/c1", "r/d/d1"}) {
        MessageIn(relative);
    }
    Folder("r/empty/none");
    Search(PathOf("r"));
    std::vector<CString> expected;
    ExpectedOrder(folder.Path("r"), expected);
    EXPECT_EQ(expected.size(), 8u);
    EXPECT_EQ(Rows(), expected);
}

TEST_F(FolderSearchTest, ARootWithoutMessagesGetsNoRowButItsSubFoldersDo) {
    Folder("r");
    MessageIn("r/sub");
    Search(PathOf("r"));
    EXPECT_EQ(Rows(), Paths({"r/sub"}));
}

TEST_F(FolderSearchTest, TheLabelShowsTheRootThenEachFolderBeingExamined) {
    MessageIn("r/a/b");
    Folder("r/a/b/c");
    Search(PathOf("r"));
    EXPECT_EQ(label.Texts(), Paths({"r", "r/a", "r/a", "r/a/b"}));
}

TEST_F(FolderSearchTest, RowsHoldThePathAndTheUpdateValueNeitherEditable) {
    MessageIn("r");
    Search(PathOf("r"));
    ASSERT_EQ(grid.GetRowCount(), 1);
    CGridRow row = grid.Rows().front();
    EXPECT_EQ(GetCellValueText(row.GetCell(FOLDER_COLUMN_PATH)), PathOf("r"));
    EXPECT_FALSE(row.GetCell(FOLDER_COLUMN_PATH).bEditable);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row.GetCell(FOLDER_COLUMN_HIERARCHY).value));
    EXPECT_EQ(std::get<int>(row.GetCell(FOLDER_COLUMN_UPDATE).value), 0);
    EXPECT_FALSE(row.GetCell(FOLDER_COLUMN_UPDATE).bEditable);
    EXPECT_EQ(context.pFolderGrid, nullptr);
    EXPECT_EQ(context.pPathLabel, &label);
    EXPECT_EQ(context.pOwner, &owner);
}

TEST_F(FolderSearchTest, SearchingTwiceAddsNoSecondRow) {
    MessageIn("r");
    MessageIn("r/a");
    Search(PathOf("r"));
    Search(PathOf("r"));
    EXPECT_EQ(Rows(), Paths({"r", "r/a"}));
}

TEST_F(FolderSearchTest, ListedFoldersAreComparedExactly) {
    MessageIn("r/Sub");
    MessageIn("r/sub");  // another folder: the file system tells the two apart
    MessageIn("r/other");
    CGridRow upper = grid.CreateRow();
    upper.SetText(FOLDER_COLUMN_PATH, PathOf("r/SUB"));
    grid.AppendRow(upper);
    CGridRow same = grid.CreateRow();
    same.SetText(FOLDER_COLUMN_PATH, PathOf("r/Sub"));
    grid.AppendRow(same);
    CGridRow trailing = grid.CreateRow();
    trailing.SetText(FOLDER_COLUMN_PATH, PathOf("r/other/"));
    grid.AppendRow(trailing);
    Search(PathOf("r"));
    const std::vector<CString> rows = Rows();
    std::vector<CString> added(rows.begin() + 3, rows.end());
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, Paths({"r/other", "r/sub"}));  // r/other/ is listed again without its separator
}

TEST_F(FolderSearchTest, ARootWithATrailingSeparatorGivesSingleSeparators) {
    MessageIn("r/a");
    Search(PathOf("r/"));
    EXPECT_EQ(Rows(), Paths({"r/a"}));
}

TEST_F(FolderSearchTest, WithoutGridLabelOrOwnerNothingHappens) {
    MessageIn("r");
    SearchMsgFolders(PathOf("r"), nullptr, &label, &owner, &context);
    SearchMsgFolders(PathOf("r"), &grid, nullptr, &owner, &context);
    SearchMsgFolders(PathOf("r"), &grid, &label, nullptr, &context);
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_TRUE(label.Texts().empty());
    EXPECT_EQ(context.pOwner, nullptr);
}

TEST_F(FolderSearchTest, AStopEndsEveryLevelAndNoRowFollowsIt) {
    for (const char* relative : {"r/a", "r/a/x", "r/a/y", "r/b", "r/c"}) MessageIn(relative);
    int texts = 0;
    label.onText = [&](const CString&) {
        if (++texts == 2) context.nRunState = SCAN_STOP;  // while the first sub-folder is examined
    };
    Search(PathOf("r"));
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(label.Texts().size(), 2u);
    EXPECT_EQ(context.nRunState.load(), SCAN_STOP);
}

TEST_F(FolderSearchTest, LinksAreFollowedButEachRealFolderIsListedOnce) {
    MessageIn("r");
    MessageIn("r/a/b");
    MessageIn("r/c");
    MessageIn("r/x");
    MessageIn("r/y");
    Link("r/a/b/up", "r");       // back to the root
    Link("r/a/b/self", "r/a/b");  // back to itself
    Link("r/a/toc", "r/c");       // a second way into c
    Link("r/x/toy", "r/y");       // x and y point at each other
    Link("r/y/tox", "r/x");
    Link("r/dangling", "r/gone");
    Search(PathOf("r"));
    std::vector<std::string> real;
    for (const CString& row : Rows()) real.push_back(fs::canonical(row.ToUtf8()).string());
    std::sort(real.begin(), real.end());
    std::vector<std::string> expected;
    for (const char* relative : {"r", "r/a/b", "r/c", "r/x", "r/y"}) expected.push_back(fs::canonical(folder.Path(relative)).string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(real, expected);
}

// Folders each holding two links to the next: every path is a new way into the same folders, so
// a walk that does not remember where it has been takes 2^n steps.
TEST_F(FolderSearchTest, LinksThatJoinAgainAreWalkedOnce) {
    constexpr int kLevels = 12;
    for (int level = 0; level < kLevels; ++level) MessageIn("level" + std::to_string(level));
    for (int level = 0; level + 1 < kLevels; ++level) {
        for (const char* name : {"/left", "/right"})
            Link("level" + std::to_string(level) + name, "level" + std::to_string(level + 1));
    }
    int labels = 0;
    label.onText = [&](const CString&) { ++labels; };
    Search(PathOf("level0"));
    EXPECT_EQ(grid.GetRowCount(), kLevels);
    EXPECT_LE(labels, 2 * kLevels);
}

TEST_F(FolderSearchTest, ARootThatIsALinkIsSearchedThroughIt) {
    MessageIn("real/a");
    Link("alias", "real");
    Link("real/a/back", "real");
    Search(PathOf("alias"));
    EXPECT_EQ(Rows(), Paths({"alias/a"}));
}
}  // namespace
