#include "AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "MapiError.h"

namespace mapi::eml {

namespace {
int32_t ErrorCodeOf(int error) {
    switch (error) {
    case EACCES: case EPERM: case EROFS: return MAPI_E_NO_ACCESS;
    case ENOENT: case ENOTDIR: return MAPI_E_NOT_FOUND;
    default: return MAPI_E_DISK_ERROR;
    }
}

[[noreturn]] void Fail(const char* action, const std::string& path, int error) {
    throw MapiError(ErrorCodeOf(error), std::string(action) + " \"" + path + "\": " + std::strerror(error));
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new, exclusively created file in `folder`; its name goes to `tempPath`.
int CreateTemporary(const std::string& folder, const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "/.eml-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) Fail("Cannot create a file beside", target, errno);
    }
    Fail("Cannot create a file beside", target, EEXIST);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // no progress and no reason given
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}
}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) Fail("Cannot write", path, ENOENT);
    if (path.back() == '/') Fail("Cannot write", path, EISDIR);
    std::string tempPath;
    int fd = CreateTemporary(FolderOf(path), path, tempPath);
    bool written = WriteAll(fd, bytes);
    int error = written ? 0 : errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(tempPath.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(tempPath.c_str());
        Fail("Cannot write", path, error);
    }
}

}  // namespace mapi::eml
