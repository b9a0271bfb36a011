#include <gtest/gtest.h>

#include "CString.h"

TEST(CStringTest, SearchAndSlices) {
    CString s(u"Inbox\\Sub\\Leaf");
    EXPECT_EQ(s.Find(u'\\'), 5);
    EXPECT_EQ(s.Find(u'\\', 6), 9);
    EXPECT_EQ(s.Find(u'x', 20), -1);
    EXPECT_EQ(s.Find(CString(u"Sub")), 6);
    EXPECT_EQ(s.ReverseFind(u'\\'), 9);
    EXPECT_EQ(s.Mid(6), CString(u"Sub\\Leaf"));
    EXPECT_EQ(s.Mid(6, 3), CString(u"Sub"));
    EXPECT_EQ(s.Mid(99), CString());
    EXPECT_EQ(s.Left(5), CString(u"Inbox"));
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Right(4), CString(u"Leaf"));
    EXPECT_EQ(s.Right(-1), CString());
}

TEST(CStringTest, TrimVariants) {
    struct Case { const char16_t* in; int which; const char16_t* out; };
    const Case cases[] = {
        {u"  a b \t\r\n", 0, u"a b"},
        {u"  a ", 1, u"a "},
        {u"  a ", 2, u"  a"},
        {u"...a..", 3, u"a"},
        {u"\\\\a\\", 4, u"\\\\a"},
    };
    for (const auto& c : cases) {
        CString s(c.in);
        switch (c.which) {
        case 0: s.Trim(); break;
        case 1: s.TrimLeft(); break;
        case 2: s.TrimRight(); break;
        case 3: s.Trim(u'.'); break;
        case 4: s.TrimRight(u"\\"); break;
        }
        EXPECT_EQ(s, CString(c.out)) << c.which;
    }
}

TEST(CStringTest, EditingCountsChanges) {
    CString s(u"a<<X>>b<<X>>");
    EXPECT_EQ(s.Replace(CString(u"<<X>>"), CString(u"--")), 2);
    EXPECT_EQ(s, CString(u"a--b--"));
    EXPECT_EQ(s.Remove(u'-'), 4);
    EXPECT_EQ(s, CString(u"ab"));
    s.Insert(1, CString(u"XY"));
    EXPECT_EQ(s, CString(u"aXYb"));
    s.Delete(1, 2);
    EXPECT_EQ(s, CString(u"ab"));
}

TEST(CStringTest, CaseAndCompare) {
    CString s(u"Привет Straße");
    s.MakeUpper();
    EXPECT_EQ(s, CString(u"ПРИВЕТ STRAßE"));
    EXPECT_EQ(CString(u"ABC").CompareNoCase(CString(u"abc")), 0);
    EXPECT_LT(CString(u"abc").Compare(CString(u"abd")), 0);
    EXPECT_GT(CString(u"b").CompareNoCase(CString(u"A")), 0);
}

TEST(CStringTest, Format) {
    CString s;
    s.Format(u"%s (Item Count = %d) %02x %5.1f %c%%", CString(u"Inbox"), 7, 10u, 2.25, u'Z');
    EXPECT_EQ(s, CString(u"Inbox (Item Count = 7) 0a   2.2 Z%"));
    s.Format(u"%I64d|%ld|%X|%-4s|", int64_t(1) << 40, -5L, -1, CString(u"ab"));
    EXPECT_EQ(s, CString(u"1099511627776|-5|FFFFFFFF|ab  |"));
}

TEST(CStringTest, Utf8RoundTripAndInvalidBytes) {
    std::u16string text = u"a\u00e9\u4e2d\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(CString("caf\xc3\xa9").GetLength(), 4);
    EXPECT_EQ(Utf8ToUtf16("a\xff" "b"), std::u16string(u"a\uFFFDb"));
    EXPECT_EQ(Utf8ToUtf16("\xe4\xb8"), std::u16string(u"\uFFFD\uFFFD"));  // truncated sequence
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), std::u16string(u"\uFFFD\uFFFD"));  // overlong form
    // Lone surrogates become U+FFFD; every length of UTF-8 form.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a") + char16_t(0xD83D)), "a\xef\xbf\xbd");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDE00)) + u"b"), "\xef\xbf\xbd" "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD83D)) + u"\u00e9"), "\xef\xbf\xbd\xc3\xa9");
    EXPECT_EQ(Utf16ToUtf8(u"a\u00e9\u4e2d\U0001F600"), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(u""), "");
}
