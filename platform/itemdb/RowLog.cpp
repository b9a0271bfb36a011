#include "RowLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr char kMagic[4] = {'I', 'D', 'B', 'R'};
constexpr size_t kHeaderSize = 12;  // magic, database id, batch

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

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

void RowLog::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RowLog::Open(const std::string& databasePath) {
    path_ = databasePath + "-rows";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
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
        if (bytes % 2 || at + 4 + bytes > all.size()) break;  // cut short by the crash
        std::u16string sql(bytes / 2, u'\0');
        std::memcpy(sql.data(), &all[at + 4], bytes);
        records.push_back(std::move(sql));
        at += 4 + bytes;
    }
    return records;
}

bool RowLog::Start(uint32_t databaseId, uint32_t batch) {
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    PutLE32(header + 4, databaseId);
    PutLE32(header + 8, batch);
    databaseId_ = databaseId;
    batch_ = batch;
    return WriteAll(fd_, header, kHeaderSize);
}

bool RowLog::Append(std::u16string_view sql) {
    if (fd_ < 0) return false;
    record_.resize(4 + sql.size() * 2);
    PutLE32(record_.data(), uint32_t(sql.size() * 2));
    std::memcpy(record_.data() + 4, sql.data(), sql.size() * 2);
    return WriteAll(fd_, record_.data(), record_.size());
}

void RowLog::Remove() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    Close();
}
