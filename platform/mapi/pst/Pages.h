// The 512-byte pages of the file (allocation maps, B-tree pages, the density list) and the
// variable-size blocks that hold node data: building them with their trailers, and checking
// the trailers of what is read back.
#pragma once
#include <string>

#include "PropValue.h"
#include "PstFormat.h"

namespace mapi::pst {

// `data` holds PageDataSize() bytes. Map pages carry no signature and their offset as id.
Bytes MakePage(const Form& f, uint8_t ptype, const Bytes& data, uint64_t ib, Bid bid);
// Checks type, CRC, signature and id of a page read at `ib`; raises MAPI_E_CORRUPT_DATA.
void CheckPage(const Form& f, const uint8_t* page, uint8_t ptype, uint64_t ib, Bid bid, const char* what);
inline void CheckPage(const Form& f, const Bytes& page, uint8_t ptype, uint64_t ib, Bid bid, const char* what) {
    CheckPage(f, page.data(), ptype, ib, bid, what);
}
Bid PageBid(const Form& f, const uint8_t* page);

// Size on disk of a block holding `size` bytes of data (data + trailer, 64-byte aligned).
inline uint64_t BlockDiskSize(const Form& f, size_t size) { return Align(size + f.BlockTrailerSize(), 64); }
// The block as stored: `data`, permutation-encoded when asked, with its trailer.
Bytes MakeBlock(const Form& f, const Bytes& data, uint64_t ib, Bid bid, bool permute);
// Checks the trailer of a block read at `ib` and returns its stored data.
Bytes CheckBlock(const Form& f, const Bytes& disk, size_t size, uint64_t ib, Bid bid);

}  // namespace mapi::pst
