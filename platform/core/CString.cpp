#include "CString.h"

#include <clocale>
#include <cstdio>
#include <cwctype>
#include <locale.h>

namespace {

// Character classes come from the C.UTF-8 locale so that non-ASCII letters fold too, whatever
// locale the process runs in. The locale is freed when the program (or a library holding this
// code) is unloaded.
class Utf8LocaleHolder {
public:
    Utf8LocaleHolder() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {
        if (!locale_) locale_ = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    }
    ~Utf8LocaleHolder() {
        if (locale_) freelocale(locale_);
    }
    locale_t Get() const { return locale_; }

private:
    locale_t locale_;
};

locale_t Utf8Locale() {
    static const Utf8LocaleHolder holder;
    return holder.Get();
}

bool InSet(char16_t ch, const char16_t* set) {
    for (; set && *set; ++set)
        if (*set == ch) return true;
    return false;
}

template <typename Pred>
void TrimLeftIf(std::u16string& s, Pred pred) {
    size_t i = 0;
    while (i < s.size() && pred(s[i])) ++i;
    s.erase(0, i);
}

template <typename Pred>
void TrimRightIf(std::u16string& s, Pred pred) {
    size_t n = s.size();
    while (n > 0 && pred(s[n - 1])) --n;
    s.erase(n);
}

// Writes the UTF-8 form of `cp` at `p`; returns the end.
char* PutUtf8(char* p, char32_t cp) {
    if (cp < 0x80) {
        *p++ = char(cp);
    } else if (cp < 0x800) {
        *p++ = char(0xC0 | (cp >> 6));
        *p++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = char(0xE0 | (cp >> 12));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    } else {
        *p++ = char(0xF0 | (cp >> 18));
        *p++ = char(0x80 | ((cp >> 12) & 0x3F));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    }
    return p;
}

size_t Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

// One conversion of a printf directive, applied through snprintf on its narrow form.
std::u16string FormatOne(const std::string& spec, char conv, const CString::FormatArg& arg) {
    char buf[512];
    auto narrow = [&](auto value, const char* length) {
        std::string f = spec + length + conv;
        std::snprintf(buf, sizeof buf, f.c_str(), value);
        return Utf8ToUtf16(buf);
    };
    switch (conv) {
    case 'd':
    case 'i': {
        long long v = std::holds_alternative<int64_t>(arg)    ? std::get<int64_t>(arg)
                      : std::holds_alternative<uint64_t>(arg) ? (long long)std::get<uint64_t>(arg)
                                                              : 0;
        return narrow(v, "ll");
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        unsigned long long v = std::holds_alternative<uint64_t>(arg)  ? std::get<uint64_t>(arg)
                               : std::holds_alternative<int64_t>(arg) ? (unsigned long long)std::get<int64_t>(arg)
                                                                      : 0;
        // A 32-bit signed argument printed as hex shows its 32-bit pattern, as on Windows.
        if (std::holds_alternative<int64_t>(arg) && std::get<int64_t>(arg) < 0 && std::get<int64_t>(arg) >= INT32_MIN)
            v &= 0xFFFFFFFFull;
        return narrow(v, "ll");
    }
    case 'f':
    case 'e':
    case 'g':
    case 'E':
    case 'G': {
        double v = std::holds_alternative<double>(arg)    ? std::get<double>(arg)
                   : std::holds_alternative<int64_t>(arg) ? double(std::get<int64_t>(arg))
                                                          : 0.0;
        return narrow(v, "");
    }
    case 'c': {
        char16_t ch = std::holds_alternative<int64_t>(arg) ? char16_t(std::get<int64_t>(arg)) : u'?';
        return std::u16string(1, ch);
    }
    case 's': {
        std::u16string text = std::holds_alternative<std::u16string>(arg) ? std::get<std::u16string>(arg) : u"";
        // Width and precision of %s count UTF-16 units.
        size_t pos = 1;
        bool left = false;
        while (pos < spec.size() && std::string("-+ #0").find(spec[pos]) != std::string::npos)
            left |= spec[pos++] == '-';
        size_t width = 0, precision = std::u16string::npos;
        while (pos < spec.size() && isdigit((unsigned char)spec[pos])) width = width * 10 + size_t(spec[pos++] - '0');
        if (pos < spec.size() && spec[pos] == '.') {
            precision = 0;
            ++pos;
            while (pos < spec.size() && isdigit((unsigned char)spec[pos]))
                precision = precision * 10 + size_t(spec[pos++] - '0');
        }
        if (precision < text.size()) text.resize(precision);
        if (text.size() < width) {
            std::u16string pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }
    default: return {};
    }
}

// The code point that starts at text[i]; `units` gets the number of UTF-16 units it takes. A lone
// surrogate reads as U+FFFD.
char32_t CodePointAt(std::u16string_view text, size_t i, size_t& units) {
    char32_t cp = text[i];
    units = 1;
    if (cp < 0xD800 || cp > 0xDFFF) return cp;
    if (cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    return 0xFFFD;
}

}  // namespace

// Measured first and written in place: most texts are long runs of ASCII.
void Utf16ToUtf8(std::u16string_view text, std::string& out) {
    size_t bytes = 0;
    for (size_t i = 0, units = 1; i < text.size(); i += units) {
        bytes += Utf8Length(CodePointAt(text, i, units));
    }
    out.resize(bytes);
    char* p = out.data();
    for (size_t i = 0, units = 1; i < text.size(); i += units) p = PutUtf8(p, CodePointAt(text, i, units));
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    Utf16ToUtf8(text, out);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out += char16_t(c);
            ++i;
            continue;
        }
        int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
        char32_t cp = c & (0x3F >> extra);
        bool ok = extra > 0 && i + size_t(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char n = (unsigned char)text[i + size_t(k)];
            ok = (n & 0xC0) == 0x80;
            cp = (cp << 6) | (n & 0x3F);
        }
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += size_t(extra) + 1;
    }
    return out;
}

