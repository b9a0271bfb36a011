// End-to-end tests of the MIME writer: synthetic messages written as .eml and read back by
// Python's email package (check_eml.py).
#include <gtest/gtest.h>

#include "EmlCheck.h"
#include "EmlWriter.h"
#include "MapiError.h"
#include "TestMessages.h"

namespace mapi::eml::test {
namespace {

const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0xFF, 0x00};
const Bytes kGif = BytesOf("GIF89a\x01\x00\x01\x00\x80\x00\x00");
const Bytes kPdf = BytesOf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");

// --- headers built from properties, in each way a message stores its texts ----------------------

struct TextCase {
    const char* label;
    uint32_t codepage;  // 0: Unicode properties; else 8-bit ones in this code page
    std::u16string subject, person, file;
};

class HeaderTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(HeaderTexts, SubjectNamesAndFileNamesReadBackExactly) {
    const TextCase& c = GetParam();
    Message m;
    auto text = [&](PropertyBag& props, PropId id, const std::u16string& value) {
        if (c.codepage) SetText8(props, id, value, c.codepage);
        else SetText(props, id, value);
    };
    if (c.codepage) m.props.Set(PID_MESSAGE_CODEPAGE, PropValue::Int32(int32_t(c.codepage)));
    text(m.props, PID_SUBJECT, c.subject);
    text(m.props, PID_BODY, u"Body of " + c.subject);
    text(m.props, PID_SENDER_NAME, c.person);
    text(m.props, PID_SENDER_ADDRTYPE, u"SMTP");
    text(m.props, PID_SENDER_EMAIL_ADDRESS, u"sender@example.com");
    m.props.Set(PID_CLIENT_SUBMIT_TIME, PropValue::SysTime(kSampleFileTime));
    text(m.props, PID_INTERNET_MESSAGE_ID, u"<id-1@example.com>");
    auto recipient = [&](int32_t type, const std::u16string& name, const std::u16string& email) {
        Recipient r;
        r.props.Set(PID_RECIPIENT_TYPE, PropValue::Int32(type));
        text(r.props, PID_DISPLAY_NAME, name);
        text(r.props, PID_ADDRTYPE, u"SMTP");
        text(r.props, PID_EMAIL_ADDRESS, email);
        m.recipients.push_back(r);
    };
    recipient(MAPI_TO, c.person, u"to@example.com");
    recipient(MAPI_TO, u"plain@example.com", u"plain@example.com");
    recipient(MAPI_CC, c.person + u" (copy)", u"cc@example.com");
    recipient(MAPI_BCC, c.person, u"bcc@example.com");
    Attachment file;
    file.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_BY_VALUE));
    text(file.props, PID_ATTACH_LONG_FILENAME, c.file);
    file.props.Set(PID_ATTACH_DATA_BIN, PropValue::Binary(kPdf));
    m.attachments.push_back(file);

    std::string person = Utf8(c.person);
    Json expected = Json::Object();
    expected.Set("subject", Utf8(c.subject))
        .Set("from", Addresses({{person, "sender@example.com"}}))
        .Set("to", Addresses({{person, "to@example.com"}, {"", "plain@example.com"}}))
        .Set("cc", Addresses({{person + " (copy)", "cc@example.com"}}))
        .Set("bcc", Addresses({{person, "bcc@example.com"}}))
        .Set("absent", Json::Array().Add("sender").Add("importance").Add("x-priority"))
        .Set("headers", Json::Object()
                            .Set("Date", "Tue, 14 Nov 2023 22:13:20 +0000")
                            .Set("Message-ID", "<id-1@example.com>")
                            .Set("MIME-Version", "1.0"))
        .Set("structure", "multipart/mixed(text/plain,application/pdf)")
        .Set("plain", "Body of " + Utf8(c.subject))
        .Set("attachments", Json::Array().Add(Json::Object()
                                                  .Set("filename", Utf8(c.file))
                                                  .Set("content_type", "application/pdf")
                                                  .Set("data", Base64(kPdf))));
    EXPECT_TRUE(PassesEmlCheck(m, expected, c.label));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, HeaderTexts,
    ::testing::Values(
        TextCase{"Ascii", 0, u"Quarterly report", u"Ann Lee", u"report.pdf"},
        TextCase{"Utf16", 0,
                 u"Отчёт — 報告書 📎 «quoted» =?not-a-word?= and a rather long subject that has to be folded",
                 u"Jörg \"JM\" Müller, Sr.", u"Отчёт 報告書 with a rather long name that needs continuation.pdf"},
        TextCase{"Cp1251", 1251, u"Квартальный отчёт", u"Иван Петров", u"отчёт.pdf"},
        TextCase{"Cp932", 932, u"四半期報告書について", u"山田 太郎", u"報告書.pdf"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EmlHeaders, SenderAddressKindsImportanceAndThreading) {
    Message m;
    SetText(m.props, PID_SUBJECT, u"On behalf");
    SetText(m.props, PID_SENT_REPRESENTING_NAME, u"The Boss");
    SetText(m.props, PID_SENT_REPRESENTING_ADDRTYPE, u"EX");
    SetText(m.props, PID_SENT_REPRESENTING_EMAIL_ADDRESS, u"/O=ORG/OU=SITE/CN=RECIPIENTS/CN=BOSS");
    SetText(m.props, PID_SENT_REPRESENTING_SMTP_ADDRESS, u"boss@example.com");
    SetSender(m, u"Assistant", u"assistant@example.com");
    m.props.Set(PID_IMPORTANCE, PropValue::Int32(2));
    SetText(m.props, PID_IN_REPLY_TO_ID, u"<parent@example.com>");
    SetText(m.props, PID_INTERNET_REFERENCES, u"<root@example.com> <parent@example.com>");
    m.props.Set(PID_CREATION_TIME, PropValue::SysTime(kSampleFileTime));
    m.recipients.push_back(MakeRecipient(MAPI_TO, u"Exchange User", u"EX", u"/O=ORG/OU=SITE/CN=RECIPIENTS/CN=XU",
                                         u"xu@example.com"));
    m.recipients.push_back(MakeRecipient(MAPI_TO, u"Legacy User", u"EX", u"/O=ORG/CN=LEGACY_1"));
    m.recipients.push_back(MakeRecipient(MAPI_TO, u"Only A Name", u"", u""));
    m.recipients.push_back(MakeRecipient(MAPI_TO, u"", u"", u""));                              // nothing to show
    m.recipients.push_back(MakeRecipient(0x10000000 | MAPI_TO, u"Resent", u"SMTP", u"p1@example.com"));  // envelope only
    m.recipients.push_back(MakeRecipient(MAPI_CC, u"fax user", u"FAX", u"+1 555 0100"));

    Json expected = Json::Object();
    expected.Set("from", Addresses({{"The Boss", "boss@example.com"}}))
        .Set("sender", Addresses({{"Assistant", "assistant@example.com"}}))
        .Set("to", Addresses({{"Exchange User", "xu@example.com"},
                              {"Legacy User", "IMCEAEX-_O=ORG_CN=LEGACY+5F1@invalid"},
                              {"Only A Name", ""}}))
        .Set("cc", Addresses({{"fax user", "IMCEAFAX-+2B1+20555+200100@invalid"}}))
        .Set("headers", Json::Object()
                            .Set("Importance", "high")
                            .Set("X-Priority", "1 (Highest)")
                            .Set("In-Reply-To", "<parent@example.com>")
                            .Set("References", "<root@example.com> <parent@example.com>")
                            .Set("Date", "Tue, 14 Nov 2023 22:13:20 +0000"));
    EXPECT_TRUE(PassesEmlCheck(m, expected, "kinds"));
}

TEST(EmlHeaders, PropertyTextsCannotInjectHeaders) {
    Message m;
    SetText(m.props, PID_SUBJECT, u"Hello\r\nBcc: evil@example.com");
    SetSender(m, u"Eve\nX-Evil: 1", u"eve@example.com");
    Json expected = Json::Object();
    expected.Set("subject", "Hello  Bcc: evil@example.com")
        .Set("from", Addresses({{"Eve X-Evil: 1", "eve@example.com"}}))
        .Set("absent", Json::Array().Add("bcc").Add("x-evil"));
    EXPECT_TRUE(PassesEmlCheck(m, expected, "injection"));
}

// --- transport headers ---------------------------------------------------------------------------

struct TransportCase {
    const char* label;
    PropValue block;
};

const char kTransportBlock[] =
    "Microsoft Mail Internet Headers Version 2.0\r\n"
    "Received: from mail.example.org (mail.example.org [192.0.2.1])\r\n"
    "\tby mx.example.com with ESMTPS id abc123;\r\n"
    "\tTue, 14 Nov 2023 22:13:20 +0000\r\n"
    "From: =?utf-8?B?SsO2cmcgTcO8bGxlcg==?= <jorg@example.org>\r\n"
    "To: Ann Lee <ann@example.com>, \"Lee, Bo\" <bo@example.com>\r\n"
    "Subject: =?iso-8859-1?q?Caf=E9?= meeting\r\n"
    "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"
    "Message-ID: <orig@example.org>\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed;\r\n"
    "\tboundary=\"----=_old_boundary\"\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
    "X-MS-Has-Attach: yes\r\n"
    "Content-Language: en-US\r\n"
    "X-Mailer: A mailer that writes a very long header value which goes on and on, well past the"
    " width of one line, so that it must be folded again\r\n"
    "X-Greeting: Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\n"
    "Reply-To: Zo\xC3\xAB <zo\xC3\xAB@example.com>\r\n"
    "\r\n"
    "Body: not a header\r\n";

class TransportHeaders : public ::testing::TestWithParam<TransportCase> {};

TEST_P(TransportHeaders, AreReusedWithoutTheOldBodyStructure) {
    Message m;
    m.props.Set(PID_TRANSPORT_MESSAGE_HEADERS, GetParam().block);
    SetText(m.props, PID_SUBJECT, u"Subject from the properties");
    SetText(m.props, PID_INTERNET_MESSAGE_ID, u"<props@example.com>");
    SetText(m.props, PID_BODY, u"Hello");
    m.recipients.push_back(MakeRecipient(MAPI_CC, u"Copy", u"SMTP", u"copy@example.com"));
    m.attachments.push_back(FileAttachment(u"a.png", kPng, u"image/png"));

    std::string block = kTransportBlock;
    Json expected = Json::Object();
    expected.Set("transport_headers", block.substr(block.find("Received")))
        .Set("cc", Addresses({{"Copy", "copy@example.com"}}))  // the block has none: from the recipients
        .Set("subject", "Café meeting")
        .Set("headers", Json::Object()
                            .Set("Message-ID", "<orig@example.org>")
                            .Set("Content-Language", "en-US")
                            .Set("X-Greeting", "Grüße aus Köln")
                            .Set("X-Mailer", "A mailer that writes a very long header value which goes on and on, "
                                             "well past the width of one line, so that it must be folded again"))
        .Set("count", Json::Object().Set("mime-version", "1").Set("received", "1").Set("message-id", "1"))
        .Set("absent", Json::Array().Add("content-transfer-encoding").Add("x-ms-has-attach").Add("body").Add("reply-to"))
        .Set("structure", "multipart/mixed(text/plain,image/png)");
    EXPECT_TRUE(PassesEmlCheck(m, expected, GetParam().label));
}

TEST(EmlHeaders, AnUnusableOriginalAddressFieldGivesWayToTheProperties) {
    Message m;
    m.props.Set(PID_TRANSPORT_MESSAGE_HEADERS,
                PropValue::Unicode(u"From: \"alec milton\"\r\nTo: George <g@example.com>\r\nSubject: Option 2\r\n"));
    SetText(m.props, PID_SENDER_NAME, u"alec milton");
    SetText(m.props, PID_SENDER_ADDRTYPE, u"EX");
    SetText(m.props, PID_SENDER_EMAIL_ADDRESS, u"/O=ARUP/CN=ALEC.MILTON");
    Json expected = Json::Object();
    expected.Set("from", Addresses({{"alec milton", "IMCEAEX-_O=ARUP_CN=ALEC+2EMILTON@invalid"}}))
        .Set("to", Addresses({{"George", "g@example.com"}}))
        .Set("count", Json::Object().Set("from", "1"));
    EXPECT_TRUE(PassesEmlCheck(m, expected, "unusable"));
}

std::u16string BlockAsUnicode() {
    std::string block = kTransportBlock;
    return DecodeCodePage(block, 65001);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TransportHeaders,
    ::testing::Values(TransportCase{"Unicode", PropValue::Unicode(BlockAsUnicode())},
                      TransportCase{"Raw8BitUtf8", PropValue::String8(kTransportBlock)},
                      TransportCase{"CodePage1252", PropValue::String8(EncodeCodePage(BlockAsUnicode(), 1252))}),
    [](const auto& info) { return std::string(info.param.label); });

// --- bodies --------------------------------------------------------------------------------------

struct BodyCase {
    const char* label;
    std::function<void(Message&)> fill;
    const char* structure;
    const char* plain;  // text the plain part contains, or null
    const char* html;   // text the HTML part contains, or null
};

class Bodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Bodies, HaveTheFormsTheMessageWasWrittenIn) {
    Message m;
    GetParam().fill(m);
    Json expected = Json::Object();
    expected.Set("structure", GetParam().structure);
    if (GetParam().plain) expected.Set("plain", GetParam().plain);
    if (GetParam().html) expected.Set("html", GetParam().html);
    EXPECT_TRUE(PassesEmlCheck(m, expected, GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Bodies,
    ::testing::Values(
        BodyCase{"PlainOnly", [](Message& m) { SetText(m.props, PID_BODY, u"Line one\r\nLine two ünïcode\r\n"); },
                 "text/plain", "Line one\r\nLine two ünïcode\r\n", nullptr},
        BodyCase{"PlainAndHtml",
                 [](Message& m) {
                     SetText(m.props, PID_BODY, u"Café text");
                     m.props.Set(PID_HTML, PropValue::Binary(BytesOf(
                                               "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                               "charset=windows-1252\"></head><body><p>Caf\xE9 html</p></body></html>")));
                 },
                 "multipart/alternative(text/plain,text/html)", "Café text", "charset=utf-8\"></head><body><p>Café html"},
        BodyCase{"HtmlOnly",
                 [](Message& m) { SetText(m.props, PID_HTML, u"<html><body><p>Only &amp; HTML</p></body></html>"); },
                 "multipart/alternative(text/plain,text/html)", "Only & HTML", "<p>Only &amp; HTML</p>"},
        BodyCase{"RtfFromText",
                 [](Message& m) { m.props.Set(PID_RTF_COMPRESSED, StoredRtf("{\\rtf1\\ansi\\fromtext Typed as text\\par}")); },
                 "text/plain", "Typed as text", nullptr},
        BodyCase{"RtfFromHtml",
                 [](Message& m) {
                     m.props.Set(PID_RTF_COMPRESSED,
                                 StoredRtf("{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag <html><body>}Encapsulated"
                                           "{\\*\\htmltag </body></html>}}"));
                 },
                 "multipart/alternative(text/plain,text/html)", "Encapsulated", "<body>Encapsulated</body>"},
        BodyCase{"NoBody", [](Message&) {}, "text/plain", "", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// --- attachments ---------------------------------------------------------------------------------

Json Part(const std::string& fileName, const std::string& type, const Bytes& data, const std::string& contentId = "") {
    Json part = Json::Object();
    part.Set("filename", fileName).Set("content_type", type).Set("data", Base64(data));
    if (!contentId.empty()) part.Set("content_id", contentId);
    return part;
}

TEST(EmlAttachments, ImagesTheHtmlShowsGoBesideItInRelated) {
    Message m;
    SetText(m.props, PID_BODY, u"See the pictures");
    SetText(m.props, PID_HTML,
            u"<html><body><img src=\"cid:Image001.png@01D9\"><img src='CID:%3Cicon%3E'>"
            u"<img src=\"cid:missing@x\"></body></html>");
    m.attachments.push_back(FileAttachment(u"image001.png", kPng, u"image/png", u"image001.png@01D9"));
    Attachment hidden = FileAttachment(u"icon.gif", kGif, u"", u"<icon>");
    hidden.props.Set(PID_ATTACHMENT_HIDDEN, PropValue::Bool(true));
    m.attachments.push_back(hidden);
    m.attachments.push_back(FileAttachment(u"unreferenced.pdf", kPdf, u"", u"not-in-html@x"));

    Json expected = Json::Object();
    expected
        .Set("structure", "multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,image/png,"
                          "image/gif)),application/pdf)")
        .Set("related", Json::Array()
                            .Add(Part("image001.png", "image/png", kPng, "<image001.png@01D9>"))
                            .Add(Part("icon.gif", "image/gif", kGif, "<icon>")))
        .Set("attachments", Json::Array().Add(Part("unreferenced.pdf", "application/pdf", kPdf, "<not-in-html@x>")));
    EXPECT_TRUE(PassesEmlCheck(m, expected, "related"));
}

TEST(EmlAttachments, NamesTypesAndMethods) {
    Message m;
    SetText(m.props, PID_BODY, u"Files");
    const Bytes doc = BytesOf("PK\x03\x04 docx bytes");
    m.attachments.push_back(FileAttachment(u"Отчёт за 2023 год — финальная версия с очень длинным именем файла.docx", doc));
    Attachment shortName;
    shortName.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_BY_VALUE));
    SetText(shortName.props, PID_ATTACH_FILENAME, u"資料.txt");
    SetText(shortName.props, PID_ATTACH_MIME_TAG, u"Text/Plain; charset=utf-8");
    shortName.props.Set(PID_ATTACH_DATA_BIN, PropValue::Binary(BytesOf("text\r\n")));
    m.attachments.push_back(shortName);
    Attachment displayOnly;
    displayOnly.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_BY_VALUE));
    SetText(displayOnly.props, PID_DISPLAY_NAME, u"notes");
    displayOnly.props.Set(PID_ATTACH_DATA_BIN, PropValue::Binary(BytesOf("n")));
    m.attachments.push_back(displayOnly);
    m.attachments.push_back(FileAttachment(u"C:\\Users\\ann\\секрет.txt", BytesOf("s")));
    Attachment ole;
    ole.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_OLE));
    SetText(ole.props, PID_DISPLAY_NAME, u"Picture (Device Independent Bitmap)");
    const Bytes oleBytes = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    ole.props.Set(PID_ATTACH_DATA_BIN, PropValue::OfType(PT_OBJECT, oleBytes));
    m.attachments.push_back(ole);
    Attachment link;  // a link to a file elsewhere: nothing to carry
    link.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_BY_REFERENCE));
    SetText(link.props, PID_ATTACH_LONG_FILENAME, u"elsewhere.txt");
    SetText(link.props, PID_ATTACH_PATHNAME, u"/etc/passwd");
    m.attachments.push_back(link);
    m.attachments.push_back(FileAttachment(u"empty.bin", {}));
    m.attachments.push_back(FileAttachment(u"", BytesOf("x"), u"", u"cid-without-html@x"));

    Json expected = Json::Object();
    expected.Set(
        "attachments",
        Json::Array()
            .Add(Part("Отчёт за 2023 год — финальная версия с очень длинным именем файла.docx",
                      "application/vnd.openxmlformats-officedocument.wordprocessingml.document", doc))
            .Add(Part("資料.txt", "text/plain", BytesOf("text\r\n")))
            .Add(Part("notes", "application/octet-stream", BytesOf("n")))
            .Add(Part("секрет.txt", "text/plain", BytesOf("s")))
            .Add(Part("Picture (Device Independent Bitmap)", "application/octet-stream", oleBytes))
            .Add(Part("empty.bin", "application/octet-stream", {}))
            .Add(Part("attachment", "application/octet-stream", BytesOf("x"), "<cid-without-html@x>")));
    EXPECT_TRUE(PassesEmlCheck(m, expected, "names"));
}

