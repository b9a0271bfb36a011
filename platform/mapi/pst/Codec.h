// Small helpers shared by the encoders and decoders of the engine: fixed-offset little-endian
// access, ids whose width depends on the form, and the error raised for damaged files.
#pragma once
#include <cstdint>
#include <string>

#include "MapiError.h"
#include "PropValue.h"
#include "PstFormat.h"

namespace mapi::pst {

inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutLE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint64_t GetId(const uint8_t* p, const Form& f) { return f.unicode ? ReadLE64(p) : ReadLE32(p); }
inline void PutId(uint8_t* p, uint64_t v, const Form& f) {
    if (f.unicode) PutLE64(p, v);
    else PutLE32(p, uint32_t(v));
}

[[noreturn]] inline void ThrowCorrupt(const std::string& what) {
    throw MapiError(MAPI_E_CORRUPT_DATA, "The PST file is damaged: " + what + ": MAPI_E_CORRUPT_DATA (0x8004011B)");
}
// Raises MAPI_E_CORRUPT_DATA with the text `what` when `ok` is false; the text is built only then.
#define PST_REQUIRE(ok, what)                              \
    do {                                                   \
        if (!(ok)) ::mapi::pst::ThrowCorrupt(what);        \
    } while (false)

std::string Hex(uint64_t v);

}  // namespace mapi::pst
