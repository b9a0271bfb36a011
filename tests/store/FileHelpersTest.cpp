// The Windows rules of the folder helpers carried over to POSIX paths:
//
//   Windows form                     POSIX form here                  what stays the same
//   C:\a\b   (drive, absolute)       /a/b                             first component ("C:" / the root) never created
//   C:\      (drive root)            /                                result is the first component itself
//   \a       (no drive)              (none: a leading "/" is the root) -
//   Data\x   (relative)              Data/x                           "Data" taken as is, x created below it
//   x        (no separator)          x                                "" and nothing created
//   \\server\share\a (UNC)           (none: "//" is the root on Linux) -
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "FileHelpers.h"
#include "FileSystem.h"

namespace {
class FileHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = GetTempFolderPath() + u"/helpers-" + CString(std::to_string(getpid()));
        DeleteFolderTree(root);
        ASSERT_TRUE(CreateDirectoryW(root));
    }
    void TearDown() override { DeleteFolderTree(root); }
    void Touch(const CString& path) { std::ofstream(path.ToUtf8()) << "x"; }

    CString root;
};
}  // namespace

TEST(SanitizeTest, FolderAndFileNames) {
    struct Case { const char16_t* in; const char16_t* folder; const char16_t* file; };
    const Case cases[] = {
        {u" a:b\\c. ", u"abc", u"a_b_c"},
        {u"...", u"", u""},
        {u"a\tb", u"ab", u"a\tb"},
        {u"x/y:z?", u"xyz", u"x_y_z_"},
        {u" name.. ", u"name", u"name"},
        {u"a\x01" u"b", u"ab", u"a\x01" u"b"},
        {u"<q>|\"", u"q", u"_q___"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SanitizeFolderName(c.in), CString(c.folder)) << CString(c.in).ToUtf8();
        EXPECT_EQ(SanitizeFileName(c.in), CString(c.file)) << CString(c.in).ToUtf8();
    }
}

TEST_F(FileHelpersTest, CreateFolderPathShapes) {
    EXPECT_EQ(CreateFolderPath(root + u"/a/b:c"), root + u"/a/bc");
    EXPECT_TRUE(IsDirectory(root + u"/a/bc"));
    EXPECT_EQ(CreateFolderPath(u"nothing-here"), CString());
    EXPECT_EQ(CreateFolderPath(u"/"), CString(u"/"));
    EXPECT_EQ(CreateFolderPath(root + u"/d//e"), root + u"/d/e");  // an empty level is skipped

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.ToUtf8().c_str()), 0);
    CreateDirectoryW(u"Data");
    EXPECT_EQ(CreateFolderPath(u"Data/x"), CString(u"Data/x"));
    EXPECT_TRUE(IsDirectory(root + u"/Data/x"));
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(FileHelpersTest, DeepPathsAreCutAt240) {
    CString level(u'n', 100);
    CString made = CreateFolderPath(root + u"/" + level + u"/" + level + u"/" + level);
    EXPECT_LE(made.GetLength(), MAX_FOLDER_PATH_LENGTH);
    EXPECT_TRUE(IsDirectory(made));
    // The next level builds on the cut path.
    CString next = CreateFolderLevel(made, u"z");
    EXPECT_EQ(next.Left(made.GetLength()), made);
}

TEST_F(FileHelpersTest, UniqueFilePath) {
    Touch(root + u"/Unknown.eml");
    CString name, extension(u".eml.");
    EXPECT_EQ(GetUniqueFilePath(root, name, extension), root + u"/Unknown1.eml");
    EXPECT_EQ(name, CString(u"Unknown1"));
    EXPECT_EQ(extension, CString(u"eml"));

    Touch(root + u"/Report");
    Touch(root + u"/Report1");
    CString report(u"Report"), none;
    EXPECT_EQ(GetUniqueFilePath(root, report, none), root + u"/Report2");

    CString longName(u'x', 300), pst(u"pst");
    CString path = GetUniqueFilePath(root, longName, pst);
    EXPECT_EQ(path.GetLength(), 241);
    EXPECT_EQ(longName.GetLength(), 239 - 3 - root.GetLength());

    CString fresh(u"new"), ext(u"txt");
    EXPECT_EQ(GetUniqueFilePath(root + u"/made/here", fresh, ext), root + u"/made/here/new.txt");
    EXPECT_TRUE(IsDirectory(root + u"/made/here"));
}

TEST_F(FileHelpersTest, DeleteFolderTreeKeepsLinkTargets) {
    CreateFolderPath(root + u"/tree/sub");
    Touch(root + u"/tree/sub/f");
    CreateFolderPath(root + u"/outside");
    Touch(root + u"/outside/keep");
    ASSERT_EQ(symlink((root + u"/outside").ToUtf8().c_str(), (root + u"/tree/link").ToUtf8().c_str()), 0);
    DeleteFolderTree(root + u"/tree/");
    EXPECT_FALSE(PathExists(root + u"/tree"));
    EXPECT_TRUE(PathExists(root + u"/outside/keep"));
    DeleteFolderTree(root + u"/missing");  // nothing to do
    DeleteFolderTree(u"plainname");
}

TEST_F(FileHelpersTest, FileQueriesAndTexts) {
    Touch(root + u"/a.txt");
    EXPECT_TRUE(FileExistsInFolder(root + u"/", u" a ", u"txt"));
    EXPECT_FALSE(FileExistsInFolder(u"", u"a", u"txt"));
    EXPECT_EQ(GetFileSize64(root + u"/a.txt"), 1);
    EXPECT_EQ(GetFileSize64(root + u"/none"), -1);
    EXPECT_TRUE(DeleteFileInFolder(root + u"//", u"a.txt"));
    EXPECT_EQ(EnsureSubFolder(root + u"/", u"sub:1"), root + u"/sub1");
    EXPECT_TRUE(IsDirectory(root + u"/sub1"));
    EXPECT_EQ(CreateGuidString().GetLength(), 38);
    CString temp = GetTempFolderPath();
    EXPECT_NE(temp[temp.GetLength() - 1], u'/');
    EXPECT_FALSE(GetApplicationFolder().IsEmpty());
    EXPECT_EQ(GetSystemErrorText(2), CString(u"No such file or directory\r\n"));
    EXPECT_EQ(GetSystemErrorText(0x7777), CString());
}