Message LeafMessage(const std::u16string& subject, const std::u16string& body) {
    Message m;
    SetText(m.props, PID_SUBJECT, subject);
    SetText(m.props, PID_BODY, body);
    SetSender(m, u"Inner Sender", u"inner@example.com");
    m.recipients.push_back(MakeRecipient(MAPI_TO, u"Inner Ré", u"SMTP", u"innerto@example.com"));
    return m;
}

TEST(EmlAttachments, EmbeddedMessagesNestTwoDeep) {
    Message level2 = LeafMessage(u"Niveau 2 — deepest", u"Deepest body");
    level2.attachments.push_back(FileAttachment(u"deep.pdf", kPdf));
    Message level1 = LeafMessage(u"Уровень 1", u"Middle body");
    SetText(level1.props, PID_HTML, u"<p>Middle <img src=\"cid:pic\"></p>");
    level1.attachments.push_back(FileAttachment(u"pic.png", kPng, u"image/png", u"pic"));
    level1.attachments.push_back(EmbeddedAttachment(u"Niveau 2 — deepest", std::move(level2)));
    Message top = LeafMessage(u"Top", u"Top body");
    top.attachments.push_back(EmbeddedAttachment(u"Уровень 1.msg", std::move(level1)));

    Json inner2 = Json::Object();
    inner2.Set("subject", "Niveau 2 — deepest")
        .Set("from", Addresses({{"Inner Sender", "inner@example.com"}}))
        .Set("to", Addresses({{"Inner Ré", "innerto@example.com"}}))
        .Set("structure", "multipart/mixed(text/plain,application/pdf)")
        .Set("attachments", Json::Array().Add(Part("deep.pdf", "application/pdf", kPdf)));
    Json inner1 = Json::Object();
    inner1.Set("subject", "Уровень 1")
        .Set("structure", "multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,image/png)),"
                          "message/rfc822{multipart/mixed(text/plain,application/pdf)})")
        .Set("related", Json::Array().Add(Part("pic.png", "image/png", kPng, "<pic>")))
        .Set("attachments", Json::Array().Add(Json::Object()
                                                  .Set("filename", "Niveau 2 — deepest.eml")
                                                  .Set("content_type", "message/rfc822")
                                                  .Set("message", inner2)));
    Json expected = Json::Object();
    expected.Set("subject", "Top")
        .Set("attachments", Json::Array().Add(Json::Object()
                                                  .Set("filename", "Уровень 1.eml")
                                                  .Set("content_type", "message/rfc822")
                                                  .Set("message", inner1)));
    EXPECT_TRUE(PassesEmlCheck(top, expected, "embedded"));
}

