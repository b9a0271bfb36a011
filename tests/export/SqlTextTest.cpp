#include <gtest/gtest.h>

#include "LongKeys.h"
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
        {u" c:\\Mail\\O'Brien--1.msg ", u"c:\\Mail\\O''Brien1.msg"},
        {u"", u""},
        {u" \t\r\n ", u""},
        {u"abc XYZ", u"abc XYZ"},  // case kept
        {u"'", u"''"},
        {u"it's 'quoted'", u"it''s ''quoted''"},
        {u"a---b", u"a-b"},
        {u"----", u""},
        {u"ab -- ", u"ab"},
        {Repeat(u"x", 255), Repeat(u"x", 255)},
        {Repeat(u"x", 254) + u" ", Repeat(u"x", 254)},
    };
    for (const EscapeCase& c : cases) {
        CString text = c.input;
        EscapeSqlValue(text);
        EXPECT_EQ(text, c.expected) << c.input.ToUtf8();
    }
}

CString Escaped(const CString& key) {
    CString text = key;
    EscapeSqlValue(text);
    return text;
}

// Keys over 255 characters keep their first characters and a digest of the whole key.
TEST(EscapeSqlValue, LongKeysStayApart) {
    const CString folder = u"/home/user/" + Repeat(u"deep/", 60);
    const CString first = Escaped(folder + u"first.msg");
    const CString second = Escaped(folder + u"second.msg");
    EXPECT_EQ(first.GetLength(), MAX_KEY_LENGTH);
    EXPECT_EQ(second.GetLength(), MAX_KEY_LENGTH);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.Left(190), folder.Left(190));
    EXPECT_EQ(first[190], u'#');
    EXPECT_EQ(Escaped(u"  " + folder + u"first.msg "), first);  // the same on every side
    EXPECT_NE(Escaped(folder + u"FIRST.msg"), first);
    EXPECT_EQ(ShortenLongKey(Repeat(u"x", 256)).GetLength(), MAX_KEY_LENGTH);
    EXPECT_EQ(ShortenLongKey(Repeat(u"x", 255)), Repeat(u"x", 255));
    // The SHA-256 of the key's UTF-16LE code units, as Python's hashlib gives it.
    EXPECT_EQ(ShortenLongKey(Repeat(u"x", 256)).Mid(191),
              CString(u"2fb07a8ca0613d2936869ab0871403b73145845360a040ff78e9153c17f82bea"));
}

// The stored form is shortened before quotes are doubled: the SQL text may exceed 255 characters.
TEST(EscapeSqlValue, LongKeysAreShortenedBeforeQuoting) {
    const CString quoted = Escaped(Repeat(u"'", 300));
    EXPECT_EQ(quoted.Left(380), Repeat(u"''", 190));
    EXPECT_EQ(quoted.GetLength(), 380 + 1 + 64);
}

// A character outside the Basic Multilingual Plane is not split at the end of the prefix.
TEST(EscapeSqlValue, LongKeysAreCutBetweenCharacters) {
    const CString key = Repeat(u"a", 189) + u"\U0001F600" + Repeat(u"b", 100);
    const CString shortened = ShortenLongKey(key);
    EXPECT_EQ(shortened.Left(190), Repeat(u"a", 189) + u"#");
    EXPECT_EQ(shortened.GetLength(), MAX_KEY_LENGTH - 1);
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
