// The file as the engine's trees and blocks see it. A durable store writes straight to the
// PstFile. A store that is not durable promises nothing after a crash, so its writes are held in
// memory and reach the file only at a write-out: the B-tree pages, table blocks and folder data
// that the next save replaces again are then never written at all. Reads see the held writes
// first; what is freed again is forgotten.
#pragma once
#include <cstdint>
#include <map>

#include "PstFile.h"

namespace mapi::pst {

class HeldFile {
public:
    explicit HeldFile(PstFile& file) : file_(file) {}

    PstFile& Disk() { return file_; }
    void Hold(bool hold) { hold_ = hold; }
    bool Holding() const { return hold_; }
    // The memory the held writes take.
    size_t HeldBytes() const { return heldBytes_; }

    void Read(uint64_t offset, uint8_t* data, size_t size);
    Bytes Read(uint64_t offset, size_t size);
    void Write(uint64_t offset, Bytes data);
    // The range is free space again: nothing held there will be needed.
    void Forget(uint64_t offset, uint64_t size);
    // Every held write reaches the file; a failure is raised and the writes stay held.
    void WriteOut();

private:
    void Cut(uint64_t offset, uint64_t size);
    PstFile& file_;
    std::map<uint64_t, Bytes> held_;  // by offset, never overlapping
    size_t heldBytes_ = 0;
    bool hold_ = false;
};

}  // namespace mapi::pst
