/*
 * Converts folder names between UTF-8 and the modified UTF-7 of IMAP, and cuts full names into
 * levels. On the way to the server, LevelForServer swaps delimiters inside one level for
 * look-alikes and then encodes it; on the way back, SplitLevels cuts a name still in server form
 * and DisplayLevel decodes one level. Text passes through UTF-16 in both directions, since the
 * encoded runs pack 16-bit units. No state is kept between calls.
 */
#include "MailboxNames.h"

#include <cstdint>

#include "CString.h"

namespace mapi::imap {

namespace {
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == ',') return 63;
    return -1;
}

// Look-alikes for a delimiter inside one level.
const char* LookAlike(char delimiter) {
    switch (delimiter) {
    case '/': return "\xE2\x88\x95";   // U+2215 DIVISION SLASH
    case '.': return "\xE2\x80\xA4";   // U+2024 ONE DOT LEADER
    case '\\': return "\xE2\x88\x96";  // U+2216 SET MINUS
    default: return "_";
    }
}
}  // namespace

std::string EncodeMailboxName(const std::string& utf8) {
    std::string out;
    std::u16string run;
    // Ends a run of units outside printable ASCII: its bits are cut into sixes, high bits first,
    // between '&' and '-'. U+00E9 gives 0, 14 and 36, so the output is "&AOk-".
    auto flush = [&] {
        if (run.empty()) return;
        out += '&';
        uint32_t bits = 0, acc = 0;
        for (char16_t unit : run) {
            acc = (acc << 16) | unit;
            bits += 16;
            while (bits >= 6) {
                bits -= 6;
                out += kBase64[(acc >> bits) & 63];
            }
        }
        // One unit leaves 4 bits over and two leave 2, filled up with zeros on the right; three
        // leave none.
        if (bits) out += kBase64[(acc << (6 - bits)) & 63];
        out += '-';
        run.clear();
    };
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        if (unit >= 0x20 && unit < 0x7F) {
            flush();
            out += char(unit);
            if (unit == '&') out += '-';
        } else {
            run += unit;
        }
    }
    flush();
    return out;
}

bool DecodeMailboxName(const std::string& mutf7, std::string& out) {
    std::u16string decoded;
    for (size_t i = 0; i < mutf7.size(); ++i) {
        char c = mutf7[i];
        if (static_cast<unsigned char>(c) >= 0x80) return out = mutf7, false;
        if (c != '&') {
            decoded += char16_t(c);
            continue;
        }
        size_t end = mutf7.find('-', i + 1);
        if (end == std::string::npos) return out = mutf7, false;
        // "&-" stands for a plain ampersand; the loop below then has nothing to read.
        if (end == i + 1) decoded += u'&';
        uint32_t acc = 0, bits = 0;
        for (size_t k = i + 1; k < end; ++k) {
            int v = Base64Value(mutf7[k]);
            if (v < 0) return out = mutf7, false;
            acc = (acc << 6) | uint32_t(v);
            bits += 6;
            if (bits >= 16) {
                bits -= 16;
                decoded += char16_t((acc >> bits) & 0xFFFF);
            }
        }
        i = end;
    }
    out = Utf16ToUtf8(decoded);
    return true;
}

std::string LevelForServer(const std::string& utf8Level, char delimiter) {
    std::string level;
    for (char c : utf8Level) {
        // The swap comes before the encoding, so that the look-alike is encoded too: "a/b" with
        // '/' becomes "a&IhU-b". A delimiter of 0 means no hierarchy and swaps nothing.
        if (delimiter && c == delimiter) level += LookAlike(delimiter);
        else level += c;
    }
    return EncodeMailboxName(level);
}

std::vector<std::string> SplitLevels(const std::string& name, char delimiter) {
    std::vector<std::string> levels;
    if (!delimiter) return {name};
    size_t start = 0;
    for (size_t pos; (pos = name.find(delimiter, start)) != std::string::npos; start = pos + 1)
        levels.push_back(name.substr(start, pos - start));
    levels.push_back(name.substr(start));
    return levels;
}

std::string DisplayLevel(const std::string& level) {
    if (level.size() == 5) {
        std::string upper;
        for (char c : level) upper += char(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (upper == "INBOX") return "Inbox";
    }
    std::string decoded;
    // The result can be ignored: a level that does not decode comes back raw and is shown that
    // way.
    DecodeMailboxName(level, decoded);
    return decoded;
}

}  // namespace mapi::imap
