#include "MapBits.h"

#include <algorithm>
#include <bit>

namespace mapi::pst {

namespace {
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
// 0x80 in every byte of `w` that is zero, nothing elsewhere.
uint64_t ZeroBytes(uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); }
// Counted without a hardware instruction, which the build does not assume.
uint64_t Ones(uint64_t w) {
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (w * 0x0101010101010101ull) >> 56;
}
// The bits of slots [from % 64, 64) of a word.
uint64_t From(uint64_t from) { return ~uint64_t(0) >> (from % 64); }
}  // namespace

void MapBits::Load(const uint8_t* disk) {
    for (uint64_t k = 0; k < kWords; ++k) {
        uint64_t w = 0;
        for (int b = 0; b < 8; ++b) w = w << 8 | disk[8 * k + b];
        words_[k] = w;
    }
}

void MapBits::Store(uint8_t* disk) const {
    for (uint64_t k = 0; k < kWords; ++k)
        for (int b = 0; b < 8; ++b) disk[8 * k + b] = uint8_t(words_[k] >> (56 - 8 * b));
}

void MapBits::SetRange(uint64_t first, uint64_t end, bool used) {
    while (first < end) {
        uint64_t k = first / 64, stop = std::min(end, (k + 1) * 64);
        uint64_t mask = From(first) & ~(stop % 64 ? From(stop) : 0);
        if (used) words_[k] |= mask;
        else words_[k] &= ~mask;
        first = stop;
    }
}

uint64_t MapBits::NextFree(uint64_t from) const {
    for (uint64_t k = from / 64; k < kWords; ++k) {
        uint64_t x = ~words_[k] & (k == from / 64 ? From(from) : ~uint64_t(0));
        if (x) return k * 64 + uint64_t(std::countl_zero(x));
    }
    return kCount;
}

uint64_t MapBits::NextUsed(uint64_t from) const {
    for (uint64_t k = from / 64; k < kWords; ++k) {
        uint64_t x = words_[k] & (k == from / 64 ? From(from) : ~uint64_t(0));
        if (x) return k * 64 + uint64_t(std::countl_zero(x));
    }
    return kCount;
}

uint64_t MapBits::FindRun(uint64_t slots, uint64_t align) const {
    if (slots == 8 && align == 8) {  // a page: a zero byte
        for (uint64_t k = 0; k < kWords; ++k)
            if (uint64_t z = ZeroBytes(words_[k])) return k * 64 + uint64_t(std::countl_zero(z));
        return kCount;
    }
    for (uint64_t at = 0;;) {
        uint64_t start = NextFree(at);
        if (start % align) start += align - start % align;
        if (start >= kCount) return kCount;
        if (Test(start)) {
            at = start;
            continue;
        }
        uint64_t end = NextUsed(start);
        if (end - start >= slots) return start;
        at = end;
    }
}

MapBits::Summary MapBits::Summarize() const {
    Summary s;
    uint64_t used = 0, pages = 0;
    for (uint64_t w : words_) {
        used += Ones(w);
        pages += Ones(ZeroBytes(w));
    }
    s.freeSlots = uint16_t(kCount - used);
    s.freePages = uint16_t(pages);
    for (uint64_t at = NextFree(0); at < kCount;) {
        uint64_t end = NextUsed(at);
        s.longestRun = std::max<uint16_t>(s.longestRun, uint16_t(end - at));
        at = end < kCount ? NextFree(end) : kCount;
    }
    return s;
}

}  // namespace mapi::pst
