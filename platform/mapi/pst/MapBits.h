// The bits of one allocation map page, one per 64-byte slot (set: in use), most significant bit
// first as on disk, searched a 64-bit word at a time.
#pragma once
#include <array>
#include <cstdint>

namespace mapi::pst {

class MapBits {
public:
    static constexpr uint64_t kWords = 62;  // the 496 bytes of a map page
    static constexpr uint64_t kCount = kWords * 64;

    void Load(const uint8_t* disk);  // 496 bytes
    void Store(uint8_t* disk) const;
    bool Test(uint64_t slot) const { return (words_[slot / 64] >> (63 - slot % 64)) & 1; }
    void SetRange(uint64_t first, uint64_t end, bool used);  // slots [first, end)
    uint64_t NextFree(uint64_t from) const;  // kCount when there is none
    uint64_t NextUsed(uint64_t from) const;  // kCount when there is none
    // The first slot of a free run of `slots` that starts at a multiple of `align`; kCount when none.
    uint64_t FindRun(uint64_t slots, uint64_t align) const;

    struct Summary {
        uint16_t freeSlots = 0, longestRun = 0, freePages = 0;  // free pages: aligned runs of 8 slots
    };
    Summary Summarize() const;

private:
    std::array<uint64_t, kWords> words_{};
};

}  // namespace mapi::pst
