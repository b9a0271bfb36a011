// The file header: the roots of both B-trees, the id counters and the allocation state, kept
// consistent by its two CRCs.
#pragma once
#include <array>
#include <cstdint>

#include "PropValue.h"
#include "PstFormat.h"

namespace mapi::pst {

struct Bref {
    Bid bid = 0;
    uint64_t ib = 0;
    bool operator==(const Bref&) const = default;
};

struct Header {
    Form form;
    Bid nextBlockBid = 4;
    Bid nextPageBid = 4;
    uint32_t unique = 0;
    std::array<uint32_t, 32> nextNidIndex{};
    uint64_t fileEof = 0;
    uint64_t lastAMap = 0;
    uint64_t amapFree = 0;
    uint64_t pmapFree = 0;
    Bref nbt, bbt;
    uint8_t amapValid = kAMapInvalid;
    uint8_t crypt = kCryptPermute;
    Bytes raw;  // the bytes as read, so fields this engine does not interpret are kept

    static Header New(bool unicode);
    // Validates magic, version and CRCs; raises MAPI_E_CORRUPT_DATA naming what is wrong.
    static Header Decode(const Bytes& bytes);
    Bytes Encode() const;
};

}  // namespace mapi::pst
