#include "TextHtml.h"

#include <map>
#include <set>

namespace mapi {

namespace {
constexpr char16_t kNoBreakSpace = 0x00A0;

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

bool IsHtmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

void AppendCodePoint(std::u16string& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

const std::map<std::u16string, uint32_t>& NamedEntities() {
    static const std::map<std::u16string, uint32_t> entities = {
        {u"amp", '&'},       {u"lt", '<'},         {u"gt", '>'},         {u"quot", '"'},     {u"apos", '\''},
        {u"nbsp", 0xA0},     {u"copy", 0xA9},      {u"reg", 0xAE},       {u"trade", 0x2122}, {u"hellip", 0x2026},
        {u"mdash", 0x2014},  {u"ndash", 0x2013},   {u"lsquo", 0x2018},   {u"rsquo", 0x2019}, {u"ldquo", 0x201C},
        {u"rdquo", 0x201D},  {u"bull", 0x2022},    {u"euro", 0x20AC},    {u"middot", 0xB7},  {u"laquo", 0xAB},
        {u"raquo", 0xBB},    {u"deg", 0xB0},       {u"shy", 0xAD},       {u"times", 0xD7},   {u"sect", 0xA7},
    };
    return entities;
}

// Decodes the entity at html[pos] == '&'; returns false (and leaves pos) when it is none.
bool DecodeEntity(const std::u16string& html, size_t& pos, std::u16string& out) {
    size_t semi = html.find(u';', pos);
    if (semi == std::u16string::npos || semi - pos > 10) return false;
    std::u16string name = html.substr(pos + 1, semi - pos - 1);
    if (name.size() > 1 && name[0] == u'#') {
        bool hex = name[1] == u'x' || name[1] == u'X';
        uint32_t value = 0;
        size_t i = hex ? 2 : 1;
        if (i >= name.size()) return false;
        for (; i < name.size(); ++i) {
            char16_t c = name[i];
            int d = c >= u'0' && c <= u'9' ? c - u'0'
                    : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
            if (d < 0) return false;
            value = value * (hex ? 16 : 10) + uint32_t(d);
            if (value > 0x10FFFF) value = 0x110000;
        }
        AppendCodePoint(out, value);
    } else {
        auto it = NamedEntities().find(name);
        if (it == NamedEntities().end()) return false;
        AppendCodePoint(out, it->second);
    }
    pos = semi + 1;
    return true;
}

// The lower-case name of the tag starting at html[pos] == '<' ("p", "/p", "br", "!--").
std::u16string TagName(const std::u16string& html, size_t pos) {
    size_t end = pos + 1;
    if (html.compare(end, 3, u"!--") == 0) return u"!--";
    while (end < html.size() && !IsHtmlSpace(html[end]) && html[end] != u'>' && html[end] != u'/') ++end;
    if (end == pos + 1 && end < html.size() && html[end] == u'/') {
        ++end;
        while (end < html.size() && !IsHtmlSpace(html[end]) && html[end] != u'>') ++end;
    }
    return Lower(html.substr(pos + 1, end - pos - 1));
}

const std::set<std::u16string> kBlockEnds = {u"br", u"br/", u"/p", u"/div", u"/tr", u"/li", u"li", u"/h1", u"/h2",
                                             u"/h3", u"/h4", u"/h5", u"/h6", u"/table", u"/blockquote", u"hr", u"/pre"};
const std::set<std::u16string> kHiddenContent = {u"script", u"style", u"head", u"title"};

// Appends text, collapsing white space runs into one space as a browser would.
void AppendCollapsed(std::u16string& out, char16_t c) {
    if (IsHtmlSpace(c)) {
        if (!out.empty() && out.back() != u' ' && out.back() != u'\n') out.push_back(u' ');
        return;
    }
    out.push_back(c);
}

void AppendLineBreak(std::u16string& out) {
    while (!out.empty() && out.back() == u' ') out.pop_back();
    out += u"\r\n";
}
}  // namespace

std::u16string PlainTextToHtml(const std::u16string& text) {
    std::u16string out = Ascii(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>\r\n");
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\r':
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            [[fallthrough]];
        case u'\n':
            out += u"<br>\r\n";
            lineStart = true;
            continue;
        case u' ':
            // Browsers fold runs of spaces; every space after the first one of a run is kept.
            if (lineStart || (i > 0 && text[i - 1] == u' ')) out += u"&nbsp;";
            else out.push_back(c);
            break;
        default: out.push_back(c);
        }
        lineStart = false;
    }
    out += u"\r\n</body></html>\r\n";
    return out;
}

std::u16string HtmlToPlainText(const std::u16string& html) {
    std::u16string out;
    std::u16string hiddenUntil;  // the closing tag that ends hidden content
    for (size_t pos = 0; pos < html.size();) {
        char16_t c = html[pos];
        if (c == u'<') {
            std::u16string name = TagName(html, pos);
            size_t end = name == u"!--" ? html.find(u"-->", pos + 4) : html.find(u'>', pos + 1);
            pos = end == std::u16string::npos ? html.size() : end + (name == u"!--" ? 3 : 1);
            if (!hiddenUntil.empty()) {
                if (name == hiddenUntil) hiddenUntil.clear();
                continue;
            }
            if (kHiddenContent.count(name)) hiddenUntil = u"/" + name;
            else if (kBlockEnds.count(name)) AppendLineBreak(out);
            else if (name == u"td" || name == u"th") out.push_back(u'\t');
            continue;
        }
        if (!hiddenUntil.empty()) {
            ++pos;
            continue;
        }
        if (c == u'&' && DecodeEntity(html, pos, out)) continue;
        AppendCollapsed(out, c == kNoBreakSpace ? u' ' : c);
        ++pos;
    }
    size_t first = 0;
    while (first < out.size() && IsHtmlSpace(out[first])) ++first;
    size_t last = out.size();
    while (last > first && IsHtmlSpace(out[last - 1])) --last;
    return out.substr(first, last - first);
}

}  // namespace mapi
