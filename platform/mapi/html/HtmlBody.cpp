#include "HtmlBody.h"

#include <algorithm>
#include <map>

#include "CodePage.h"
#include "CompressedRtf.h"
#include "MapiError.h"
#include "RtfText.h"
#include "TextHtml.h"

namespace mapi {

namespace {
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool HasVisibleText(const std::u16string& text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > u' '; });
}

// The charset a <meta> tag declares within the first bytes of the document, if any.
std::string MetaCharset(const std::string& bytes) {
    std::string head = LowerAscii(bytes.substr(0, 8192));
    for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
        size_t end = head.find('>', meta);
        std::string tag = head.substr(meta, end == std::string::npos ? std::string::npos : end - meta);
        size_t at = tag.find("charset");
        if (at == std::string::npos) continue;
        at = tag.find_first_not_of(" \t\r\n", at + 7);
        if (at == std::string::npos || tag[at] != '=') continue;
        at = tag.find_first_not_of(" \t\r\n\"'", at + 1);
        if (at == std::string::npos) continue;
        size_t stop = tag.find_first_of(" \t\r\n\"';/>", at);
        return tag.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
    }
    return {};
}

// The RTF body, or "" when there is none or it is damaged (other body sources remain).
std::string RtfOf(const Message& m) {
    const PropValue* v = m.props.Find(PID_RTF_COMPRESSED);
    if (!v || v->type != PT_BINARY) return {};
    try {
        return DecompressRtf(v->bytes);
    } catch (const MapiError&) {
        return {};
    }
}
}  // namespace

uint32_t CodePageOfCharset(const std::string& label) {
    static const std::map<std::string, uint32_t> labels = {
        {"utf-8", 65001},        {"utf8", 65001},          {"unicode-1-1-utf-8", 65001},
        {"us-ascii", 1252},      {"ascii", 1252},          {"iso-8859-1", 1252},       {"latin1", 1252},
        {"utf-16", 1200},        {"utf-16le", 1200},       {"utf-16be", 1201},         {"unicode", 1200},
        {"shift_jis", 932},      {"shift-jis", 932},       {"sjis", 932},              {"x-sjis", 932},
        {"windows-31j", 932},    {"ms_kanji", 932},        {"iso-2022-jp", 50220},     {"euc-jp", 51932},
        {"gb2312", 936},         {"gbk", 936},             {"x-gbk", 936},             {"gb18030", 54936},
        {"hz-gb-2312", 52936},   {"big5", 950},            {"big5-hkscs", 950},        {"euc-kr", 949},
        {"ks_c_5601-1987", 949}, {"iso-2022-kr", 50225},   {"koi8-r", 20866},          {"koi8-u", 21866},
        {"tis-620", 874},        {"windows-874", 874},     {"iso-8859-8-i", 28598},    {"utf-7", 65000},
        {"macintosh", 10000},
    };
    std::string key = LowerAscii(label);
    if (auto it = labels.find(key); it != labels.end()) return it->second;
    for (const char* prefix : {"windows-", "cp", "x-cp"}) {
        std::string p = prefix;
        if (key.rfind(p, 0) == 0 && key.size() > p.size() && key.size() - p.size() <= 5 &&
            key.find_first_not_of("0123456789", p.size()) == std::string::npos)
            return uint32_t(std::stoul(key.substr(p.size())));
    }
    if (key.rfind("iso-8859-", 0) == 0 && key.size() > 9 && key.size() <= 11 &&
        key.find_first_not_of("0123456789", 9) == std::string::npos)
        return 28590 + uint32_t(std::stoul(key.substr(9)));
    return 0;
}

std::u16string DecodeHtmlBytes(const std::string& bytes, uint32_t fallbackCodePage) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return DecodeCodePage(bytes.substr(3), 65001);
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return DecodeCodePage(bytes.substr(2), 1200);
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) return DecodeCodePage(bytes.substr(2), 1201);
    uint32_t codepage = CodePageOfCharset(MetaCharset(bytes));
    // A document cannot declare itself UTF-16 in bytes that an ASCII scan could read.
    if (codepage == 1200 || codepage == 1201) codepage = 0;
    return DecodeCodePage(bytes, codepage ? codepage : fallbackCodePage);
}

std::optional<std::u16string> HtmlPropertyText(const Message& m) {
    const PropValue* v = m.props.Find(PID_HTML);
    if (!v) return std::nullopt;
    if (v->type == PT_UNICODE) return v->AsUnicode();
    if (v->type != PT_BINARY && v->type != PT_STRING8) return std::nullopt;
    int64_t cpid = m.props.GetInt(PID_INTERNET_CPID, 0);
    return DecodeHtmlBytes(std::string(v->bytes.begin(), v->bytes.end()), cpid > 0 ? uint32_t(cpid) : m.CodePage());
}

const std::optional<std::u16string>& MessageBodies::HtmlProperty() {
    if (!htmlProperty_) htmlProperty_ = HtmlPropertyText(m_);
    return *htmlProperty_;
}

const std::string& MessageBodies::Rtf() {
    if (!rtf_) rtf_ = RtfOf(m_);
    return *rtf_;
}

const std::optional<std::u16string>& MessageBodies::HtmlOfRtf() {
    if (!htmlOfRtf_) htmlOfRtf_ = Rtf().empty() ? std::nullopt : HtmlFromRtf(Rtf());
    return *htmlOfRtf_;
}

bool MessageBodies::WrittenInHtml() {
    if (const auto& html = HtmlProperty(); html && !html->empty()) return true;
    return !Rtf().empty() && RtfOriginOf(Rtf()) == RtfOrigin::Html;
}

std::u16string MessageBodies::Html() {
    if (const auto& html = HtmlProperty(); html && !html->empty()) return *html;
    if (!Rtf().empty()) {
        if (const auto& html = HtmlOfRtf(); html && HasVisibleText(*html)) return *html;
        if (RtfOriginOf(Rtf()) != RtfOrigin::Html) {
            std::u16string text = TextFromRtf(Rtf());
            if (HasVisibleText(text)) return PlainTextToHtml(text);
        }
    }
    if (m_.props.Has(PID_BODY)) return PlainTextToHtml(m_.Text(PID_BODY));
    return {};
}

std::u16string MessageBodies::Plain() {
    if (m_.props.Has(PID_BODY)) {
        std::u16string body = m_.Text(PID_BODY);
        if (!body.empty()) return body;
    }
    if (!Rtf().empty()) {
        const auto& html = HtmlOfRtf();
        std::u16string text = html ? HtmlToPlainText(*html) : TextFromRtf(Rtf());
        if (HasVisibleText(text)) return text;
    }
    if (const auto& html = HtmlProperty()) return HtmlToPlainText(*html);
    return {};
}

std::u16string HtmlBodyOf(const Message& m) { return MessageBodies(m).Html(); }

std::u16string PlainBodyOf(const Message& m) { return MessageBodies(m).Plain(); }

}  // namespace mapi
