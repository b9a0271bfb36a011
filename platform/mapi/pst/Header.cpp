#include "Header.h"

#include <cstdio>

#include "Checksums.h"
#include "Codec.h"

namespace mapi::pst {

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

namespace {
// Offsets of the fields whose place differs between the forms.
struct HeaderLayout {
    size_t nextBlockBid, nextPageBid, unique, nids, root, fm, fp, sentinel, crypt;
};
constexpr HeaderLayout kUnicode{516, 32, 40, 44, 180, 256, 384, 512, 513};
constexpr HeaderLayout kAnsi{24, 28, 32, 36, 164, 204, 332, 460, 461};
const HeaderLayout& LayoutOf(const Form& f) { return f.unicode ? kUnicode : kAnsi; }
constexpr size_t kPartialCrcSize = 471;
constexpr size_t kFullCrcSize = 516;
}  // namespace

Header Header::New(bool unicode) {
    Header h;
    h.form.unicode = unicode;
    h.nextNidIndex.fill(0x400);
    h.nextNidIndex[kNidTypeSearchFolder] = 0x4000;
    h.nextNidIndex[kNidTypeNormalMessage] = 0x10000;
    h.nextNidIndex[kNidTypeAssocMessage] = 0x8000;
    h.raw.assign(h.form.HeaderSize(), 0);
    const HeaderLayout& l = LayoutOf(h.form);
    for (size_t i = 0; i < 128; ++i) h.raw[l.fm + i] = h.raw[l.fp + i] = 0xFF;
    return h;
}

Header Header::Decode(const Bytes& b) {
    PST_REQUIRE(b.size() >= 512, "the header is truncated");
    PST_REQUIRE(b[0] == '!' && b[1] == 'B' && b[2] == 'D' && b[3] == 'N', "the file does not start with a PST header");
    PST_REQUIRE(ReadLE16(&b[8]) == 0x4D53, "the header's client signature is wrong");
    uint16_t ver = ReadLE16(&b[10]);
    Header h;
    if (ver == 14 || ver == 15) h.form.unicode = false;
    else if (ver >= 23 && ver <= 36) h.form.unicode = true;
    else ThrowCorrupt("unknown PST version " + std::to_string(ver));
    if (h.form.unicode && ver != 23)
        throw MapiError(MAPI_E_NO_SUPPORT, "PST version " + std::to_string(ver) + " (4K pages) is not supported");
    PST_REQUIRE(b.size() >= h.form.HeaderSize(), "the header is truncated");
    PST_REQUIRE(ComputeCrc(&b[8], kPartialCrcSize) == ReadLE32(&b[4]), "the header CRC does not match");
    const HeaderLayout& l = LayoutOf(h.form);
    const Form& f = h.form;
    if (f.unicode) PST_REQUIRE(ComputeCrc(&b[8], kFullCrcSize) == ReadLE32(&b[524]), "the full header CRC does not match");
    h.raw.assign(b.begin(), b.begin() + long(f.HeaderSize()));
    h.nextBlockBid = GetId(&b[l.nextBlockBid], f);
    h.nextPageBid = GetId(&b[l.nextPageBid], f);
    h.unique = ReadLE32(&b[l.unique]);
    for (size_t i = 0; i < 32; ++i) h.nextNidIndex[i] = ReadLE32(&b[l.nids + 4 * i]);
    size_t id = f.IdSize();
    const uint8_t* r = &b[l.root + 4];
    h.fileEof = GetId(r, f);
    h.lastAMap = GetId(r + id, f);
    h.amapFree = GetId(r + 2 * id, f);
    h.pmapFree = GetId(r + 3 * id, f);
    h.nbt = {GetId(r + 4 * id, f), GetId(r + 5 * id, f)};
    h.bbt = {GetId(r + 6 * id, f), GetId(r + 7 * id, f)};
    h.amapValid = r[8 * id];
    PST_REQUIRE(b[l.sentinel] == 0x80, "the header sentinel is wrong");
    h.crypt = b[l.crypt];
    if (h.crypt == kCryptCyclic)
        throw MapiError(MAPI_E_NO_SUPPORT, "PST files with cyclic (high) encryption are not supported");
    PST_REQUIRE(h.crypt == kCryptNone || h.crypt == kCryptPermute, "unknown data encoding " + std::to_string(h.crypt));
    return h;
}

Bytes Header::Encode() const {
    Bytes b = raw;
    b.resize(form.HeaderSize(), 0);
    const HeaderLayout& l = LayoutOf(form);
    const Form& f = form;
    b[0] = '!', b[1] = 'B', b[2] = 'D', b[3] = 'N';
    PutLE16(&b[8], 0x4D53);
    PutLE16(&b[10], f.unicode ? 23 : 14);
    PutLE16(&b[12], 19);
    b[14] = b[15] = 1;
    PutId(&b[l.nextBlockBid], nextBlockBid, f);
    PutId(&b[l.nextPageBid], nextPageBid, f);
    PutLE32(&b[l.unique], unique);
    for (size_t i = 0; i < 32; ++i) PutLE32(&b[l.nids + 4 * i], nextNidIndex[i]);
    size_t id = f.IdSize();
    uint8_t* r = &b[l.root + 4];
    PutId(r, fileEof, f);
    PutId(r + id, lastAMap, f);
    PutId(r + 2 * id, amapFree, f);
    PutId(r + 3 * id, pmapFree, f);
    PutId(r + 4 * id, nbt.bid, f);
    PutId(r + 5 * id, nbt.ib, f);
    PutId(r + 6 * id, bbt.bid, f);
    PutId(r + 7 * id, bbt.ib, f);
    r[8 * id] = amapValid;
    b[l.sentinel] = 0x80;
    b[l.crypt] = crypt;
    PutLE32(&b[4], ComputeCrc(&b[8], kPartialCrcSize));
    if (f.unicode) PutLE32(&b[524], ComputeCrc(&b[8], kFullCrcSize));
    return b;
}

}  // namespace mapi::pst
