#include "CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

namespace mapi {

std::string CodePageCharsetName(uint32_t codepage) {
    static const std::map<uint32_t, const char*> names = {
        {437, "CP437"},        {850, "CP850"},        {852, "CP852"},       {866, "CP866"},
        {874, "CP874"},        {932, "CP932"},        {936, "CP936"},       {949, "CP949"},
        {950, "BIG5"},         {1200, "UTF-16LE"},    {1201, "UTF-16BE"},   {10000, "MACINTOSH"},
        {20127, "ASCII"},      {20866, "KOI8-R"},     {21866, "KOI8-U"},    {28591, "ISO-8859-1"},
        {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"},
        {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"},
        {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"},
        {50225, "ISO-2022-KR"}, {51932, "EUC-JP"},     {51936, "GB2312"},    {51949, "EUC-KR"},
        {52936, "HZ"},         {54936, "GB18030"},    {65000, "UTF-7"},     {65001, "UTF-8"},
    };
    auto it = names.find(codepage);
    if (it != names.end()) return it->second;
    if (codepage >= 1250 && codepage <= 1258) return "CP" + std::to_string(codepage);
    return "CP1252";
}

namespace {
// Runs iconv over the whole input; undecodable input bytes are replaced by `replacement` in the
// output encoding and skipped one byte at a time, so the conversion always terminates.
std::string Convert(const std::string& input, const std::string& from, const std::string& to,
                    const std::string& replacement, size_t inputUnit) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) return {};
    std::string out;
    std::vector<char> buffer(4 * input.size() + 64);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (true) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        size_t rc = iconv(cd, inLeft ? &in : nullptr, &inLeft, &dst, &dstLeft);
        out.append(buffer.data(), buffer.size() - dstLeft);
        if (rc != size_t(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (truncated sequence): replace and step over one unit.
        out += replacement;
        size_t skip = std::min(inLeft, inputUnit);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (inLeft == 0) break;
    }
    iconv_close(cd);
    return out;
}
}  // namespace

std::u16string DecodeCodePage(const std::string& bytes, uint32_t codepage) {
    if (bytes.empty()) return {};
    std::string utf16 = Convert(bytes, CodePageCharsetName(codepage), "UTF-16LE", std::string("\xFD\xFF", 2), 1);
    std::u16string out;
    out.reserve(utf16.size() / 2);
    for (size_t i = 0; i + 1 < utf16.size(); i += 2)
        out.push_back(char16_t(uint8_t(utf16[i]) | (uint8_t(utf16[i + 1]) << 8)));
    return out;
}

std::string EncodeCodePage(const std::u16string& text, uint32_t codepage) {
    std::string utf16;
    utf16.reserve(text.size() * 2);
    for (char16_t c : text) {
        utf16.push_back(char(c & 0xFF));
        utf16.push_back(char(c >> 8));
    }
    return Convert(utf16, "UTF-16LE", CodePageCharsetName(codepage), "?", 2);
}

}  // namespace mapi
