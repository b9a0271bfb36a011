#include <gtest/gtest.h>

#include "MailAddress.h"

namespace mapi::eml {
namespace {

struct AddressCase {
    std::u16string name, type, email, smtp;
    std::optional<Mailbox> expected;
};

TEST(MailboxOf, PrefersSmtpAndFallsBackReadably) {
    const AddressCase cases[] = {
        {u"Ann", u"SMTP", u"ann@example.com", u"", Mailbox{"Ann", "ann@example.com"}},
        {u"Ann", u"smtp", u"ann@example.com", u"other@example.com", Mailbox{"Ann", "other@example.com"}},
        {u"Ann", u"EX", u"/O=ORG/CN=ANN", u"ann@example.com", Mailbox{"Ann", "ann@example.com"}},
        {u"Ann", u"EX", u"/O=ORG/CN=ANN", u"", Mailbox{"Ann", "IMCEAEX-_O=ORG_CN=ANN@invalid"}},
        {u"ann@example.com", u"EX", u"/O=ORG/CN=ANN", u"", Mailbox{"", "ann@example.com"}},
        {u"Ann", u"", u"ann@example.com", u"", Mailbox{"Ann", "ann@example.com"}},
        {u"Ann", u"SMTP", u"not an address", u"", Mailbox{"Ann", "IMCEASMTP-not+20an+20address@invalid"}},
        {u"Ann Only", u"", u"", u"", Mailbox{"Ann Only", ""}},
        {u" \r\n", u"", u"", u"", std::nullopt},
        {u"Ann", u"SMTP", u"ann@example.com", u"broken smtp", Mailbox{"Ann", "ann@example.com"}},
        {u"Zoë", u"SMTP", u"zoë@example.com", u"", Mailbox{"Zoë", "IMCEASMTP-zo+C3+AB+40example+2Ecom@invalid"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MailboxOf(c.name, c.type, c.email, c.smtp), c.expected);
}

}  // namespace
}  // namespace mapi::eml
