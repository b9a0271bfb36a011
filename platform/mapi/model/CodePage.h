// Conversion between 8-bit texts in a Windows code page and UTF-16.
#pragma once
#include <cstdint>
#include <string>

namespace mapi {

// Decodes `bytes` from Windows code page `codepage` (1252, 932, 936, 1251, 50220, 65001, ...).
// Bytes that cannot be decoded become U+FFFD; an unknown code page is read as Windows-1252.
std::u16string DecodeCodePage(const std::string& bytes, uint32_t codepage);

// Encodes `text` into code page `codepage`; characters the code page lacks become '?'.
std::string EncodeCodePage(const std::u16string& text, uint32_t codepage);

// The ANSI code page Windows uses for locale `lcid` (1041 -> 932, 1049 -> 1251, ...); 0 for 0.
uint32_t AnsiCodePageOfLocale(uint32_t lcid);

// The iconv name of a Windows code page ("CP1252", "SHIFT_JIS", "ISO-2022-JP", ...).
std::string CodePageCharsetName(uint32_t codepage);

}  // namespace mapi
