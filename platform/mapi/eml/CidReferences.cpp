#include "CidReferences.h"

#include <cstdio>

#include "TextUtf8.h"

namespace mapi::eml {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool EndsUrl(char c) {
    return c == '"' || c == '\'' || c == '>' || c == '<' || c == ')' || c == ' ' || c == '\t' || c == '\r' ||
           c == '\n' || c == '&';
}
}  // namespace

std::string BareMsgId(std::string_view contentId) {
    size_t first = contentId.find_first_not_of(" \t\r\n<");
    if (first == std::string_view::npos) return {};
    size_t last = contentId.find_last_not_of(" \t\r\n>");
    std::string out;
    for (char c : contentId.substr(first, last - first + 1)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u > 32 && u < 127 && c != '<' && c != '>' && c != '"') {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        }
    }
    return out;
}

std::set<std::string> CidReferences(std::string_view html) {
    std::set<std::string> ids;
    std::string lower = ToLowerAscii(html);
    for (size_t at = lower.find("cid:"); at != std::string::npos; at = lower.find("cid:", at + 4)) {
        size_t end = at + 4;
        while (end < lower.size() && !EndsUrl(lower[end])) ++end;
        std::string id = BareMsgId(PercentDecoded(std::string_view(lower).substr(at + 4, end - at - 4)));
        if (!id.empty()) ids.insert(ToLowerAscii(id));
    }
    return ids;
}

}  // namespace mapi::eml