TEST(EmlAttachments, AbsurdNestingFailsClearly) {
    Message m = LeafMessage(u"Bottom", u"x");
    for (int i = 0; i < 100; ++i) {
        Message outer = LeafMessage(u"Level", u"x");
        outer.attachments.push_back(EmbeddedAttachment(u"inner", std::move(m)));
        m = std::move(outer);
    }
    try {
        MessageToMime(m);
        FAIL() << "no error";
    } catch (const MapiError& e) {
        EXPECT_EQ(e.hr(), MAPI_E_CORRUPT_DATA);
        EXPECT_NE(std::string(e.what()).find("nested"), std::string::npos) << e.what();
    }
}

// --- signed and encrypted messages -----------------------------------------------------------------

const char kSignedPart[] =
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
    "\r\n"
    "Signed text, every byte of which counts.  \r\n"
    "Second line\r\n";

Message SmimeMessage(const std::u16string& messageClass, const std::u16string& mimeTag, const Bytes& data) {
    Message m;
    SetText(m.props, PID_MESSAGE_CLASS, messageClass);
    SetText(m.props, PID_SUBJECT, u"Secure");
    SetText(m.props, PID_BODY, u"Signed text, every byte of which counts.");
    m.attachments.push_back(FileAttachment(u"", data, mimeTag));
    return m;
}

