// Compressed RTF, HTML de-encapsulation, RTF text, plain text <-> HTML and the choice of body.
#include <gtest/gtest.h>

#include "CompressedRtf.h"
#include "HtmlBody.h"
#include "MapiError.h"
#include "RtfText.h"
#include "TextHtml.h"

namespace mapi {
namespace {

// The range copy keeps zero bytes inside the text. The explicit length 39 below serves the same
// end: a std::string built from the bare literal would stop at its second byte, which is zero.
Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The compressed example of the format documentation: "{\rtf1\ansi\ansicpg1252\pard test}".
const Bytes kLzfuExample = FromString(std::string(
    "\x23\x00\x00\x00\x22\x00\x00\x00\x4c\x5a\x46\x75\x33\x5c\xe8\x74\x03\x00\x0a\x00\x72\x63\x70\x67\x31\x32\x35"
    "\x92\x32\x0a\xf3\x20\x74\x07\x90\x74\x7d\x0f\x10", 39));

// The stored ("MELA") form, which any RTF can be put in.
Bytes Stored(const std::string& rtf) {
    // Four little-endian 32-bit fields precede the text. The first counts what follows itself, so
    // 12 more header bytes plus the text: the 14 characters of "{\rtf1 stored}" give 26 and 14, in
    // a value of 30 bytes.
    Bytes out;
    AppendLE32(out, uint32_t(rtf.size() + 12));
    AppendLE32(out, uint32_t(rtf.size()));
    AppendLE32(out, 0x414C454D);
    // The stored form carries no checksum, so this field stays zero.
    AppendLE32(out, 0);
    out.insert(out.end(), rtf.begin(), rtf.end());
    return out;
}

TEST(CompressedRtf, DecompressesBothForms) {
    EXPECT_EQ(DecompressRtf(kLzfuExample), "{\\rtf1\\ansi\\ansicpg1252\\pard test}");
    EXPECT_EQ(DecompressRtf(Stored("{\\rtf1 stored}")), "{\\rtf1 stored}");
    EXPECT_EQ(DecompressRtf({}), "");
}

// The compressed form of `groups` runs of eight references, each copying the first 17 bytes of
// the format's initial dictionary (207 bytes, "{\\rtf1\\ansi\\mac\\d..."), with the end marker;
// the header records `rawSize`.
Bytes References(int groups, uint32_t rawSize) {
    Bytes content;
    for (int g = 0; g < groups; ++g) {
        // Each set bit of the control byte marks one of the next eight items as a two-byte
        // reference. Its upper 12 bits are the offset and its lower 4 the length less 2, so 0x000F
        // copies 15 + 2 = 17 bytes from offset 0.
        content.push_back(0xFF);
        for (int r = 0; r < 8; ++r) content.insert(content.end(), {0x00, 0x0F});  // offset 0, 17 bytes
    }
    // A reference to the current write position ends the data. Each group writes 8 * 17 = 136
    // bytes after the initial 207, so 28 groups end at 4015 (0xFAF), just inside the 4096-byte
    // dictionary. With 29 the writes would wrap round and change the 17 bytes that the references
    // copy.
    const uint32_t end = (207 + uint32_t(groups) * 136) & 0xFFF;
    // Control bits are read from the lowest up, so 0x01 announces a single reference. For 0xFAF
    // the marker is FA F0, the offset followed by a zero length nibble.
    content.insert(content.end(), {0x01, uint8_t(end >> 4), uint8_t((end & 0xF) << 4)});
    // CRC-32 with the usual reflected polynomial, but starting from zero and without the final
    // inversion, so a stock CRC-32 function gives another value. It covers the content and leaves
    // out the header.
    uint32_t crc = 0;
    for (uint8_t b : content) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    Bytes out;
    AppendLE32(out, uint32_t(content.size() + 12));
    AppendLE32(out, rawSize);
    AppendLE32(out, 0x75465A4C);
    AppendLE32(out, crc);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

TEST(CompressedRtf, ExpandsLongRunsOfReferences) {
    std::string expected;
    // 28 groups of eight references make 224 copies of 17 characters, 3808 in all, from 479 bytes
    // of content.
    for (int i = 0; i < 28 * 8; ++i) expected += "{\\rtf1\\ansi\\mac\\d";
    EXPECT_EQ(DecompressRtf(References(28, uint32_t(expected.size()))), expected);
    // A size recorded too small cuts the text, however far the data expands.
    EXPECT_EQ(DecompressRtf(References(28, 100)), expected.substr(0, 100));
}

TEST(CompressedRtf, RejectsDamagedValues) {
    Bytes badCrc = kLzfuExample;
    // Byte 20 lies behind the 16-byte header, so the content no longer agrees with the recorded
    // checksum.
    badCrc[20] ^= 1;
    Bytes badType = kLzfuExample;
    badType[8] = 'X';
    // The size field still promises 35 bytes after itself, but 30 are left.
    Bytes truncated(kLzfuExample.begin(), kLzfuExample.end() - 5);
    // Ten bytes are too few for a header. Sixteen bytes of 0xFF fill one, but with an impossible
    // size and an unknown type.
    const Bytes cases[] = {badCrc, badType, truncated, Bytes(10, 0), Bytes(16, 0xFF)};
    for (const Bytes& c : cases) EXPECT_THROW(DecompressRtf(c), MapiError);
}

struct RtfCase {
    const char* name;
    std::string rtf;
    // The expected result, which is plain text rather than HTML where TextFromRtf is tested.
    std::u16string html;
};

TEST(HtmlFromRtf, DeEncapsulates) {
    const RtfCase cases[] = {
        {"tags and text", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag64}{\\*\\htmltag <p>}Hello{\\*\\htmltag </p>}}",
         u"<p>Hello</p>"},
        {"htmlrtf suppressed", "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag <b>}\\htmlrtf {\\b \\htmlrtf0 bold\\htmlrtf }\\htmlrtf0 {\\*\\htmltag </b>}}",
         u"<b>bold</b>"},
        {"htmlrtf restored at group end", "{\\rtf1\\fromhtml1 {\\htmlrtf hidden}shown}", u"shown"},
        {"escapes by ansicpg", "{\\rtf1\\ansi\\ansicpg1251\\fromhtml1 {\\*\\htmltag <p>}\\'cf\\'f0\\'e8{\\*\\htmltag </p>}}",
         u"<p>При</p>"},
        {"double-byte escapes", "{\\rtf1\\ansi\\ansicpg932\\fromhtml1 \\'93\\'fa\\'96\\'7b}", u"日本"},
        {"font charset", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\fonttbl{\\f1\\fcharset204 Arial;}}{\\f1 \\'cf}}", u"П"},
        {"unicode with fallback", "{\\rtf1\\fromhtml1 \\uc1\\u8364?\\u-3913 ?x}", u"€\uF0B7x"},
        {"two fallback characters over an escape and text", "{\\rtf1\\fromhtml1 \\uc2\\u8364 ab\\u8364\\'80cd}", u"€€d"},
        {"font switch inside a text run's group", "{\\rtf1\\ansi\\fromhtml1 {\\fonttbl{\\f1\\fcharset204 A;}}\\'cf{\\f1 \\'cf}\\'cf}",
         u"\u00cf\u041f\u00cf"},
        {"par and tab", "{\\rtf1\\fromhtml1 {\\*\\htmltag <pre>}a\\tab b\\par c{\\*\\htmltag </pre>}}", u"<pre>a\tb\r\nc</pre>"},
        {"dirty RTF between fragments",
         "{\\rtf1\\ansi\\fromhtml1 \\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\uc1\\pard\\plain"
         "{\\*\\htmltag19 <html>}\\htmlrtf {\\*\\generator x;}\\f0\\fs20 \\htmlrtf0 {\\*\\htmltag34 <body>}\\htmlrtf \\par "
         "\\htmlrtf0 Hi {\\*\\mhtmltag84 <a href=\"x\">}{\\*\\htmltag84 <a href=\"y\">}there{\\*\\htmltag92 </a>}"
         "{\\*\\unknowndest junk}{\\*\\htmltag &nbsp;}\\{\\}\\\\{\\*\\htmltag </body></html>}}",
         u"<html><body>Hi <a href=\"y\">there</a>&nbsp;{}\\</body></html>"},
        {"unbalanced groups", "{\\rtf1\\fromhtml1 }}}{{a", u"a"},
    };
    for (const auto& c : cases) {
        auto html = HtmlFromRtf(c.rtf);
        // The result is optional, so a case without HTML has to stop here before the next line
        // dereferences it.
        ASSERT_TRUE(html) << c.name;
        EXPECT_EQ(*html, c.html) << c.name;
    }
    // Without \fromhtml there is no HTML to recover, and \fromtext does not count as such. The
    // empty result lets a caller turn to another body.
    EXPECT_FALSE(HtmlFromRtf("{\\rtf1\\ansi plain}"));
    EXPECT_FALSE(HtmlFromRtf("{\\rtf1\\fromtext text}"));
}

TEST(TextFromRtf, KeepsVisibleText) {
    // Line breaks come from \par alone; the raw line ends in the RTF source add nothing. Of a
    // field, the result is kept and the instruction dropped.
    const RtfCase cases[] = {
        {"from text", "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\deff0{\\fonttbl{\\f0 Arial;}}\\f0 One\\par\r\nTwo\\par\r\n}",
         u"One\r\nTwo\r\n"},
        {"skipped destinations",
         "{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\*\\fldinst HYPERLINK x}{\\fldrslt link} \\'e9\\emdash\\~}",
         u"link é—\u00A0"},
        {"pictures", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", u"ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextFromRtf(c.rtf), c.html) << c.name;
}

TEST(PlainText, BecomesHtmlAndBack) {
    std::u16string html = PlainTextToHtml(u"a < b & \"c\"\r\n  two  spaces\nend");
    EXPECT_NE(html.find(u"charset=utf-8"), std::u16string::npos);
    EXPECT_NE(html.find(u"<body>"), std::u16string::npos);
    // Leading spaces all become &nbsp;, while a run inside a line keeps its first space so that
    // the line can still wrap there. A lone \n and a \r\n both give <br>.
    EXPECT_NE(html.find(u"a &lt; b &amp; &quot;c&quot;<br>\r\n&nbsp;&nbsp;two &nbsp;spaces<br>\r\nend"), std::u16string::npos);
    // The contents of title, style and script vanish, the end of a paragraph breaks the line as
    // <br> does, and an unknown entity stays as written.
    EXPECT_EQ(HtmlToPlainText(u"<html><head><title>T</title><style>p{}</style></head><body><p>One &amp; "
                              u"<b>two</b></p><script>x</script>three<br>&#8364;&#x41;&bogus;</body></html>"),
              u"One & two\r\nthree\r\n€A&bogus;");
}

Message WithHtml(PropType type, const std::string& bytes) {
    Message m;
    m.props.Set(PID_HTML, PropValue::OfType(type, Bytes(bytes.begin(), bytes.end())));
    return m;
}

TEST(HtmlBody, DecodesThePropertyByItsCharset) {
    // The meta tag outranks the code page property: 0xCF is П in windows-1251, whereas the UTF-8
    // that 65001 names would find an incomplete sequence.
    Message meta = WithHtml(PT_BINARY, "<html><meta charset=\"windows-1251\"><body>\xcf</body></html>");
    meta.props.Set(PID_INTERNET_CPID, PropValue::Int32(65001));
    EXPECT_EQ(HtmlBodyOf(meta), u"<html><meta charset=\"windows-1251\"><body>П</body></html>");

    Message cpid = WithHtml(PT_BINARY, "<p>\x93\xfa</p>");
    cpid.props.Set(PID_INTERNET_CPID, PropValue::Int32(932));
    EXPECT_EQ(HtmlBodyOf(cpid), u"<p>日</p>");

    // With neither a meta tag nor an Internet code page, the message's own code page decides.
    Message codepage = WithHtml(PT_BINARY, "<p>\xe9</p>");
    codepage.props.Set(PID_MESSAGE_CODEPAGE, PropValue::Int32(1252));
    EXPECT_EQ(HtmlBodyOf(codepage), u"<p>é</p>");

    // A UTF-8 byte order mark settles the charset without any property and is removed from the
    // result.
    EXPECT_EQ(HtmlBodyOf(WithHtml(PT_BINARY, "\xEF\xBB\xBF<p>\xc3\xa9</p>")), u"<p>é</p>");
    Message unicode;
    unicode.props.Set(PID_HTML, PropValue::Unicode(u"<p>ü</p>"));
    EXPECT_EQ(HtmlBodyOf(unicode), u"<p>ü</p>");
}

TEST(HtmlBody, FallsBackThroughRtfAndPlainText) {
    // The tags show that the HTML came out of the RTF, since PID_BODY holds just the bare text.
    Message encapsulated;
    encapsulated.props.Set(PID_RTF_COMPRESSED, PropValue::Binary(Stored("{\\rtf1\\fromhtml1 {\\*\\htmltag <p>}x{\\*\\htmltag </p>}}")));
    encapsulated.props.Set(PID_BODY, PropValue::Unicode(u"x"));
    EXPECT_EQ(HtmlBodyOf(encapsulated), u"<p>x</p>");
    EXPECT_EQ(PlainBodyOf(encapsulated), u"x");

    Message rtf;
    rtf.props.Set(PID_RTF_COMPRESSED, PropValue::Binary(kLzfuExample));
    EXPECT_NE(HtmlBodyOf(rtf).find(u"<body>\r\ntest"), std::u16string::npos);
    EXPECT_EQ(PlainBodyOf(rtf), u"test");

    Message damagedRtf;
    // Forty bytes of 7 are no valid compressed RTF. The error must not reach the caller; both
    // bodies come from PID_BODY instead.
    damagedRtf.props.Set(PID_RTF_COMPRESSED, PropValue::Binary(Bytes(40, 7)));
    damagedRtf.props.Set(PID_BODY, PropValue::String8("plain"));
    EXPECT_NE(HtmlBodyOf(damagedRtf).find(u"<body>\r\nplain\r\n</body>"), std::u16string::npos);
    EXPECT_EQ(PlainBodyOf(damagedRtf), u"plain");

    Message htmlOnly = WithHtml(PT_BINARY, "<p>only <b>html</b></p>");
    EXPECT_EQ(PlainBodyOf(htmlOnly), u"only html");

    // A message without any body gives an empty string, not an HTML frame around nothing.
    EXPECT_EQ(HtmlBodyOf(Message()), u"");
    EXPECT_EQ(PlainBodyOf(Message()), u"");
}

TEST(HtmlBody, KnowsCharsetLabels) {
    // Labels match in either case. iso-8859-1 maps to 1252, which has printable characters where
    // Latin-1 has control codes, and 0 stands for an unknown label.
    const std::pair<const char*, uint32_t> cases[] = {
        {"UTF-8", 65001}, {"shift_jis", 932}, {"windows-1251", 1251}, {"iso-8859-2", 28592}, {"iso-8859-1", 1252},
        {"gb2312", 936},  {"big5", 950},      {"iso-2022-jp", 50220}, {"cp850", 850},         {"nonsense", 0},
    };
    for (const auto& [label, cp] : cases) EXPECT_EQ(CodePageOfCharset(label), cp) << label;
}

}  // namespace
}  // namespace mapi
