#include "PstFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "MapiError.h"

namespace mapi::pst {

PstFile::PstFile(const std::string& path, Mode mode) : path_(path), writable_(mode != Mode::OpenRead) {
    int flags = O_CLOEXEC;
    if (mode == Mode::CreateNew) flags |= O_RDWR | O_CREAT | O_EXCL;
    else flags |= writable_ ? O_RDWR : O_RDONLY;
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0 && mode == Mode::OpenWrite && (errno == EACCES || errno == EROFS)) {
        writable_ = false;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        int err = errno;
        if (err == EEXIST)
            throw MapiError(MAPI_E_COLLISION, "The PST file \"" + path + "\" already exists: MAPI_E_COLLISION (0x80040604)");
        if (err == ENOENT)
            throw MapiError(MAPI_E_NOT_FOUND, "The PST file \"" + path + "\" was not found: MAPI_E_NOT_FOUND (0x8004010F)");
        if (err == EACCES || err == EPERM)
            throw MapiError(MAPI_E_NO_ACCESS, "No access to the PST file \"" + path + "\": " + std::strerror(err));
        Fail("open", err);
    }
    struct stat st;
    if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw MapiError(MAPI_E_INVALID_PARAMETER, "\"" + path + "\" is not a regular file");
    }
    // One writer or any number of readers, across processes and within one.
    if (::flock(fd_, (writable_ ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd_);
        fd_ = -1;
        if (err == EWOULDBLOCK)
            throw MapiError(MAPI_E_NO_ACCESS, "The PST file \"" + path + "\" is in use by another program: MAPI_E_NO_ACCESS (0x80070005)");
        Fail("lock", err);
    }
}

PstFile::~PstFile() { Close(); }

void PstFile::Close() {
    overlay_.Clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PstFile::Fail(const char* what, int err) const {
    int32_t hr = err == ENOSPC || err == EDQUOT ? MAPI_E_STORE_FULL : MAPI_E_DISK_ERROR;
    std::string code = hr == MAPI_E_STORE_FULL ? "MAPI_E_STORE_FULL (0x8004060C)" : "MAPI_E_DISK_ERROR (0x80040116)";
    throw MapiError(hr, std::string("PST file \"") + path_ + "\": " + what + " failed: " + std::strerror(err) + ": " + code);
}

void PstFile::Read(uint64_t offset, uint8_t* data, size_t size) {
    if (!overlay_.Holds(offset, size)) ReadFile(offset, data, size);
    overlay_.LayOver(offset, data, size);
}

void PstFile::ReadFile(uint64_t offset, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd_, data + done, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("read", errno);
        }
        if (n == 0)
            throw MapiError(MAPI_E_CORRUPT_DATA, "The PST file \"" + path_ + "\" is damaged: it ends at a point where data " +
                                                     "is expected (offset " + std::to_string(offset + done) +
                                                     "): MAPI_E_CORRUPT_DATA (0x8004011B)");
        done += size_t(n);
    }
}

Bytes PstFile::Read(uint64_t offset, size_t size) {
    Bytes out(size);
    Read(offset, out.data(), size);
    return out;
}

namespace {
constexpr size_t kMaxGathered = 1 << 20;
}

void PstFile::Write(uint64_t offset, Bytes data) {
    overlay_.Put(offset, std::move(data));
    if (durable_ && overlay_.Memory() >= kMaxGathered) WriteOut();
}

void PstFile::WriteNow(uint64_t offset, const uint8_t* data, size_t size) {
    overlay_.Cut(offset, size);
    iovec piece{const_cast<uint8_t*>(data), size};
    WriteAll(offset, &piece, 1);
}

void PstFile::Flush() {
    if (durable_) WriteOut();
}

// Runs that touch go out in one call.
void PstFile::WriteOut() {
    std::vector<iovec> pieces;
    uint64_t start = 0, next = 0;
    try {
        for (auto& [offset, run] : overlay_.runs()) {
            if (!pieces.empty() && (offset != next || pieces.size() == IOV_MAX)) {
                WriteAll(start, pieces.data(), int(pieces.size()));
                pieces.clear();
            }
            if (pieces.empty()) start = offset;
            pieces.push_back({const_cast<uint8_t*>(run.data()), run.size()});
            next = offset + run.size();
        }
        if (!pieces.empty()) WriteAll(start, pieces.data(), int(pieces.size()));
    } catch (...) {
        // A durable file's writes belong to the transaction this failure fails; held ones to
        // saves that returned, which the next write-out carries.
        if (durable_) overlay_.Clear();
        throw;
    }
    overlay_.Clear();
}

void PstFile::WriteAll(uint64_t offset, iovec* pieces, int count) {
    while (count > 0) {
        ssize_t n = ::pwritev(fd_, pieces, count, off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("write", errno);
        }
        offset += uint64_t(n);
        size_t left = size_t(n);
        for (; count > 0 && left >= pieces->iov_len; ++pieces, --count) left -= pieces->iov_len;
        if (count > 0) {
            pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
}

void PstFile::Sync() {
    WriteOut();
    if (durable_ && ::fdatasync(fd_) != 0) Fail("sync", errno);
}

// A durable file grows by written zeros rather than a hole: the saves that later fill that room
// then overwrite blocks the file system has already allocated, and their barriers need not
// commit a block allocation and a new size each time. Space reserved with fallocate() would not
// do: marking its unwritten extents written is the same metadata change, at every barrier.
void PstFile::Resize(uint64_t size) {
    uint64_t current = durable_ ? Size() : 0;
    if (!durable_ || current >= size) {
        if (::ftruncate(fd_, off_t(size)) != 0) Fail("resize", errno);
        return;
    }
    static const Bytes zeros(64 * 1024, 0);
    for (uint64_t at = current; at < size; at += zeros.size())
        WriteNow(at, zeros.data(), size_t(std::min<uint64_t>(zeros.size(), size - at)));
}

uint64_t PstFile::Size() {
    Flush();
    struct stat st;
    if (::fstat(fd_, &st) != 0) Fail("stat", errno);
    return uint64_t(st.st_size);
}

}  // namespace mapi::pst