char16_t ToUpperChar(char16_t ch) { return char16_t(towupper_l(wint_t(ch), Utf8Locale())); }
char16_t ToLowerChar(char16_t ch) { return char16_t(towlower_l(wint_t(ch), Utf8Locale())); }
bool IsSpaceChar(char16_t ch) { return iswspace_l(wint_t(ch), Utf8Locale()) != 0; }

CString::CString(const char* utf8) : s_(Utf8ToUtf16(utf8 ? utf8 : "")) {}
CString::CString(const std::string& utf8) : s_(Utf8ToUtf16(utf8)) {}

std::string CString::ToUtf8() const { return Utf16ToUtf8(s_); }

int CString::Find(char16_t ch, int start) const {
    if (start < 0 || size_t(start) >= s_.size()) return -1;
    size_t p = s_.find(ch, size_t(start));
    return p == std::u16string::npos ? -1 : int(p);
}

int CString::Find(const CString& sub, int start) const {
    if (start < 0 || size_t(start) > s_.size()) return -1;
    size_t p = s_.find(sub.s_, size_t(start));
    return p == std::u16string::npos ? -1 : int(p);
}

int CString::ReverseFind(char16_t ch) const {
    size_t p = s_.rfind(ch);
    return p == std::u16string::npos ? -1 : int(p);
}

int CString::FindOneOf(const CString& set) const {
    size_t p = s_.find_first_of(set.s_);
    return p == std::u16string::npos ? -1 : int(p);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (size_t(first) >= s_.size()) return CString();
    return CString(s_.substr(size_t(first), size_t(count)));
}

CString CString::Left(int count) const { return count <= 0 ? CString() : CString(s_.substr(0, size_t(count))); }

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    if (size_t(count) >= s_.size()) return *this;
    return CString(s_.substr(s_.size() - size_t(count)));
}

