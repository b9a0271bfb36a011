// File-system calls of the program, on UTF-16 paths. Failures set the thread's last error
// (SystemError.h) to the errno of the failing call and return FALSE / -1 / an empty result.
#pragma once
#include <cstdint>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

// The separator of file-system paths.
constexpr char16_t PATH_SEPARATOR = u'/';

bool PathExists(const CString& path);  // files and folders alike
bool IsDirectory(const CString& path);
int64_t GetFileSizeOf(const CString& path);  // -1 when it cannot be read
BOOL CreateDirectoryW(const CString& path);  // one level, mode 0777 & ~umask
BOOL RemoveDirectoryW(const CString& path);  // an empty folder
BOOL DeleteFileW(const CString& path);
BOOL CopyFileW(const CString& from, const CString& to, BOOL failIfExists);
BOOL MoveFileW(const CString& from, const CString& to);

struct FindEntry {
    CString name;
    bool isDirectory = false;  // a link to a folder counts as a folder
    bool isLink = false;       // the entry itself is a symbolic link
    int64_t size = 0;
};

// Which file or folder a path leads to (links followed): two paths with equal identities name one
// and the same file-system object.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
// False when the path leads nowhere.
bool GetFileIdentity(const CString& path, FileIdentity& identity);

// The entries of a folder in the file system's own order, "." and ".." included as the Windows
// search returns them. Links to folders count as folders.
std::vector<FindEntry> ListDirectory(const CString& folder);