TEST(EmlSecure, ASignedBodyIsWrittenAsSignedWithItsBytesIntact) {
    std::string entity = std::string("MIME-Version: 1.0\r\n"
                                     "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\";\r\n"
                                     "\tmicalg=sha-256; boundary=\"sig-boundary\"\r\n"
                                     "\r\n"
                                     "This is a signed message.\r\n"
                                     "\r\n"
                                     "--sig-boundary\r\n") +
                         kSignedPart +
                         "\r\n--sig-boundary\r\n"
                         "Content-Type: application/pkcs7-signature; name=smime.p7s\r\n"
                         "Content-Transfer-Encoding: base64\r\n"
                         "\r\n"
                         "AAECAwQF\r\n"
                         "\r\n--sig-boundary--\r\n";
    Message m = SmimeMessage(u"IPM.Note.SMIME.MultipartSigned", u"multipart/signed", BytesOf(entity));
    std::string mime = MessageToMime(m);
    EXPECT_NE(mime.find(std::string("\r\n--sig-boundary\r\n") + kSignedPart + "\r\n--sig-boundary\r\n"),
              std::string::npos)
        << mime;
    Json expected = Json::Object();
    expected.Set("subject", "Secure")
        .Set("structure", "multipart/signed(text/plain,application/pkcs7-signature)")
        .Set("count", Json::Object().Set("mime-version", "1"));
    EXPECT_TRUE(PassesEmlCheck(m, expected, "signed"));
}

