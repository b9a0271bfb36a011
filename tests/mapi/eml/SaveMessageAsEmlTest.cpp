#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "EmlCheck.h"
#include "EmlWriter.h"
#include "MapiError.h"
#include "TestMessages.h"

namespace mapi::eml::test {
namespace {

Message Sample() {
    Message m;
    SetText(m.props, PID_SUBJECT, u"Saved");
    SetText(m.props, PID_BODY, std::u16string(20000, u'x'));
    return m;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    if (dir) closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveMessageAsEml, WritesAndReplacesTheFileLeavingNothingElse) {
    std::string folder = TestFolder();
    std::string path = folder + "/Сообщение 1.eml";
    std::ofstream(path) << "old contents";
    SaveMessageAsEml(Sample(), path);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"Сообщение 1.eml"});
    EXPECT_TRUE(CheckEmlFile(path, Json::Object().Set("subject", "Saved"), folder + "/expected.json"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);  // an ordinary file, not a private temporary one
}

TEST(SaveMessageAsEml, ReportsAMissingFolderOrADirectoryTarget) {
    std::string folder = TestFolder();
    struct Case {
        std::string path;
        int32_t hr;
        const char* reason;
    } cases[] = {
        {folder + "/no such folder/m.eml", MAPI_E_NOT_FOUND, "No such file or directory"},
        {folder, MAPI_E_DISK_ERROR, "Is a directory"},
        {folder + "/", MAPI_E_DISK_ERROR, "Is a directory"},
    };
    for (const Case& c : cases) {
        try {
            SaveMessageAsEml(Sample(), c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const MapiError& e) {
            EXPECT_EQ(e.hr(), c.hr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(FilesIn(folder).empty());
}

// A full disk, seen through the file size limit: the write fails part way, in a child process
// so that the limit stays there.
TEST(SaveMessageAsEml, AFailedWriteKeepsTheOldFileAndRemovesThePartialOne) {
    std::string folder = TestFolder();
    std::string path = folder + "/m.eml";
    std::ofstream(path) << "old contents";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            SaveMessageAsEml(Sample(), path);
        } catch (const MapiError& e) {
            _exit(std::string(e.what()).find("File too large") != std::string::npos ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error reported, 2: the error text lacks the reason";
    EXPECT_EQ(ReadFile(path), "old contents");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"m.eml"});
}

}  // namespace
}  // namespace mapi::eml::test
