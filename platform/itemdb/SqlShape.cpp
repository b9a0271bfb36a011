#include "SqlShape.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {
constexpr size_t kMaxValues = 32;
constexpr size_t kMaxLength = 4096;

bool IsWordChar(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
           ch >= 0x80;
}

bool EqualsIgnoringAsciiCase(std::u16string_view text, std::u16string_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t ch = text[i];
        if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
        if (ch != upper[i]) return false;
    }
    return true;
}

// Words after which a quoted text may be a name rather than a value.
bool NamesFollow(std::u16string_view word) {
    static const std::array<std::u16string_view, 11> words = {u"FROM",  u"INTO", u"JOIN", u"UPDATE",
                                                               u"TABLE", u"INDEX", u"ON",   u"AS",
                                                               u"EXISTS", u"VIEW", u"TRIGGER"};
    return std::any_of(words.begin(), words.end(),
                       [&](std::u16string_view name) { return EqualsIgnoringAsciiCase(word, name); });
}

// The end of a quoted run that starts at `begin` with `close` doubled inside; npos when open.
size_t EndOfQuoted(std::u16string_view sql, size_t begin, char16_t close) {
    for (size_t i = begin + 1; i < sql.size(); ++i) {
        if (sql[i] != close) continue;
        if (i + 1 < sql.size() && sql[i + 1] == close && close != u']') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::u16string_view::npos;
}

// The text between the quotes of `quoted`, with each doubled quote made single.
void Undouble(std::u16string_view quoted, std::u16string& value) {
    const std::u16string_view inner = quoted.substr(1, quoted.size() - 2);
    if (inner.find(u'\'') == std::u16string_view::npos) {
        value.assign(inner);
        return;
    }
    value.clear();
    for (size_t i = 0; i < inner.size(); ++i) {
        value += inner[i];
        if (inner[i] == u'\'') ++i;
    }
}
}  // namespace

// Written in place into the shape's own buffers, which keep their room from call to call: the
// text never grows, since a literal becomes one "?".
bool GetSqlShape(const char16_t* text, SqlShape& shape) {
    const std::u16string_view sql(text ? text : u"");
    if (sql.size() > kMaxLength) return false;
    shape.text.resize(sql.size());
    char16_t* out = shape.text.data();
    const auto copy = [&](size_t from, size_t to) { out = std::copy(sql.begin() + from, sql.begin() + to, out); };
    size_t values = 0;
    std::u16string_view lastWord;  // the word right before; empty after anything else
    size_t i = 0;
    while (i < sql.size()) {
        const char16_t ch = sql[i];
        size_t end = i + 1;
        if (ch == u'\'') {
            end = EndOfQuoted(sql, i, u'\'');
            if (end == std::u16string_view::npos) return false;
            const bool blob = i > 0 && (sql[i - 1] == u'x' || sql[i - 1] == u'X') && (i < 2 || !IsWordChar(sql[i - 2]));
            if (blob || NamesFollow(lastWord)) {
                copy(i, end);
            } else {
                if (values == kMaxValues) return false;
                if (shape.values.size() == values) shape.values.emplace_back();
                Undouble(sql.substr(i, end - i), shape.values[values]);
                if (shape.holes.size() == values) shape.holes.emplace_back();
                shape.holes[values++] = size_t(out - shape.text.data());
                *out++ = u'?';
            }
            lastWord = {};
        } else if (ch == u'"' || ch == u'`' || ch == u'[') {
            end = EndOfQuoted(sql, i, ch == u'[' ? u']' : ch);
            if (end == std::u16string_view::npos) return false;
            copy(i, end);
            lastWord = {};
        } else if (ch == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            end = std::min(sql.find(u'\n', i), sql.size());
            copy(i, end);
        } else if (ch == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            end = sql.find(u"*/", i + 2);
            end = end == std::u16string_view::npos ? sql.size() : end + 2;
            copy(i, end);
        } else if (ch == u'?' || ch == u':' || ch == u'@' || ch == u'$') {
            return false;  // the text has parameters of its own
        } else if (IsWordChar(ch)) {
            while (end < sql.size() && IsWordChar(sql[end])) ++end;
            lastWord = sql.substr(i, end - i);
            copy(i, end);
        } else {
            if (ch != u' ' && ch != u'\t' && ch != u'\r' && ch != u'\n') lastWord = {};
            *out++ = ch;
        }
        i = end;
    }
    shape.text.resize(size_t(out - shape.text.data()));
    shape.values.resize(values);
    shape.holes.resize(values);
    return values != 0;
}

bool MatchSqlShape(const char16_t* text, const SqlShape& shape, std::vector<std::u16string>& values) {
    const std::u16string_view sql(text ? text : u"");
    const std::u16string_view pattern(shape.text);
    if (shape.holes.empty() || sql.size() > kMaxLength) return false;
    size_t at = 0, from = 0;  // in sql, in the pattern
    for (size_t k = 0; k < shape.holes.size(); ++k) {
        const std::u16string_view fixed = pattern.substr(from, shape.holes[k] - from);
        if (sql.substr(at, fixed.size()) != fixed) return false;
        at += fixed.size();
        if (at == sql.size() || sql[at] != u'\'') return false;
        const size_t end = EndOfQuoted(sql, at, u'\'');
        if (end == std::u16string_view::npos) return false;
        if (values.size() == k) values.emplace_back();
        Undouble(sql.substr(at, end - at), values[k]);
        at = end;
        from = shape.holes[k] + 1;
    }
    values.resize(shape.holes.size());
    return sql.substr(at) == pattern.substr(from);
}
