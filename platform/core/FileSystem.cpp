#include "FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "SystemError.h"

namespace {
BOOL Result(bool ok) {
    SetLastError(ok ? 0 : DWORD(errno));
    return ok ? TRUE : FALSE;
}

bool CopyContents(int in, int out) {
    char buffer[1 << 16];
    while (true) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}
}  // namespace

bool PathExists(const CString& path) { return access(path.ToUtf8().c_str(), F_OK) == 0; }

bool IsDirectory(const CString& path) {
    struct stat st;
    return stat(path.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t GetFileSizeOf(const CString& path) {
    struct stat st;
    if (stat(path.ToUtf8().c_str(), &st) != 0) {
        SetLastError(DWORD(errno));
        return -1;
    }
    return int64_t(st.st_size);
}

BOOL CreateDirectoryW(const CString& path) { return Result(mkdir(path.ToUtf8().c_str(), 0777) == 0); }
BOOL RemoveDirectoryW(const CString& path) { return Result(rmdir(path.ToUtf8().c_str()) == 0); }
BOOL DeleteFileW(const CString& path) { return Result(unlink(path.ToUtf8().c_str()) == 0); }
BOOL MoveFileW(const CString& from, const CString& to) {
    return Result(rename(from.ToUtf8().c_str(), to.ToUtf8().c_str()) == 0);
}

BOOL CopyFileW(const CString& from, const CString& to, BOOL failIfExists) {
    int in = open(from.ToUtf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Result(false);
    struct stat st;
    fstat(in, &st);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int out = open(to.ToUtf8().c_str(), flags, st.st_mode & 0777);
    if (out < 0) {
        int saved = errno;
        close(in);
        errno = saved;
        return Result(false);
    }
    bool ok = CopyContents(in, out);
    int saved = errno;
    ok = (close(out) == 0) && ok;
    close(in);
    if (!ok) {
        unlink(to.ToUtf8().c_str());  // no half-copied file stays behind
        errno = saved ? saved : errno;
    }
    return Result(ok);
}

bool GetFileIdentity(const CString& path, FileIdentity& identity) {
    struct stat st;
    if (stat(path.ToUtf8().c_str(), &st) != 0) {
        SetLastError(DWORD(errno));
        return false;
    }
    identity = FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

std::vector<FindEntry> ListDirectory(const CString& folder) {
    std::vector<FindEntry> entries;
    std::string base = folder.ToUtf8();
    DIR* dir = opendir(base.c_str());
    if (!dir) {
        SetLastError(DWORD(errno));
        return entries;
    }
    while (dirent* e = readdir(dir)) {
        FindEntry entry;
        entry.name = CString(e->d_name);
        struct stat st;
        std::string full = base + "/" + e->d_name;
        entry.isLink = lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (stat(full.c_str(), &st) == 0) {
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.size = int64_t(st.st_size);
        } else {
            entry.isDirectory = e->d_type == DT_DIR;
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    SetLastError(0);
    return entries;
}
