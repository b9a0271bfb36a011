// SQL texts of the item log and the duplicate checker: keys are cleaned by EscapeSqlValue and
// placed between single quotes of a literal template.
#pragma once
#include <utility>
#include <vector>

#include "CString.h"

// Cleans a key in place: trimmed, a-z upper-cased, cut to 255 characters, "'" doubled, "--"
// removed, trimmed at the end. Keys are cleaned alike when written and when looked up.
void EscapeSqlValue(CString& text);

// Replaces every placeholder of the template by its value, in one pass over the template: a value
// is never searched for placeholders itself, so a key that contains a placeholder's text stays
// as it is. A table name's quotes are doubled by the caller's template values (SqlTableName).
CString FillSqlTemplate(const CString& sqlTemplate, const std::vector<std::pair<CString, CString>>& values);

// A table name for its place between single quotes.
CString SqlTableName(const CString& table);
