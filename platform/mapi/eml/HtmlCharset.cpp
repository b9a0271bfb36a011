#include "HtmlCharset.h"

#include "TextUtf8.h"

namespace mapi::eml {

namespace {
bool IsCharsetChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}

// Rewrites the charset value inside one tag, lower[begin, end) being the tag in lower case.
void RewriteTag(std::string& html, std::string& lower, size_t begin, size_t end) {
    size_t key = lower.find("charset", begin);
    if (key == std::string::npos || key >= end) return;
    size_t pos = key + 7;
    while (pos < end && (lower[pos] == ' ' || lower[pos] == '\t')) ++pos;
    if (pos >= end || lower[pos] != '=') return;
    ++pos;
    while (pos < end && (lower[pos] == ' ' || lower[pos] == '\t' || lower[pos] == '"' || lower[pos] == '\'')) ++pos;
    size_t valueEnd = pos;
    while (valueEnd < end && IsCharsetChar(lower[valueEnd])) ++valueEnd;
    if (valueEnd == pos) return;
    html.replace(pos, valueEnd - pos, "utf-8");
    lower.replace(pos, valueEnd - pos, "utf-8");
}

size_t HeadEnd(const std::string& lower) {
    size_t end = lower.find("</head");
    if (end == std::string::npos) end = lower.find("<body");
    return end == std::string::npos ? lower.size() : end;
}
}  // namespace

std::string DeclareUtf8Charset(std::string html) {
    std::string lower = ToLowerAscii(html);
    for (size_t tag = lower.find("<meta"); tag != std::string::npos && tag < HeadEnd(lower);
         tag = lower.find("<meta", tag + 5)) {
        size_t tagEnd = lower.find('>', tag);
        if (tagEnd == std::string::npos) break;
        RewriteTag(html, lower, tag, tagEnd);
    }
    return html;
}

}  // namespace mapi::eml
