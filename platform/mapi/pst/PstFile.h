// The PST file on disk: positioned reads and writes, durability barriers and growth, with every
// failure raised as a MapiError naming the file operation. A writable file is locked for one
// writer, a read-only one is shared with other readers. Writes are gathered: those that touch or
// overlap one another become one run, and the runs reach the file in the order of their offsets
// at the latest by the next Sync() (or Flush(), or a read or resize that needs them); what was
// never flushed belonged to no commit and is dropped on Close().
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "PropValue.h"

namespace mapi::pst {

class PstFile {
public:
    enum class Mode { CreateNew, OpenRead, OpenWrite };
    PstFile(const std::string& path, Mode mode);
    ~PstFile();
    PstFile(const PstFile&) = delete;
    PstFile& operator=(const PstFile&) = delete;

    // Reads exactly `size` bytes; a read past the end of the file is damage.
    void Read(uint64_t offset, uint8_t* data, size_t size);
    Bytes Read(uint64_t offset, size_t size);
    void Write(uint64_t offset, const uint8_t* data, size_t size);
    void Write(uint64_t offset, const Bytes& data) { Write(offset, data.data(), data.size()); }
    void Flush();  // the gathered writes reach the file; a failure is raised here
    void Sync();   // flushes, then a durability barrier (none when the file is not durable)
    void SetDurable(bool durable) { durable_ = durable; }
    void Close();  // gives the file, and its lock, back
    void Resize(uint64_t size);  // a durable file grows by written zeros, a scratch one by a hole
    uint64_t Size();
    bool Writable() const { return writable_; }
    const std::string& Path() const { return path_; }
    void SetPath(const std::string& path) { path_ = path; }  // after the file was linked under another name

private:
    [[noreturn]] void Fail(const char* what, int err) const;
    void WriteNow(uint64_t offset, const uint8_t* data, size_t size);
    bool Pending(uint64_t offset, size_t size) const;  // whether gathered writes overlap those bytes
    std::string path_;
    std::map<uint64_t, Bytes> pending_;  // gathered writes: runs by offset, apart from one another
    size_t pendingBytes_ = 0;
    int fd_ = -1;
    bool writable_ = false;
    bool durable_ = true;
};

}  // namespace mapi::pst
