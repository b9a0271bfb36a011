#include "SpecialFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "SystemError.h"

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
}  // namespace

CString GetTempBaseFolder() {
    std::string base = EnvOr("TMPDIR", "/tmp");
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return CString(base);
}

CString GetTempPathW() {
    const std::string base = GetTempBaseFolder().ToUtf8();
    // The unique folder made when the usual name was taken, per base folder.
    static std::mutex lock;
    static std::map<std::string, std::string> madeInstead;
    std::lock_guard<std::mutex> guard(lock);
    auto made = madeInstead.find(base);
    if (made != madeInstead.end() && IsPrivateFolder(made->second)) return CString(made->second + "/");
    const std::string own = base + "/drevik-" + std::to_string(geteuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastError(DWORD(errno));
        return CString();
    }
    if (IsPrivateFolder(own)) return CString(own + "/");
    std::string pattern = own + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        SetLastError(DWORD(errno));
        return CString();
    }
    madeInstead[base] = pattern;
    return CString(pattern + "/");
}

CString GetModuleFileNameW() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? CString(std::string(buffer, size_t(n))) : CString();
}

CString GetUserConfigFolder() {
    std::string folder = EnvOr("XDG_CONFIG_HOME", EnvOr("HOME", "/tmp") + "/.config");
    mkdir(folder.c_str(), 0700);
    return CString(folder);
}