TEST(EmlSecure, AnEncryptedBodyIsTheWholeMessageBody) {
    const Bytes opaque = {0x30, 0x80, 0x06, 0x09, 0x2A, 0x86, 0x48};
    Json expected = Json::Object();
    expected.Set("structure", "application/pkcs7-mime")
        .Set("attachments", Json::Array().Add(Part("smime.p7m", "application/pkcs7-mime", opaque)));
    EXPECT_TRUE(PassesEmlCheck(SmimeMessage(u"IPM.Note.SMIME", u"application/pkcs7-mime", opaque), expected, "opaque"));
    // Without the message class the same attachment is an ordinary one.
    Json ordinary = Json::Object();
    ordinary.Set("structure", "multipart/mixed(text/plain,application/pkcs7-mime)");
    EXPECT_TRUE(PassesEmlCheck(SmimeMessage(u"IPM.Note", u"application/pkcs7-mime", opaque), ordinary, "ordinary"));
}

// The original type of an encrypted body keeps its parameters, from the stored type or else from
// the transport headers.
TEST(EmlSecure, AnEncryptedBodyKeepsItsTypeParameters) {
    const Bytes opaque = {0x30, 0x80, 0x06, 0x09, 0x2A, 0x86, 0x48};
    Json expected = Json::Object();
    expected.Set("structure", "application/pkcs7-mime")
        .Set("content_params", Json::Object().Set("smime-type", "enveloped-data").Set("name", "smime.p7m"));
    Message stored = SmimeMessage(u"IPM.Note.SMIME", u"application/pkcs7-mime; smime-type=enveloped-data; name=x.p7m",
                                  opaque);
    EXPECT_TRUE(PassesEmlCheck(stored, expected, "smime-stored-parameters"));
    Message transported = SmimeMessage(u"IPM.Note.SMIME", u"application/pkcs7-mime", opaque);
    SetText(transported.props, PID_TRANSPORT_MESSAGE_HEADERS,
            u"Subject: Secure\r\nContent-Type: application/pkcs7-mime; name=smime.p7m;\r\n"
            u"\tsmime-type=enveloped-data\r\n\r\n");
    EXPECT_TRUE(PassesEmlCheck(transported, expected, "smime-transport-parameters"));
}

