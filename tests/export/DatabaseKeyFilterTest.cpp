#include <gtest/gtest.h>

#include <string>

#include "DatabaseKeyFilter.h"

namespace {
std::u16string Key(int i) {
    const std::string digits = std::to_string(i);
    return u"/SRC/ITEM" + std::u16string(digits.begin(), digits.end());
}

// A key sent is never reported missing, through every growth of the table.
TEST(DatabaseKeyFilterTest, EveryKeySentIsHeldAndFewOthersSeemSo) {
    CDatabaseKeyFilter filter;
    EXPECT_FALSE(filter.MayHold(Key(0)));
    const int sent = 200000;
    for (int i = 0; i < sent; ++i) filter.Add(Key(i));
    int missing = 0, falseHits = 0;
    for (int i = 0; i < sent; ++i) missing += !filter.MayHold(Key(i));
    for (int i = sent; i < 2 * sent; ++i) falseHits += filter.MayHold(Key(i));
    EXPECT_EQ(missing, 0);
    EXPECT_LT(falseHits, 100);  // 32-bit fingerprints: about one in 20,000 at this size
    filter.Clear();
    EXPECT_FALSE(filter.MayHold(Key(1)));
}

// Texts the database may not keep apart after its conversion to UTF-8.
TEST(DatabaseKeyFilterTest, KeysWithSurrogatesOrReplacementCharactersAreAlwaysLookedUp) {
    struct Case {
        std::u16string key;
    };
    const Case cases[] = {{u"A\xD800"}, {u"A\xDC00" u"B"}, {u"\xD83D\xDE00"}, {u"A\xFFFD"}};
    for (const Case& c : cases) {
        CDatabaseKeyFilter filter;
        filter.Add(u"PLAIN");
        EXPECT_TRUE(filter.MayHold(c.key));  // never sent, but may compare equal to a key that was
        EXPECT_FALSE(filter.MayHold(u"OTHER"));
        filter.Add(c.key);
        EXPECT_TRUE(filter.MayHold(u"OTHER"));  // its stored form is not known
        filter.Clear();
        EXPECT_FALSE(filter.MayHold(u"OTHER"));
    }
}
}  // namespace
