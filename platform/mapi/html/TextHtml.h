// Conversions between plain text and HTML for message bodies.
#pragma once
#include <string>

namespace mapi {

// A minimal HTML document showing `text`: escaped, line breaks as <br>, runs of spaces kept.
std::u16string PlainTextToHtml(const std::u16string& text);

// The readable text of an HTML document: tags dropped (with script, style and head content),
// entities decoded, block ends and <br> as CRLF, other white space collapsed.
std::u16string HtmlToPlainText(const std::u16string& html);

}  // namespace mapi