// message/* may only be 7bit or 8bit: a delivery report reads back field by field; bytes that are
// not text go as application/octet-stream.
TEST(EmlAttachments, MessageTypesAreWrittenUnencoded) {
    Message m;
    SetText(m.props, PID_SUBJECT, u"Undeliverable: hello");
    SetText(m.props, PID_BODY, u"Your message could not be delivered.");
    const std::string report = "Reporting-MTA: dns; mx.example.com\r\n\r\n"
                               "Final-Recipient: rfc822; gone@example.com\r\nAction: failed\r\nStatus: 5.1.1\r\n";
    m.attachments.push_back(FileAttachment(u"details.txt", BytesOf(report), u"message/delivery-status"));
    const Bytes binary = {0x00, 0x01, 0xFF, 'x', 0x00};
    m.attachments.push_back(FileAttachment(u"blob.bin", binary, u"message/global"));
    const std::string mime = MessageToMime(m);
    EXPECT_NE(mime.find("Content-Type: message/delivery-status"), std::string::npos) << mime;
    Json expected = Json::Object();
    expected  // the report's two field blocks read back as two parts
        .Set("structure",
             "multipart/mixed(text/plain,message/delivery-status(text/plain,text/plain),application/octet-stream)")
        .Set("delivery_status", Json::Object()
                                    .Set("Reporting-MTA", "dns; mx.example.com")
                                    .Set("Final-Recipient", "rfc822; gone@example.com")
                                    .Set("Action", "failed"))
        .Set("attachments", Json::Array().Add(Part("blob.bin", "application/octet-stream", binary)));
    EXPECT_TRUE(PassesEmlCheck(m, expected, "delivery-status"));
}

