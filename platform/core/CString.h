// The program's string: UTF-16 code units, with the operations of the MFC string class that the
// program's code uses. Lengths and positions count UTF-16 code units, as on Windows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class CString {
public:
    CString() = default;
    CString(const char16_t* text) : s_(text ? text : u"") {}
    CString(const char16_t* text, int length) : s_(text, size_t(length < 0 ? 0 : length)) {}
    CString(std::u16string text) : s_(std::move(text)) {}
    CString(std::u16string_view text) : s_(text) {}
    CString(char16_t ch, int repeat = 1) : s_(size_t(repeat < 0 ? 0 : repeat), ch) {}
    // Narrow texts are UTF-8.
    CString(const char* utf8);
    CString(const std::string& utf8);

    int GetLength() const { return int(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char16_t GetAt(int index) const { return s_.at(size_t(index)); }
    char16_t operator[](int index) const { return s_.at(size_t(index)); }
    void SetAt(int index, char16_t ch) { s_.at(size_t(index)) = ch; }
    const char16_t* GetString() const { return s_.c_str(); }
    operator const char16_t*() const { return s_.c_str(); }
    const std::u16string& str() const { return s_; }
    std::string ToUtf8() const;

    CString& operator=(const char16_t* text) { s_ = text ? text : u""; return *this; }
    CString& operator+=(const CString& other) { s_ += other.s_; return *this; }
    CString& operator+=(const char16_t* text) { if (text) s_ += text; return *this; }
    CString& operator+=(char16_t ch) { s_ += ch; return *this; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend CString operator+(CString a, const char16_t* b) { a += b; return a; }
    friend CString operator+(const char16_t* a, const CString& b) { return CString(a) += b; }
    friend CString operator+(CString a, char16_t b) { a += b; return a; }
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.s_ == (b ? b : u""); }
    friend auto operator<=>(const CString& a, const CString& b) { return a.s_ <=> b.s_; }

    // -1 when not found.
    int Find(char16_t ch, int start = 0) const;
    int Find(const CString& sub, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const CString& set) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;

    // White space as the C run time's iswspace sees it (blank, tab, CR, LF, VT, FF).
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(char16_t ch);
    CString& TrimLeft(char16_t ch);
    CString& TrimRight(char16_t ch);
    CString& Trim(const char16_t* set);
    CString& TrimLeft(const char16_t* set);
    CString& TrimRight(const char16_t* set);

    CString& MakeUpper();
    CString& MakeLower();

    // Number of replacements / removals made.
    int Replace(const CString& oldText, const CString& newText);
    int Replace(char16_t oldCh, char16_t newCh);
    int Remove(char16_t ch);
    int Insert(int index, const CString& text);
    int Delete(int index, int count = 1);

    int Compare(const CString& other) const;
    int CompareNoCase(const CString& other) const;

    // printf-style formatting: %s (texts), %d %i %u %x %X %c %f %e %g %%, with flags, width,
    // precision and the l, ll, I64, h length prefixes.
    using FormatArg = std::variant<int64_t, uint64_t, double, std::u16string>;
    template <typename... Args>
    void Format(const CString& format, const Args&... args) {
        s_ = FormatList(format, {ToArg(args)...}).s_;
    }
    template <typename... Args>
    void AppendFormat(const CString& format, const Args&... args) {
        s_ += FormatList(format, {ToArg(args)...}).s_;
    }
    static CString FormatList(const CString& format, const std::vector<FormatArg>& args);

private:
    static FormatArg ToArg(const CString& v) { return v.s_; }
    static FormatArg ToArg(const char16_t* v) { return std::u16string(v ? v : u""); }
    static FormatArg ToArg(const std::u16string& v) { return v; }
    static FormatArg ToArg(const char* v) { return CString(v).s_; }
    static FormatArg ToArg(char16_t v) { return int64_t(v); }
    static FormatArg ToArg(double v) { return v; }
    template <typename T>
    static FormatArg ToArg(T v) requires std::is_integral_v<T> {
        if constexpr (std::is_signed_v<T>) return int64_t(v);
        else return uint64_t(v);
    }

    std::u16string s_;
};

// Conversions at the operating system boundary.
std::string Utf16ToUtf8(std::u16string_view text);
// The same conversion into `out`, which keeps its room from call to call.
void Utf16ToUtf8(std::u16string_view text, std::string& out);
std::u16string Utf8ToUtf16(std::string_view text);  // invalid bytes become U+FFFD

// Case folding of a single UTF-16 unit (Latin, Greek, Cyrillic and the other simple mappings).
char16_t ToUpperChar(char16_t ch);
char16_t ToLowerChar(char16_t ch);
bool IsSpaceChar(char16_t ch);
