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

// PR_HTML as text; nullopt when the message has none. Binary and 8-bit HTML is decoded by its
// own <meta> charset, else by PR_INTERNET_CPID, else by the message code page.
std::optional<std::u16string> HtmlPropertyText(const Message& m);

// Decodes HTML bytes: a byte order mark or <meta> charset decides, else `fallbackCodePage`.
std::u16string DecodeHtmlBytes(const std::string& bytes, uint32_t fallbackCodePage);

// The Windows code page of a MIME / HTML charset label ("utf-8", "shift_jis", ...); 0 if unknown.
uint32_t CodePageOfCharset(const std::string& label);

}  // namespace mapi
