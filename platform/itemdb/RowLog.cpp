#include "RowLog.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {
constexpr char kMagic[4] = {'I', 'D', 'B', 'R'};
constexpr size_t kHeaderSize = 12;  // magic, database id, batch
constexpr size_t kFirstSize = size_t(1) << 20;  // the file's size at the start of a batch

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::vector<uint8_t> ReadAll(int fd) {
    std::vector<uint8_t> all;
    uint8_t buffer[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.insert(all.end(), buffer, buffer + n);
        at += n;
    }
    return all;
}
}  // namespace

RowLog::~RowLog() { Close(); }

void RowLog::Unmap() {
    if (map_) ::munmap(map_, mapped_);
    map_ = nullptr;
    mapped_ = 0;
}

void RowLog::Close() {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    end_ = 0;
}

bool RowLog::Open(const std::string& databasePath) {
    path_ = databasePath + "-rows";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    uint8_t header[kHeaderSize];
    if (::pread(fd_, header, kHeaderSize, 0) == ssize_t(kHeaderSize) && std::memcmp(header, kMagic, 4) == 0) {
        databaseId_ = GetLE32(header + 4);
        batch_ = GetLE32(header + 8);
    }
    return true;
}

std::vector<std::u16string> RowLog::Records() const {
    std::vector<std::u16string> records;
    if (fd_ < 0) return records;
    std::vector<uint8_t> all = ReadAll(fd_);
    for (size_t at = kHeaderSize; at + 4 <= all.size();) {
        size_t bytes = GetLE32(&all[at]);
        if (bytes == 0 || bytes % 2 || at + 4 + bytes > all.size()) break;  // the end, or cut short by the crash
        std::u16string sql(bytes / 2, u'\0');
        std::memcpy(sql.data(), &all[at + 4], bytes);
        records.push_back(std::move(sql));
        at += 4 + bytes;
    }
    return records;
}

// The file is cut to nothing and grown again, so the old batch's records read as zeros.
bool RowLog::Start(uint32_t databaseId, uint32_t batch) {
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
    const size_t size = std::max(mapped_, kFirstSize);
    Unmap();
    if (!Reserve(size)) return false;
    std::memcpy(map_, kMagic, 4);
    PutLE32(map_ + 4, databaseId);
    PutLE32(map_ + 8, batch);
    databaseId_ = databaseId;
    batch_ = batch;
    end_ = kHeaderSize;
    return true;
}

// The room is allocated on the disk, not only made a hole, so that writing into the map can never
// meet a full disk (which would end the program); a full disk fails the append instead.
bool RowLog::Reserve(size_t bytes) {
    if (bytes <= mapped_) return true;
    const size_t size = std::max(bytes, mapped_ * 2);
    if (::posix_fallocate(fd_, 0, off_t(size)) != 0) return false;
    void* map = map_ ? ::mremap(map_, mapped_, size, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return false;  // the old map, if any, stays as it was
    map_ = static_cast<uint8_t*>(map);
    mapped_ = size;
    return true;
}

// The text goes in first and its length last, so a crash between the two leaves a zero length.
bool RowLog::Append(std::u16string_view sql) {
    const size_t bytes = sql.size() * 2;
    if (fd_ < 0 || end_ == 0 || bytes == 0 || bytes > UINT32_MAX || !Reserve(end_ + 4 + bytes)) return false;
    std::memcpy(map_ + end_ + 4, sql.data(), bytes);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // keeps the compiler from writing the length first
    PutLE32(map_ + end_, uint32_t(bytes));
    end_ += 4 + bytes;
    return true;
}

void RowLog::Remove() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    Close();
}
