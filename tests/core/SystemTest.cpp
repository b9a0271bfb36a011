#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>

#include "DynamicLibrary.h"
#include "FileSystem.h"
#include "Guid.h"
#include "SpecialFolders.h"
#include "SystemError.h"

TEST(SystemErrorTest, MessagesEndInLineBreakOrAreEmpty) {
    EXPECT_EQ(FormatSystemMessage(DWORD(REGDB_E_CLASSNOTREG)), CString(u"Class not registered\r\n"));
    EXPECT_EQ(FormatSystemMessage(ERROR_ALREADY_EXISTS),
              CString(u"Cannot create a file when that file already exists.\r\n"));
    EXPECT_EQ(FormatSystemMessage(ENOENT), CString(u"No such file or directory\r\n"));
    EXPECT_EQ(FormatSystemMessage(0x7777), CString());
    EXPECT_EQ(FormatSystemMessage(0x80041234u), CString());
}

TEST(GuidTest, RegistryFormIsUpperCaseAndUnique) {
    CString a = StringFromGUID(CoCreateGuid()), b = StringFromGUID(CoCreateGuid());
    ASSERT_EQ(a.GetLength(), 38);
    EXPECT_EQ(a[0], u'{');
    EXPECT_EQ(a[37], u'}');
    EXPECT_EQ(a[9], u'-');
    CString upper = a;
    upper.MakeUpper();
    EXPECT_EQ(a, upper);
    EXPECT_NE(a, b);
}

TEST(FileSystemTest, CopyDeleteListAndLastError) {
    CString dir = GetTempPathW() + u"fs-test";
    CreateDirectoryW(dir);
    CString file = dir + u"/a.txt";
    FILE* f = fopen(file.ToUtf8().c_str(), "w");
    fputs("hello", f);
    fclose(f);
    EXPECT_EQ(GetFileSizeOf(file), 5);
    EXPECT_TRUE(CopyFileW(file, dir + u"/b.txt", TRUE));
    EXPECT_FALSE(CopyFileW(file, dir + u"/b.txt", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(EEXIST));
    EXPECT_EQ(ListDirectory(dir).size(), 4u);  // ".", "..", a.txt, b.txt
    EXPECT_TRUE(DeleteFileW(dir + u"/b.txt"));
    EXPECT_FALSE(DeleteFileW(dir + u"/b.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ENOENT));
    EXPECT_EQ(GetFileSizeOf(dir + u"/none"), -1);
    DeleteFileW(file);
    EXPECT_TRUE(RemoveDirectoryW(dir));
}

TEST(SpecialFoldersTest, TempFolderIsPrivateAndEndsInSeparator) {
    unsetenv("XDG_RUNTIME_DIR");
    CString temp = GetTempPathW();
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp[temp.GetLength() - 1], u'/');
    struct stat st;
    ASSERT_EQ(stat(temp.ToUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_NE(GetModuleFileNameW().Find(CString(u"core_tests")), -1);
}

// The data folder and any missing parent are made private; an XDG_DATA_HOME that is not an
// absolute path is ignored.
TEST(SpecialFoldersTest, UserDataFolderIsCreatedPrivate) {
    char pattern[] = "/tmp/data-folder-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const char* savedHome = getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    const std::string xdgDataHome = root + "/xdg/data/";
    struct Case {
        const char* dataHome;  // null: unset
        std::string expected;
    } cases[] = {
        {nullptr, root + "/.local/share/Drevik Vantrel 17"},
        {"relative/data", root + "/.local/share/Drevik Vantrel 17"},
        {"", root + "/.local/share/Drevik Vantrel 17"},
        {xdgDataHome.c_str(), root + "/xdg/data/Drevik Vantrel 17"},
    };
    setenv("HOME", root.c_str(), 1);
    for (const Case& c : cases) {
        if (c.dataHome) setenv("XDG_DATA_HOME", c.dataHome, 1);
        else unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(GetUserDataFolder().ToUtf8(), c.expected);
        struct stat st;
        ASSERT_EQ(stat(c.expected.c_str(), &st), 0) << c.expected;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    struct stat parent;
    EXPECT_EQ(stat((root + "/xdg").c_str(), &parent), 0);
    EXPECT_EQ(parent.st_mode & 0077, 0u);
    // Without HOME, the home folder of the user database.
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    const std::string withoutHome = GetUserDataFolder().ToUtf8();
    if (savedHome) setenv("HOME", home.c_str(), 1);
    const struct passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(withoutHome, std::string(user->pw_dir) + "/.local/share/Drevik Vantrel 17");
    std::filesystem::remove_all(root);
}

TEST(DynamicLibraryTest, MissingLibrarySetsLastError) {
    EXPECT_EQ(LoadLibraryW(u"/nonexistent/libnone.so"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ENOENT));
    HMODULE libc = LoadLibraryW(u"libc.so.6");
    if (libc) {  // found through the loader's search path, not the file system
        EXPECT_NE(GetProcAddress(libc, "strlen"), nullptr);
        FreeLibrary(libc);
    }
}
