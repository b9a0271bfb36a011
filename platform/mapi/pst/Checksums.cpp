#include "Checksums.h"

#include <zlib.h>

#include <array>

namespace mapi::pst {

namespace {
// The forward substitution of the permutation encoding.
constexpr uint8_t kEncode[256] = {
    65,  54,  19,  98,  168, 33,  110, 187, 244, 22,  204, 4,   127, 100, 232, 93,  30,  242, 203, 42,  116, 197,
    94,  53,  210, 149, 71,  158, 150, 45,  154, 136, 76,  125, 132, 63,  219, 172, 49,  182, 72,  95,  246, 196,
    216, 57,  139, 231, 35,  59,  56,  142, 200, 193, 223, 37,  177, 32,  165, 70,  96,  78,  156, 251, 170, 211,
    86,  81,  69,  124, 85,  0,   7,   201, 43,  157, 133, 155, 9,   160, 143, 173, 179, 15,  99,  171, 137, 75,
    215, 167, 21,  90,  113, 102, 66,  191, 38,  74,  107, 152, 250, 234, 119, 83,  178, 112, 5,   44,  253, 89,
    58,  134, 126, 206, 6,   235, 130, 120, 87,  199, 141, 67,  175, 180, 28,  212, 91,  205, 226, 233, 39,  79,
    195, 8,   114, 128, 207, 176, 239, 245, 40,  109, 190, 48,  77,  52,  146, 213, 14,  60,  34,  50,  229, 228,
    249, 159, 194, 209, 10,  129, 18,  225, 238, 145, 131, 118, 227, 151, 230, 97,  138, 23,  121, 164, 183, 220,
    144, 122, 92,  140, 2,   166, 202, 105, 222, 80,  26,  17,  147, 185, 82,  135, 88,  252, 237, 29,  55,  73,
    27,  106, 224, 41,  51,  153, 189, 108, 217, 148, 243, 64,  84,  111, 240, 198, 115, 184, 214, 62,  101, 24,
    68,  31,  221, 103, 16,  241, 12,  25,  236, 174, 3,   161, 20,  123, 169, 11,  255, 248, 163, 192, 162, 1,
    247, 46,  188, 36,  104, 117, 13,  254, 186, 47,  181, 208, 218, 61,
};

std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[kEncode[i]] = uint8_t(i);
    return table;
}
const std::array<uint8_t, 256> kDecode = MakeDecodeTable();
}  // namespace

uint32_t ComputeCrc(const uint8_t* data, size_t size, uint32_t crc) {
    // zlib's CRC-32 is the same polynomial with the value inverted before and after.
    return ~uint32_t(crc32_z(~crc, data, size));
}

uint16_t ComputeSig(uint64_t ib, uint64_t bid) {
    ib ^= bid;
    return uint16_t(uint16_t(ib >> 16) ^ uint16_t(ib));
}

void PermuteEncode(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = kEncode[data[i]];
}

void PermuteDecode(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = kDecode[data[i]];
}

}  // namespace mapi::pst
