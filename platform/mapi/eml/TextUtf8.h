// Text helpers of the MIME writer (UTF-16 to UTF-8 itself is Utf16ToUtf8 of CString.h).
#pragma once
#include <string>
#include <string_view>

namespace mapi::eml {

// Text fit for one header: control characters (line breaks among them) become spaces and
// surrounding white space is trimmed, so a property value can never start a header of its own.
std::string HeaderText(const std::u16string& text);

bool IsAscii(std::string_view text);
bool IsValidUtf8(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

}  // namespace mapi::eml
