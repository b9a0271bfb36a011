#include "MailboxNames.h"

#include <cstdint>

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

// The next code point of UTF-8 text; U+FFFD for a malformed sequence.
char32_t NextCodePoint(const std::string& in, size_t& i) {
    unsigned char c = static_cast<unsigned char>(in[i++]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= in.size() || (static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(in[i++]) & 0x3F);
    }
    return cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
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
        if (bits) out += kBase64[(acc << (6 - bits)) & 63];
        out += '-';
        run.clear();
    };
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x20 && cp < 0x7F) {
            flush();
            out += char(cp);
            if (cp == '&') out += '-';
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            run += char16_t(0xD800 + (cp >> 10));
            run += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            run += char16_t(cp);
        }
    }
    flush();
    return out;
}

bool DecodeMailboxName(const std::string& mutf7, std::string& out) {
    std::string decoded;
    for (size_t i = 0; i < mutf7.size(); ++i) {
        char c = mutf7[i];
        if (static_cast<unsigned char>(c) >= 0x80) return out = mutf7, false;
        if (c != '&') {
            decoded += c;
            continue;
        }
        size_t end = mutf7.find('-', i + 1);
        if (end == std::string::npos) return out = mutf7, false;
        if (end == i + 1) {
            decoded += '&';
            i = end;
            continue;
        }
        std::u16string units;
        uint32_t acc = 0, bits = 0;
        for (size_t k = i + 1; k < end; ++k) {
            int v = Base64Value(mutf7[k]);
            if (v < 0) return out = mutf7, false;
            acc = (acc << 6) | uint32_t(v);
            bits += 6;
            if (bits >= 16) {
                bits -= 16;
                units += char16_t((acc >> bits) & 0xFFFF);
            }
        }
        for (size_t k = 0; k < units.size(); ++k) {
            char32_t cp = units[k];
            if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++k] - 0xDC00);
            else if (cp >= 0xD800 && cp < 0xE000)
                cp = 0xFFFD;
            AppendUtf8(decoded, cp);
        }
        i = end;
    }
    out = decoded;
    return true;
}

std::string LevelForServer(const std::string& utf8Level, char delimiter) {
    std::string level;
    for (char c : utf8Level) {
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
    DecodeMailboxName(level, decoded);
    return decoded;
}

}  // namespace mapi::imap
