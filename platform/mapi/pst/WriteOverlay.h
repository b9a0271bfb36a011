// Writes that have not reached the file yet, as runs by offset that never overlap: a later write
// replaces what it covers of earlier ones, a read lays the runs over the file's bytes, and a range
// that is free space again is cut out, so that what was written there never reaches the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

#include "PropValue.h"

namespace mapi::pst {

class WriteOverlay {
public:
    using Runs = std::map<uint64_t, Bytes>;

    void Put(uint64_t offset, Bytes data);
    void Cut(uint64_t offset, uint64_t size);
    // Whether one run holds all of [offset, offset + size), so that the file need not be read.
    bool Holds(uint64_t offset, size_t size) const;
    // Copies what the runs hold of [offset, offset + size) over `data`.
    void LayOver(uint64_t offset, uint8_t* data, size_t size) const;
    const Runs& runs() const { return runs_; }
    // The memory the runs take, with what each costs beside its bytes.
    size_t Memory() const { return memory_; }
    void Clear();

private:
    Runs runs_;
    size_t memory_ = 0;
};

}  // namespace mapi::pst
