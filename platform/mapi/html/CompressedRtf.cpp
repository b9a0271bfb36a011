#include "CompressedRtf.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "MapiError.h"

namespace mapi {

namespace {
constexpr uint32_t kCompressed = 0x75465A4C;    // "LZFu"
constexpr uint32_t kUncompressed = 0x414C454D;  // "MELA"
constexpr size_t kHeaderSize = 16;
constexpr size_t kDictionarySize = 4096;
// Every compressed stream starts from a dictionary holding this common RTF prologue.
constexpr char kInitialDictionary[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

[[noreturn]] void Corrupt(const std::string& what) {
    throw MapiError(MAPI_E_CORRUPT_DATA, "The compressed RTF body is damaged: " + what + ". MAPI_E_CORRUPT_DATA (0x8004011B)");
}

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// The format's CRC-32: the usual polynomial, but starting from 0 and without a final inversion.
uint32_t Crc(const uint8_t* data, size_t size) {
    const auto& table = CrcTable();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::string Inflate(const uint8_t* in, size_t size, uint32_t rawSize) {
    constexpr size_t kMask = kDictionarySize - 1;
    static_assert((kDictionarySize & kMask) == 0);
    char dictionary[kDictionarySize];
    const size_t prologue = sizeof kInitialDictionary - 1;
    std::memcpy(dictionary, kInitialDictionary, prologue);
    size_t write = prologue;
    // A run of eight 2-byte references expands 17 bytes into at most 136: written in place, with
    // room for one more run before each control byte.
    std::string out(std::min<size_t>(rawSize, size * 8 + 16) + 136, '\0');
    size_t length = 0;
    size_t pos = 0;
    while (pos < size) {
        if (out.size() - length < 136) out.resize(out.size() * 2);
        char* const to = out.data();
        uint8_t control = in[pos++];
        for (int bit = 0; bit < 8; ++bit) {
            if (pos >= size) {
                out.resize(length);
                if (length >= rawSize) return out;  // complete, only the end marker is missing
                Corrupt("the data ends before the end marker");
            }
            if (!(control & (1 << bit))) {
                const char c = char(in[pos++]);
                to[length++] = c;
                dictionary[write] = c;
                write = (write + 1) & kMask;
                continue;
            }
            if (pos + 2 > size) Corrupt("the data ends inside a reference");
            const size_t reference = (size_t(in[pos]) << 8) | in[pos + 1];
            pos += 2;
            const size_t offset = reference >> 4;
            if (offset == write) {  // the end marker
                out.resize(length);
                return out;
            }
            for (size_t k = 0, n = (reference & 0xF) + 2; k < n; ++k) {
                const char c = dictionary[(offset + k) & kMask];
                to[length++] = c;
                dictionary[write] = c;
                write = (write + 1) & kMask;
            }
        }
    }
    out.resize(length);
    if (length >= rawSize) return out;
    Corrupt("the data ends before the end marker");
}
}  // namespace

std::string DecompressRtf(const Bytes& data) {
    if (data.empty()) return {};
    if (data.size() < kHeaderSize) Corrupt("the header is cut off");
    uint32_t compSize = ReadLE32(data.data());
    uint32_t rawSize = ReadLE32(data.data() + 4);
    uint32_t type = ReadLE32(data.data() + 8);
    uint32_t crc = ReadLE32(data.data() + 12);
    // The size counts the 12 header bytes after itself; writers pad the value at times.
    if (compSize < 12 || size_t(compSize) + 4 > data.size()) Corrupt("the recorded size exceeds the data");
    const uint8_t* contents = data.data() + kHeaderSize;
    size_t contentSize = compSize - 12;
    if (type == kUncompressed) {
        size_t n = std::min<size_t>(rawSize, contentSize);
        return std::string(reinterpret_cast<const char*>(contents), n);
    }
    if (type != kCompressed) Corrupt("unknown compression type");
    if (Crc(contents, contentSize) != crc) Corrupt("CRC mismatch");
    std::string out = Inflate(contents, contentSize, rawSize);
    if (out.size() > rawSize) out.resize(rawSize);
    return out;
}

}  // namespace mapi
