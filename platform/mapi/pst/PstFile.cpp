#include "PstFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    pending_.clear();
    pendingBytes_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PstFile::Fail(const char* what, int err) const {
    int32_t hr = err == ENOSPC || err == EDQUOT ? MAPI_E_STORE_FULL : MAPI_E_DISK_ERROR;
    std::string code = hr == MAPI_E_STORE_FULL ? "MAPI_E_STORE_FULL (0x8004060C)" : "MAPI_E_DISK_ERROR (0x80040116)";
    throw MapiError(hr, std::string("PST file \"") + path_ + "\": " + what + " failed: " + std::strerror(err) + ": " + code);
}

bool PstFile::Pending(uint64_t offset, size_t size) const {
    auto next = pending_.lower_bound(offset + size);
    if (next == pending_.begin()) return false;
    auto run = std::prev(next);
    return run->first + run->second.size() > offset;
}

void PstFile::Read(uint64_t offset, uint8_t* data, size_t size) {
    if (Pending(offset, size)) Flush();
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

// A write joins the gathered run it overlaps or touches, or starts one; runs that it bridges
// become one.
void PstFile::Write(uint64_t offset, const uint8_t* data, size_t size) {
    if (size >= kMaxGathered) {
        Flush();
        return WriteNow(offset, data, size);
    }
    uint64_t end = offset + size;
    auto first = pending_.upper_bound(offset);
    if (first != pending_.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset) --first;
    auto last = first;
    while (last != pending_.end() && last->first <= end) ++last;
    if (first == last) {
        pending_.emplace_hint(first, offset, Bytes(data, data + size));
        pendingBytes_ += size;
    } else if (std::next(first) == last && first->first <= offset) {  // within one run, or at its end
        Bytes& run = first->second;
        pendingBytes_ -= run.size();
        if (run.size() < end - first->first) run.resize(end - first->first);
        std::copy(data, data + size, run.begin() + long(offset - first->first));
        pendingBytes_ += run.size();
    } else {
        auto back = std::prev(last);
        uint64_t start = std::min(first->first, offset), stop = std::max(end, back->first + back->second.size());
        Bytes merged(stop - start);
        for (auto run = first; run != last; ++run) {
            std::copy(run->second.begin(), run->second.end(), merged.begin() + long(run->first - start));
            pendingBytes_ -= run->second.size();
        }
        std::copy(data, data + size, merged.begin() + long(offset - start));
        pending_.erase(first, last);
        pending_.emplace(start, std::move(merged));
        pendingBytes_ += stop - start;
    }
    if (pendingBytes_ >= kMaxGathered) Flush();
}

void PstFile::Flush() {
    try {
        for (auto& [offset, run] : pending_) WriteNow(offset, run.data(), run.size());
    } catch (...) {
        pending_.clear();  // the transaction that wrote it fails with this error
        pendingBytes_ = 0;
        throw;
    }
    pending_.clear();
    pendingBytes_ = 0;
}

void PstFile::WriteNow(uint64_t offset, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, data + done, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("write", errno);
        }
        done += size_t(n);
    }
}

void PstFile::Sync() {
    Flush();
    if (durable_ && ::fdatasync(fd_) != 0) Fail("sync", errno);
}

// A durable file grows by written zeros rather than a hole: the saves that later fill that room
// then overwrite blocks the file system has already allocated, and their barriers need not
// commit a block allocation and a new size each time. Space reserved with fallocate() would not
// do: marking its unwritten extents written is the same metadata change, at every barrier.
void PstFile::Resize(uint64_t size) {
    Flush();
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
