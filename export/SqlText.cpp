#include "SqlText.h"

namespace {
void UpperCaseAsciiLetters(CString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        char16_t ch = text[i];
        if (ch >= u'a' && ch <= u'z') text.SetAt(i, char16_t(ch - u'a' + u'A'));
    }
}
}  // namespace

void EscapeSqlValue(CString& text) {
    text.Trim();
    UpperCaseAsciiLetters(text);
    if (text.IsEmpty()) return;
    if (text.GetLength() >= 256) text = text.Left(255);
    text.Replace(u"'", u"''");
    text.Replace(u"--", u"");
    text.TrimRight();
}

CString FillSqlTemplate(const CString& sqlTemplate, const std::vector<std::pair<CString, CString>>& values) {
    CString result;
    int done = 0;
    while (done < sqlTemplate.GetLength()) {
        int next = -1;
        const std::pair<CString, CString>* found = nullptr;
        for (const auto& value : values) {
            int at = sqlTemplate.Find(value.first, done);
            if (at >= 0 && (next < 0 || at < next)) {
                next = at;
                found = &value;
            }
        }
        if (!found) break;
        result += sqlTemplate.Mid(done, next - done);
        result += found->second;
        done = next + found->first.GetLength();
    }
    return result + sqlTemplate.Mid(done);
}

CString SqlTableName(const CString& table) {
    CString name = table;
    name.Replace(u"'", u"''");
    return name;
}
