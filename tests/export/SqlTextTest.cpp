#include <gtest/gtest.h>

#include "SqlText.h"

namespace {
struct EscapeCase {
    CString input;
    CString expected;
};

CString Repeat(const char16_t* text, int count) {
    CString result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

TEST(EscapeSqlValue, CleansKeys) {
    const EscapeCase cases[] = {
        {u" c:\\Mail\\O'Brien--1.msg ", u"C:\\MAIL\\O''BRIEN1.MSG"},
        {u"", u""},
        {u" \t\r\n ", u""},
        {u"abc xyz", u"ABC XYZ"},
        {u"\u00e4bc\u00df", u"\u00e4BC\u00df"},  // only a to z change case
        {u"'", u"''"},
        {u"it's 'quoted'", u"IT''S ''QUOTED''"},
        {u"a---b", u"A-B"},
        {u"----", u""},
        {u"ab -- ", u"AB"},
        {Repeat(u"x", 255), Repeat(u"X", 255)},
        {Repeat(u"x", 256), Repeat(u"X", 255)},
        {Repeat(u"x", 300), Repeat(u"X", 255)},
        // Cut first, quotes doubled after: the SQL text of a key may exceed 255 characters.
        {Repeat(u"'", 300), Repeat(u"''", 255)},
        {Repeat(u"a", 254) + u" bcd", Repeat(u"A", 254)},
    };
    for (const EscapeCase& c : cases) {
        CString text = c.input;
        EscapeSqlValue(text);
        EXPECT_EQ(text, c.expected) << c.input.ToUtf8();
    }
}

TEST(FillSqlTemplate, ReplacesEveryPlaceholderOnce) {
    EXPECT_EQ(FillSqlTemplate(u"SELECT * FROM '<<TN>>' where <<Col2>> = '<<EID>>' LIMIT 1",
                              {{u"<<EID>>", u"K"}, {u"<<TN>>", u"ItemLog"}, {u"<<Col1>>", u"Subject"},
                               {u"<<Col2>>", u"EID"}}),
              CString(u"SELECT * FROM 'ItemLog' where EID = 'K' LIMIT 1"));
    EXPECT_EQ(FillSqlTemplate(u"<<A>>-<<A>> <<B>", {{u"<<A>>", u"x"}}), CString(u"x-x <<B>"));
    EXPECT_EQ(FillSqlTemplate(u"<<<A>>", {{u"<<A>>", u"x"}}), CString(u"<x"));
    EXPECT_EQ(FillSqlTemplate(u"none", {{u"<<A>>", u"x"}}), CString(u"none"));
}

// A key that happens to hold a placeholder's text is kept as it is.
TEST(FillSqlTemplate, ValuesAreNotSearchedForPlaceholders) {
    EXPECT_EQ(FillSqlTemplate(u"VALUES ('<<S>>','<<EID>>') INTO '<<TN>>'",
                              {{u"<<S>>", u"<<EID>>"}, {u"<<EID>>", u"<<TN>>"}, {u"<<TN>>", u"T"}}),
              CString(u"VALUES ('<<EID>>','<<TN>>') INTO 'T'"));
}

TEST(SqlTableName, DoublesQuotes) { EXPECT_EQ(SqlTableName(u"a'b"), CString(u"a''b")); }
}  // namespace