CString& CString::TrimLeft() { TrimLeftIf(s_, IsSpaceChar); return *this; }
CString& CString::TrimRight() { TrimRightIf(s_, IsSpaceChar); return *this; }
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::TrimLeft(char16_t ch) { TrimLeftIf(s_, [ch](char16_t c) { return c == ch; }); return *this; }
CString& CString::TrimRight(char16_t ch) { TrimRightIf(s_, [ch](char16_t c) { return c == ch; }); return *this; }
CString& CString::Trim(char16_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::TrimLeft(const char16_t* set) { TrimLeftIf(s_, [set](char16_t c) { return InSet(c, set); }); return *this; }
CString& CString::TrimRight(const char16_t* set) { TrimRightIf(s_, [set](char16_t c) { return InSet(c, set); }); return *this; }
CString& CString::Trim(const char16_t* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::MakeUpper() {
    for (auto& c : s_) c = ToUpperChar(c);
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : s_) c = ToLowerChar(c);
    return *this;
}

int CString::Replace(const CString& oldText, const CString& newText) {
    if (oldText.IsEmpty()) return 0;
    int count = 0;
    std::u16string out;
    size_t pos = 0;
    while (true) {
        size_t hit = s_.find(oldText.s_, pos);
        if (hit == std::u16string::npos) break;
        out.append(s_, pos, hit - pos);
        out += newText.s_;
        pos = hit + oldText.s_.size();
        ++count;
    }
    if (count) {
        out.append(s_, pos, std::u16string::npos);
        s_ = std::move(out);
    }
    return count;
}

int CString::Replace(char16_t oldCh, char16_t newCh) {
    int count = 0;
    for (auto& c : s_)
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    return count;
}

int CString::Remove(char16_t ch) {
    size_t before = s_.size();
    std::erase(s_, ch);
    return int(before - s_.size());
}

int CString::Insert(int index, const CString& text) {
    if (index < 0) index = 0;
    if (size_t(index) > s_.size()) index = GetLength();
    s_.insert(size_t(index), text.s_);
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    if (count > 0 && size_t(index) < s_.size()) s_.erase(size_t(index), size_t(count));
    return GetLength();
}

int CString::Compare(const CString& other) const {
    int c = s_.compare(other.s_);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CString::CompareNoCase(const CString& other) const {
    size_t n = std::min(s_.size(), other.s_.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t a = ToLowerChar(s_[i]), b = ToLowerChar(other.s_[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return s_.size() == other.s_.size() ? 0 : s_.size() < other.s_.size() ? -1 : 1;
}

CString CString::FormatList(const CString& format, const std::vector<FormatArg>& args) {
    const std::u16string& f = format.s_;
    std::u16string out;
    size_t next = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != u'%') {
            out += f[i];
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        std::string spec = "%";
        size_t j = i + 1;
        while (j < f.size() && std::u16string_view(u"-+ #0123456789.*").find(f[j]) != std::u16string_view::npos) {
            if (f[j] == u'*') {
                int64_t w = next < args.size() && std::holds_alternative<int64_t>(args[next]) ? std::get<int64_t>(args[next]) : 0;
                ++next;
                spec += std::to_string(w);
            } else {
                spec += char(f[j]);
            }
            ++j;
        }
        // Length prefixes carry no meaning here: every integer argument is 64 bits wide.
        while (j < f.size() && (f[j] == u'l' || f[j] == u'h' || f[j] == u'L' || f[j] == u'z'))
            ++j;
        if (j + 2 < f.size() && f[j] == u'I' && f[j + 1] == u'6' && f[j + 2] == u'4') j += 3;
        if (j >= f.size()) break;
        char conv = char(f[j]);
        FormatArg arg = next < args.size() ? args[next] : FormatArg(int64_t(0));
        ++next;
        out += FormatOne(spec, conv, arg);
        i = j;
    }
    return CString(std::move(out));
}
