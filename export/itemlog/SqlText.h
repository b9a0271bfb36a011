// SQL texts of the item log and the duplicate checker: keys are cleaned by EscapeSqlValue and
// placed between single quotes of a literal template.
#pragma once
#include <initializer_list>
#include <string_view>

#include "CString.h"

// Cleans a key in place: trimmed, shortened to 255 characters when longer (ShortenLongKey), "'"
// doubled, "--" removed, trimmed at the end. Keys are cleaned alike when written and when looked
// up. Their case is kept: keys are mostly file paths, and two paths that differ only in case
// name two files here.
void EscapeSqlValue(CString& text);

struct SqlTemplateValue {
    std::u16string_view placeholder;  // "<<TN>>"
    std::u16string_view value;
};

// Replaces every placeholder of the template by its value, in one pass over the template: a value
// is never searched for placeholders itself, so a key that contains a placeholder's text stays
// as it is.
CString FillSqlTemplate(std::u16string_view sqlTemplate, std::initializer_list<SqlTemplateValue> values);

// A table name for its place between single quotes.
CString SqlTableName(const CString& table);
