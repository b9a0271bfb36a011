// One property value in its storage form: the little-endian bytes that both .msg and PST files
// keep, so values move between the formats without loss.
//
//   fixed types   `bytes` holds FixedSize(type) bytes (PT_BOOLEAN: one byte, 0 or 1;
//                 PT_SYSTIME: a FILETIME, 100 ns since 1601-01-01 UTC)
//   PT_UNICODE    UTF-16LE code units, no terminator
//   PT_STRING8    8-bit text in the message's code page, no terminator
//   PT_BINARY, PT_CLSID, PT_SVREID, PT_OBJECT (opaque payloads)   raw bytes
//   MV_FLAG|type  `values` holds one element per value, each in the form above; `bytes` is empty
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "PropTypes.h"

namespace mapi {

using Bytes = std::vector<uint8_t>;

struct PropValue {
    PropType type = PT_UNSPECIFIED;
    Bytes bytes;
    std::vector<Bytes> values;

    bool operator==(const PropValue&) const = default;

    static PropValue Int16(int16_t v);
    static PropValue Int32(int32_t v);
    static PropValue Int64(int64_t v);
    static PropValue Bool(bool v);
    static PropValue Double(double v);
    static PropValue SysTime(uint64_t filetime);
    static PropValue Unicode(const std::u16string& text);
    static PropValue String8(const std::string& bytes);
    static PropValue Binary(const Bytes& data);
    static PropValue OfType(PropType type, Bytes data);

    bool IsString() const { return type == PT_UNICODE || type == PT_STRING8; }
    // Integer view of PT_SHORT, PT_LONG, PT_I8, PT_BOOLEAN, PT_ERROR, PT_SYSTIME, PT_CURRENCY; 0 otherwise.
    int64_t AsInt64() const;
    int32_t AsInt32() const { return int32_t(AsInt64()); }
    bool AsBool() const { return AsInt64() != 0; }
    double AsDouble() const;
    uint64_t AsFileTime() const { return uint64_t(AsInt64()); }
    // PT_UNICODE as is; PT_STRING8 decoded from `codepage` (see CodePage.h); "" for other types.
    std::u16string AsUnicode(uint32_t codepage = 1252) const;
};

// Little-endian helpers shared by every reader and writer of the stand-in.
inline uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ReadLE64(const uint8_t* p) { return uint64_t(ReadLE32(p)) | (uint64_t(ReadLE32(p + 4)) << 32); }
inline void AppendLE16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void AppendLE32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void AppendLE64(Bytes& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

Bytes Utf16ToBytesLE(const std::u16string& text);
std::u16string BytesLEToUtf16(const uint8_t* data, size_t size);

}  // namespace mapi
