// The integrity and encoding primitives of the format: the CRC of pages, blocks and the header,
// the signature that ties a block or page to its offset, and the byte permutation that new
// files apply to data blocks.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mapi::pst {

// CRC-32 (reflected 0xEDB88320) started from 0 and not inverted at the end, computed by zlib
// several bytes a step.
uint32_t ComputeCrc(const uint8_t* data, size_t size, uint32_t crc = 0);
uint16_t ComputeSig(uint64_t ib, uint64_t bid);

void PermuteEncode(uint8_t* data, size_t size);
void PermuteDecode(uint8_t* data, size_t size);

}  // namespace mapi::pst
