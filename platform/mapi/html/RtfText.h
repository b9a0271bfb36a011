// Reading RTF bodies: the HTML that RTF written from HTML encapsulates, and the visible text of
// any RTF. Malformed RTF never fails: unbalanced groups and unknown control words are tolerated.
#pragma once
#include <optional>
#include <string>

namespace mapi {

// What an RTF body was made from, as its header says (\fromhtml, \fromtext or neither).
enum class RtfOrigin { Rtf, Html, Text };
RtfOrigin RtfOriginOf(const std::string& rtf);

// The original HTML of RTF with encapsulated HTML (\fromhtml1); nullopt for any other RTF.
// Escapes are decoded with the document's code page (\ansicpg) or the current font's charset.
std::optional<std::u16string> HtmlFromRtf(const std::string& rtf);

// The visible text, paragraphs ending in CRLF; for \fromtext RTF this is the original text.
std::u16string TextFromRtf(const std::string& rtf);

}  // namespace mapi
