#include "CodePage.h"

#include <iconv.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace mapi {

std::string CodePageCharsetName(uint32_t codepage) {
    static const std::map<uint32_t, const char*> names = {
        {437, "CP437"},        {850, "CP850"},        {852, "CP852"},       {866, "CP866"},
        {874, "CP874"},        {932, "CP932"},        {936, "CP936"},       {949, "CP949"},
        {950, "CP950"},         {1200, "UTF-16LE"},    {1201, "UTF-16BE"},   {1361, "CP1361"},   {10000, "MACINTOSH"},
        {20127, "ASCII"},      {20866, "KOI8-R"},     {21866, "KOI8-U"},    {28591, "ISO-8859-1"},
        {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"},
        {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"},
        {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"},
        {50225, "ISO-2022-KR"}, {50229, "ISO-2022-JP-2"}, {51932, "EUC-JP"},     {51936, "GB2312"},    {51949, "EUC-KR"},
        {52936, "HZ"},         {54936, "GB18030"},    {65000, "UTF-7"},     {65001, "UTF-8"},
    };
    auto it = names.find(codepage);
    if (it != names.end()) return it->second;
    if (codepage >= 1250 && codepage <= 1258) return "CP" + std::to_string(codepage);
    return "CP1252";
}

uint32_t AnsiCodePageOfLocale(uint32_t lcid) {
    if (lcid == 0) return 0;
    static const std::map<uint32_t, uint32_t> byLanguage = {
        {0x01, 1256}, {0x02, 1251}, {0x05, 1250}, {0x08, 1253}, {0x0D, 1255}, {0x0E, 1250}, {0x11, 932},
        {0x12, 949},  {0x15, 1250}, {0x18, 1250}, {0x19, 1251}, {0x1B, 1250}, {0x1C, 1250}, {0x1E, 874},
        {0x1F, 1254}, {0x20, 1256}, {0x22, 1251}, {0x23, 1251}, {0x24, 1250}, {0x25, 1257}, {0x26, 1257},
        {0x27, 1257}, {0x29, 1256}, {0x2A, 1258}, {0x2C, 1254}, {0x2F, 1251}, {0x3F, 1251}, {0x40, 1251},
        {0x44, 1251}, {0x50, 1251},
    };
    static const std::map<uint32_t, uint32_t> byLocale = {
        {0x0804, 936}, {0x1004, 936}, {0x0404, 950}, {0x0C04, 950}, {0x1404, 950},  // Chinese
        {0x041A, 1250}, {0x081A, 1250}, {0x141A, 1250}, {0x0C1A, 1251}, {0x201A, 1251},  // Croatian, Serbian, Bosnian
        {0x0443, 1254}, {0x0843, 1251},  // Uzbek
    };
    if (auto it = byLocale.find(lcid & 0xFFFF); it != byLocale.end()) return it->second;
    if (auto it = byLanguage.find(lcid & 0x3FF); it != byLanguage.end()) return it->second;
    return (lcid & 0x3FF) == 0x04 ? 936 : 1252;
}

namespace {
using ConverterMap = std::map<std::pair<std::string, std::string>, iconv_t>;

void CloseConverters(void* converters) {
    auto* open = static_cast<ConverterMap*>(converters);
    for (auto& [names, cd] : *open) iconv_close(cd);
    delete open;
}

// The open converters of each thread, one a (from, to) pair: opening one loads a gconv module,
// which is slow, and an iconv_t must not be used by two threads at once. A thread's converters
// are closed when it ends; the calling thread's, when the module is unloaded or the program ends.
// A thread-specific key rather than a thread_local object: a thread_local with a destructor keeps
// a dlopen'ed library that contains this code from being unloaded.
class ThreadConverters {
public:
    ThreadConverters() { m_ready = pthread_key_create(&m_key, CloseConverters) == 0; }
    ThreadConverters(const ThreadConverters&) = delete;
    ThreadConverters& operator=(const ThreadConverters&) = delete;
    ~ThreadConverters() {
        if (!m_ready) return;
        m_ready = false;
        if (void* own = pthread_getspecific(m_key)) CloseConverters(own);
        pthread_key_delete(m_key);
    }

    // This thread's map, or null before construction, after destruction or when no key was had.
    ConverterMap* Mine() {
        if (!m_ready) return nullptr;
        auto* open = static_cast<ConverterMap*>(pthread_getspecific(m_key));
        if (open) return open;
        open = new ConverterMap;
        if (pthread_setspecific(m_key, open) == 0) return open;
        delete open;
        return nullptr;
    }

private:
    pthread_key_t m_key{};
    bool m_ready = false;
};

ThreadConverters g_threadConverters;

// A converter from `from` to `to` in its initial state: this thread's cached one, or, when there
// is no cache, one of its own that is closed at the end of its use.
class Converter {
public:
    Converter(const std::string& from, const std::string& to) {
        ConverterMap* open = g_threadConverters.Mine();
        if (!open) {
            m_cd = iconv_open(to.c_str(), from.c_str());
            m_owned = true;
            return;
        }
        auto key = std::make_pair(from, to);
        auto it = open->find(key);
        if (it == open->end()) {
            m_cd = iconv_open(to.c_str(), from.c_str());
            if (m_cd == iconv_t(-1)) return;
            open->emplace(std::move(key), m_cd);
        } else {
            m_cd = it->second;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (m_owned && IsOpen()) iconv_close(m_cd);
    }

    bool IsOpen() const { return m_cd != iconv_t(-1); }
    iconv_t Handle() const { return m_cd; }

private:
    iconv_t m_cd = iconv_t(-1);
    bool m_owned = false;
};

// Runs iconv over the whole input; undecodable input bytes are replaced by `replacement` in the
// output encoding and skipped one byte at a time, so the conversion always terminates.
std::string Convert(const std::string& input, const std::string& from, const std::string& to,
                    const std::string& replacement, size_t inputUnit) {
    Converter converter(from, to);
    if (!converter.IsOpen()) return {};
    iconv_t cd = converter.Handle();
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
    return out;
}
}  // namespace

namespace {
// Windows reads the ISO-2022-JP family (50220, 50221, 50222) as a 7-bit form of its Shift_JIS
// table: JIS X 0208 with the NEC and IBM extensions, plus half-width katakana by ESC ( I, by SO/SI
// or as raw 8-bit bytes. glibc's ISO-2022-JP knows neither the extensions nor the katakana forms,
// so the text is turned into CP932 bytes here. Texts that switch to sets outside CP932 (JIS X 0212,
// GB 2312, KS C 5601: ISO-2022-JP-2) are left to glibc.
std::optional<std::string> Iso2022JpAsCp932(const std::string& in) {
    enum Set { Ascii, Jis0208, Katakana } set = Ascii;
    bool shiftedOut = false;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        uint8_t c = uint8_t(in[i]);
        if (c == 0x1B) {
            std::string_view rest(in.data() + i + 1, std::min<size_t>(3, in.size() - i - 1));
            if (rest.substr(0, 2) == "$B" || rest.substr(0, 2) == "$@") set = Jis0208, i += 2;
            else if (rest.substr(0, 2) == "(B" || rest.substr(0, 2) == "(J" || rest.substr(0, 2) == "(H") set = Ascii, i += 2;
            else if (rest.substr(0, 2) == "(I") set = Katakana, i += 2;
            else if (rest.substr(0, 3) == "$(B" || rest.substr(0, 3) == "$(@") set = Jis0208, i += 3;
            else if (rest.substr(0, 2) == "&@") i += 2;  // announces a JIS X 0208 revision
            else if (rest.substr(0, 1) == "$" || rest.substr(0, 1) == "." || rest.substr(0, 1) == "N") return std::nullopt;
            else out.push_back(char(c));  // a lone ESC is kept, as a byte that decodes to itself
            continue;
        }
        if (c == 0x0E) { shiftedOut = true; continue; }
        if (c == 0x0F) { shiftedOut = false; continue; }
        if (c == '\r' || c == '\n') {  // line ends reset the set in mail texts
            out.push_back(char(c));
            continue;
        }
        if ((shiftedOut || set == Katakana) && c >= 0x21 && c <= 0x5F) {
            out.push_back(char(c + 0x80));
        } else if (set == Jis0208 && !shiftedOut && c >= 0x21 && c <= 0x7E && i + 1 < in.size()) {
            uint8_t c2 = uint8_t(in[++i]);
            if (c2 < 0x21 || c2 > 0x7E) {
                out.push_back('\xFF');  // not a character: decodes to U+FFFD
                --i;
                continue;
            }
            out.push_back(char(((c + 1) >> 1) + (c <= 0x5E ? 0x70 : 0xB0)));
            out.push_back(char(c2 + ((c & 1) ? (c2 >= 0x60 ? 0x20 : 0x1F) : 0x7E)));
        } else {
            out.push_back(char(c));  // ASCII, and 8-bit katakana as Shift_JIS has it
        }
    }
    return out;
}
}  // namespace

std::u16string DecodeCodePage(const std::string& bytes, uint32_t codepage) {
    if (bytes.empty()) return {};
    if (codepage == 50220 || codepage == 50221 || codepage == 50222) {
        if (auto sjis = Iso2022JpAsCp932(bytes)) return DecodeCodePage(*sjis, 932);
        codepage = 50229;  // a Chinese or Korean ISO-2022-JP-2 text: glibc decodes those sets
    }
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