// An Exchange sender without an SMTP address takes the creator's or last modifier's when that
// person has the sender's name, and only then.
TEST(EmlHeaders, AnExchangeSenderTakesTheSmtpAddressOfTheSameNamedAuthor) {
    struct Case {
        const char* label;
        PropId authorName, authorSmtp;
        std::u16string author;
        const char* expectedAddress;
    } const cases[] = {
        {"creator", PID_CREATOR_NAME, PID_CREATOR_SMTP_ADDRESS, u"Ann Lee", "ann@example.com"},
        {"modifier", PID_LAST_MODIFIER_NAME, PID_LAST_MODIFIER_SMTP_ADDRESS, u"Ann Lee", "ann@example.com"},
        {"someone-else", PID_CREATOR_NAME, PID_CREATOR_SMTP_ADDRESS, u"Bob Roe", "IMCEAEX-_O=ORG_CN=ANN@invalid"},
    };
    for (const Case& c : cases) {
        Message m;
        SetText(m.props, PID_SUBJECT, u"Exchange sender");
        SetText(m.props, PID_SENDER_NAME, u"Ann Lee");
        SetText(m.props, PID_SENDER_ADDRTYPE, u"EX");
        SetText(m.props, PID_SENDER_EMAIL_ADDRESS, u"/O=ORG/CN=ANN");
        SetText(m.props, c.authorName, c.author);
        SetText(m.props, c.authorSmtp, u"ann@example.com");
        Json expected = Json::Object();
        expected.Set("from", Addresses({{"Ann Lee", c.expectedAddress}}));
        EXPECT_TRUE(PassesEmlCheck(m, expected, std::string("exchange-sender-") + c.label)) << c.label;
    }
}

}  // namespace
}  // namespace mapi::eml::test
