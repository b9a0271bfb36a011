// The HTML and plain-text bodies of a message, from whichever body properties it has.
#pragma once
#include <optional>
#include <string>

#include "Message.h"

namespace mapi {

// The HTML body: PR_HTML; else the HTML encapsulated in PR_RTF_COMPRESSED; else the text of
// the RTF as HTML; else PR_BODY as HTML; else "".
std::u16string HtmlBodyOf(const Message& m);

// The plain-text body: PR_BODY; else the text of the RTF (or of the HTML it encapsulates);
// else the text of PR_HTML; else "".
std::u16string PlainBodyOf(const Message& m);

// The bodies of one message for a caller that wants more than one of them: each body property
// is decoded at most once (the RTF is decompressed and interpreted once, not per body). The
// message must outlive the object and stay unchanged while it is used.
class MessageBodies {
public:
    explicit MessageBodies(const Message& m) : m_(m) {}
    std::u16string Html();   // as HtmlBodyOf
    std::u16string Plain();  // as PlainBodyOf
    // Whether the message was written in HTML: a non-empty PR_HTML, or RTF that encapsulates HTML.
    bool WrittenInHtml();

private:
    const std::optional<std::u16string>& HtmlProperty();
    const std::string& Rtf();
    const std::optional<std::u16string>& HtmlOfRtf();

    const Message& m_;
    std::optional<std::optional<std::u16string>> htmlProperty_;
    std::optional<std::string> rtf_;
    std::optional<std::optional<std::u16string>> htmlOfRtf_;
};

// PR_HTML as text; nullopt when the message has none. Binary and 8-bit HTML is decoded by its
// own <meta> charset, else by PR_INTERNET_CPID, else by the message code page.
std::optional<std::u16string> HtmlPropertyText(const Message& m);

// Decodes HTML bytes: a byte order mark or <meta> charset decides, else `fallbackCodePage`.
std::u16string DecodeHtmlBytes(const std::string& bytes, uint32_t fallbackCodePage);

// The Windows code page of a MIME / HTML charset label ("utf-8", "shift_jis", ...); 0 if unknown.
uint32_t CodePageOfCharset(const std::string& label);

}  // namespace mapi
