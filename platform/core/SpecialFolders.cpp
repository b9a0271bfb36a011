#include "SpecialFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {
// A folder that only this user can write into: a real folder (no link), owned by us, mode 0700.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 0077) == 0;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// $HOME, else the user's home folder in the user database; /tmp only when there is none.
std::string HomeFolder() {
    std::string home = EnvOr("HOME", "");
    if (!home.empty()) return home;
    struct passwd entry;
    struct passwd* user = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &user) == 0 && user && user->pw_dir && *user->pw_dir)
        return user->pw_dir;
    return "/tmp";
}

// Creates every missing folder of an absolute path, each with mode 0700.
void MakePrivateFolders(const std::string& path) {
    for (size_t end = path.find('/', 1); ; end = path.find('/', end + 1)) {
        mkdir(path.substr(0, end).c_str(), 0700);
        if (end == std::string::npos) return;
    }
}
}  // namespace

CString GetTempPathW() {
    std::string runtime = EnvOr("XDG_RUNTIME_DIR", "");
    if (!runtime.empty() && IsPrivateFolder(runtime)) return CString(runtime + "/");
    std::string base = EnvOr("TMPDIR", "/tmp");
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string own = base + "/drevik-" + std::to_string(geteuid());
    mkdir(own.c_str(), 0700);
    if (!IsPrivateFolder(own)) return CString();
    return CString(own + "/");
}

CString GetModuleFileNameW() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? CString(std::string(buffer, size_t(n))) : CString();
}

CString GetUserConfigFolder() {
    std::string folder = EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
    mkdir(folder.c_str(), 0700);
    return CString(folder);
}

CString GetUserDataFolder() {
    std::string base = EnvOr("XDG_DATA_HOME", "");
    if (base.empty() || base.front() != '/') base = HomeFolder() + "/.local/share";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/" + USER_DATA_FOLDER_NAME;
    MakePrivateFolders(folder);
    return CString(folder);
}
