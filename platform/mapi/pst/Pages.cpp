#include "Pages.h"

#include "Checksums.h"
#include "Codec.h"

namespace mapi::pst {

namespace {
bool IsMapPage(uint8_t ptype) {
    return ptype == kPageAMap || ptype == kPagePMap || ptype == kPageFMap || ptype == kPageFPMap;
}
}  // namespace

Bytes MakePage(const Form& f, uint8_t ptype, const Bytes& data, uint64_t ib, Bid bid) {
    Bytes page(kPageSize, 0);
    std::copy(data.begin(), data.begin() + long(std::min(data.size(), f.PageDataSize())), page.begin());
    size_t t = f.PageDataSize();
    page[t] = page[t + 1] = ptype;
    if (IsMapPage(ptype)) bid = ib;
    else PutLE16(&page[t + 2], ComputeSig(ib, bid));
    uint32_t crc = ComputeCrc(page.data(), f.PageDataSize());
    if (f.unicode) {
        PutLE32(&page[t + 4], crc);
        PutLE64(&page[t + 8], bid);
    } else {
        PutLE32(&page[t + 4], uint32_t(bid));
        PutLE32(&page[t + 8], crc);
    }
    return page;
}

Bid PageBid(const Form& f, const uint8_t* page) {
    size_t t = f.PageDataSize();
    return f.unicode ? ReadLE64(&page[t + 8]) : ReadLE32(&page[t + 4]);
}

void CheckPage(const Form& f, const uint8_t* page, uint8_t ptype, uint64_t ib, Bid bid, const char* what) {
    size_t t = f.PageDataSize();
    auto where = [&] { return what + std::string(" at offset ") + Hex(ib); };
    PST_REQUIRE(page[t] == ptype && page[t + 1] == ptype, where() + " has the wrong page type");
    uint32_t crc = f.unicode ? ReadLE32(&page[t + 4]) : ReadLE32(&page[t + 8]);
    PST_REQUIRE(crc == ComputeCrc(page, f.PageDataSize()), where() + " fails its CRC");
    Bid stored = PageBid(f, page);
    if (IsMapPage(ptype)) return;
    PST_REQUIRE(stored == bid, where() + " carries id " + Hex(stored) + " instead of " + Hex(bid));
    PST_REQUIRE(ReadLE16(&page[t + 2]) == ComputeSig(ib, bid), where() + " has a wrong signature");
}

Bytes MakeBlock(const Form& f, const Bytes& data, uint64_t ib, Bid bid, bool permute) {
    Bytes block(BlockDiskSize(f, data.size()), 0);
    std::copy(data.begin(), data.end(), block.begin());
    if (permute) PermuteEncode(block.data(), data.size());
    uint8_t* t = &block[block.size() - f.BlockTrailerSize()];
    PutLE16(t, uint16_t(data.size()));
    PutLE16(t + 2, ComputeSig(ib, bid));
    uint32_t crc = ComputeCrc(block.data(), data.size());
    if (f.unicode) {
        PutLE32(t + 4, crc);
        PutLE64(t + 8, bid);
    } else {
        PutLE32(t + 4, uint32_t(bid));
        PutLE32(t + 8, crc);
    }
    return block;
}

Bytes CheckBlock(const Form& f, const Bytes& disk, size_t size, uint64_t ib, Bid bid) {
    auto where = [&] { return "block " + Hex(bid) + " at offset " + Hex(ib); };
    PST_REQUIRE(disk.size() == BlockDiskSize(f, size), where() + " has a wrong size");
    const uint8_t* t = &disk[disk.size() - f.BlockTrailerSize()];
    PST_REQUIRE(ReadLE16(t) == size, where() + " has a size that does not match the block index");
    Bid stored = f.unicode ? ReadLE64(t + 8) : ReadLE32(t + 4);
    PST_REQUIRE(stored == bid, where() + " carries id " + Hex(stored));
    PST_REQUIRE(ReadLE16(t + 2) == ComputeSig(ib, bid), where() + " has a wrong signature");
    uint32_t crc = f.unicode ? ReadLE32(t + 4) : ReadLE32(t + 8);
    PST_REQUIRE(crc == ComputeCrc(disk.data(), size), where() + " fails its CRC");
    return Bytes(disk.begin(), disk.begin() + long(size));
}

}  // namespace mapi::pst
