// The PST file on disk: positioned reads and writes, durability barriers and growth, with every
// failure raised as a MapiError naming the file operation. A writable file is locked for one
// writer, a read-only one is shared with other readers. Writes wait in an overlay that reads see
// first, and reach the file together, in the order of their offsets. A durable file gathers them
// there until the next Sync(), Flush(), resize or 1 MB. A file that is not durable (a scratch
// store) promises nothing after a crash, so it holds them until Sync() alone: the B-tree pages,
// table blocks and folder data that the next save replaces again, and that are freed and
// forgotten before then, are never written at all. What never reached the file belonged to no
// commit and is dropped on Close().
#pragma once
#include <cstdint>
#include <string>

#include "PropValue.h"
#include "WriteOverlay.h"

struct iovec;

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
    void Write(uint64_t offset, Bytes data);
    // Straight to the file, past the overlay: the header, between two barriers.
    void WriteNow(uint64_t offset, const uint8_t* data, size_t size);
    void WriteNow(uint64_t offset, const Bytes& data) { WriteNow(offset, data.data(), data.size()); }
    // The range is free space again: nothing written there needs to reach the file.
    void Forget(uint64_t offset, uint64_t size) { overlay_.Cut(offset, size); }
    void Flush();  // a durable file's gathered writes reach the file; a failure is raised here
    // Every write reaches the file, then a durability barrier when the file is durable. When the
    // file is not durable, a failure leaves the writes held for the next Sync().
    void Sync();
    void SetDurable(bool durable) { durable_ = durable; }
    bool Durable() const { return durable_; }
    size_t UnwrittenMemory() const { return overlay_.Memory(); }  // what the overlay takes
    void Close();  // gives the file, and its lock, back
    void Resize(uint64_t size);  // a durable file grows by written zeros, a scratch one by a hole
    uint64_t Size();
    bool Writable() const { return writable_; }
    const std::string& Path() const { return path_; }
    void SetPath(const std::string& path) { path_ = path; }  // after the file was linked under another name

private:
    [[noreturn]] void Fail(const char* what, int err) const;
    void ReadFile(uint64_t offset, uint8_t* data, size_t size);
    void WriteOut();
    void WriteAll(uint64_t offset, ::iovec* pieces, int count);
    std::string path_;
    WriteOverlay overlay_;
    int fd_ = -1;
    bool writable_ = false;
    bool durable_ = true;
};

}  // namespace mapi::pst
