#include "PropValue.h"

#include <cstring>

#include "CodePage.h"

namespace mapi {

namespace {
PropValue Fixed(PropType type, uint64_t raw, size_t size) {
    PropValue v;
    v.type = type;
    for (size_t i = 0; i < size; ++i) v.bytes.push_back(uint8_t(raw >> (8 * i)));
    return v;
}
}  // namespace

PropValue PropValue::Int16(int16_t v) { return Fixed(PT_SHORT, uint16_t(v), 2); }
PropValue PropValue::Int32(int32_t v) { return Fixed(PT_LONG, uint32_t(v), 4); }
PropValue PropValue::Int64(int64_t v) { return Fixed(PT_I8, uint64_t(v), 8); }
PropValue PropValue::Bool(bool v) { return Fixed(PT_BOOLEAN, v ? 1 : 0, 1); }
PropValue PropValue::SysTime(uint64_t filetime) { return Fixed(PT_SYSTIME, filetime, 8); }

PropValue PropValue::Double(double d) {
    uint64_t raw;
    std::memcpy(&raw, &d, sizeof raw);
    return Fixed(PT_DOUBLE, raw, 8);
}

PropValue PropValue::Unicode(const std::u16string& text) { return OfType(PT_UNICODE, Utf16ToBytesLE(text)); }
PropValue PropValue::String8(const std::string& bytes) { return OfType(PT_STRING8, Bytes(bytes.begin(), bytes.end())); }
PropValue PropValue::Binary(const Bytes& data) { return OfType(PT_BINARY, data); }

PropValue PropValue::OfType(PropType type, Bytes data) {
    PropValue v;
    v.type = type;
    v.bytes = std::move(data);
    return v;
}

int64_t PropValue::AsInt64() const {
    switch (type) {
    case PT_SHORT: return bytes.size() >= 2 ? int16_t(ReadLE16(bytes.data())) : 0;
    case PT_LONG:
    case PT_ERROR: return bytes.size() >= 4 ? int32_t(ReadLE32(bytes.data())) : 0;
    case PT_BOOLEAN: return !bytes.empty() && bytes[0] != 0;
    case PT_I8:
    case PT_SYSTIME:
    case PT_CURRENCY: return bytes.size() >= 8 ? int64_t(ReadLE64(bytes.data())) : 0;
    default: return 0;
    }
}

double PropValue::AsDouble() const {
    if ((type == PT_DOUBLE || type == PT_APPTIME) && bytes.size() >= 8) {
        uint64_t raw = ReadLE64(bytes.data());
        double d;
        std::memcpy(&d, &raw, sizeof d);
        return d;
    }
    if (type == PT_FLOAT && bytes.size() >= 4) {
        uint32_t raw = ReadLE32(bytes.data());
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return f;
    }
    return double(AsInt64());
}

std::u16string PropValue::AsUnicode(uint32_t codepage) const {
    if (type == PT_UNICODE) return BytesLEToUtf16(bytes.data(), bytes.size());
    if (type == PT_STRING8) return DecodeCodePage(std::string(bytes.begin(), bytes.end()), codepage);
    return {};
}

Bytes Utf16ToBytesLE(const std::u16string& text) {
    Bytes out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) AppendLE16(out, uint16_t(c));
    return out;
}

std::u16string BytesLEToUtf16(const uint8_t* data, size_t size) {
    std::u16string out;
    out.reserve(size / 2);
    for (size_t i = 0; i + 1 < size; i += 2) out.push_back(char16_t(ReadLE16(data + i)));
    return out;
}

}  // namespace mapi
