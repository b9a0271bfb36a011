// Mailbox names in modified UTF-7 and with the server's delimiter, and the stamp header.
#include <gtest/gtest.h>

#include "ImapStore.h"
#include "MailboxNames.h"

using namespace mapi::imap;

TEST(MailboxNamesTest, ModifiedUtf7RoundTrips) {
    const std::pair<const char*, const char*> cases[] = {
        {"Inbox", "Inbox"},
        {"Quarterly r\xC3\xA9view 2024", "Quarterly r&AOk-view 2024"},
        {"Tom & Jerry", "Tom &- Jerry"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "&ZeVnLIqe-"},
        {"Mail \xF0\x9F\x93\xA7", "Mail &2D3c5w-"},
        {"~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97", "~peter/mail/&U,BTFw-"},
    };
    for (const auto& [utf8, mutf7] : cases) {
        EXPECT_EQ(EncodeMailboxName(utf8), mutf7);
        std::string back;
        EXPECT_TRUE(DecodeMailboxName(mutf7, back));
        EXPECT_EQ(back, utf8);
    }
    for (const char* malformed : {"&AOk", "&A*k-", "caf\xC3\xA9"}) {
        std::string out;
        EXPECT_FALSE(DecodeMailboxName(malformed, out)) << malformed;
        EXPECT_EQ(out, malformed);
    }
}

TEST(MailboxNamesTest, ALevelHoldingTheDelimiterStaysOneLevel) {
    EXPECT_EQ(LevelForServer("A/B", '/'), EncodeMailboxName("A\xE2\x88\x95" "B"));
    EXPECT_EQ(LevelForServer("v1.2", '.'), EncodeMailboxName("v1\xE2\x80\xA4" "2"));
    EXPECT_EQ(LevelForServer("v1.2", '/'), "v1.2");
    EXPECT_EQ(SplitLevels("Public/Team/2024", '/'), (std::vector<std::string>{"Public", "Team", "2024"}));
    EXPECT_EQ(DisplayLevel("INBOX"), "Inbox");
    EXPECT_EQ(DisplayLevel("r&AOk-sum&AOk-"), "r\xC3\xA9sum\xC3\xA9");
}

TEST(MailboxNamesTest, TheStampHeaderIsPlainWhenItCanBeAndEncodedWordsOtherwise) {
    EXPECT_EQ(StampHeader(u"/home/ann/a.msg"), "X-Drevik-ID: /home/ann/a.msg\r\n");
    std::string encoded = StampHeader(u"/home/ann/r\u00e9sum\u00e9 " + std::u16string(200, u'x') + u".msg");
    EXPECT_EQ(encoded.rfind("X-Drevik-ID: =?UTF-8?B?", 0), 0u);
    size_t start = 0;
    for (size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 78u);
    EXPECT_EQ(StampHeader(u"=?looks encoded?="), "X-Drevik-ID: =?UTF-8?B?PT9sb29rcyBlbmNvZGVkPz0=?=\r\n");
}
