/*
 * Builds SQL as plain text in two steps: values are cleaned or quoted first, then put into a
 * template. FillSqlTemplate inserts values exactly as given, so a caller must have prepared them
 * before.
 */
#include "SqlText.h"

#include "LongKeys.h"

void EscapeSqlValue(CString& text) {
    text.Trim();
    if (text.IsEmpty()) return;
    // Shortened before quotes are doubled, so the limit counts the key's own characters and the
    // cut cannot split a doubled quote.
    if (text.GetLength() > MAX_KEY_LENGTH) text = ShortenLongKey(text);
    text.Replace(u"'", u"''");
    text.Replace(u"--", u"");
    // Removing "--" can expose a space at the end: "a --" becomes "a " and then "a".
    text.TrimRight();
}

CString FillSqlTemplate(std::u16string_view sqlTemplate, std::initializer_list<SqlTemplateValue> values) {
    std::u16string result;
    size_t done = 0;
    for (size_t at = sqlTemplate.find(u"<<"); at != std::u16string_view::npos; at = sqlTemplate.find(u"<<", at)) {
        const SqlTemplateValue* match = nullptr;
        for (const SqlTemplateValue& value : values) {
            if (sqlTemplate.substr(at, value.placeholder.size()) == value.placeholder) {
                match = &value;
                break;
            }
        }
        if (!match) {
            // Moves on by one character, not two, so that in "<<<TN>>" the placeholder starting at
            // the second "<" is still found.
            ++at;
            continue;
        }
        result.append(sqlTemplate.substr(done, at - done)).append(match->value);
        // done marks the end of the template text already handled; the search resumes there,
        // behind the placeholder.
        done = at = at + match->placeholder.size();
    }
    result.append(sqlTemplate.substr(done));
    return CString(std::move(result));
}

CString SqlTableName(const CString& table) {
    CString name = table;
    name.Replace(u"'", u"''");
    return name;
}
