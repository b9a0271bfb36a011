// The rules behind item fields and property names, on messages built in the test.
#include <gtest/gtest.h>

#include "DaslName.h"
#include "ItemFields.h"
#include "OleDateTime.h"
#include "PropVariant.h"

using namespace mapi;

namespace {
PropertyBag Bag(std::initializer_list<std::pair<PropId, PropValue>> values) {
    PropertyBag bag;
    for (const auto& [id, value] : values) bag.Set(id, value);
    return bag;
}

Message MessageWith(std::initializer_list<std::pair<PropId, PropValue>> values) {
    Message m;
    m.props = Bag(values);
    return m;
}

PropValue W(const char16_t* text) { return PropValue::Unicode(text); }
}  // namespace

TEST(ItemFieldsTest, SenderTextJoinsNameAndSmtpAddress) {
    struct Case {
        Message message;
        const char16_t* expected;
    };
    const Case cases[] = {
        {MessageWith({{PID_SENDER_NAME, W(u"Ann")}, {PID_SENDER_SMTP_ADDRESS, W(u"ann@x.org")}}), u"Ann <ann@x.org>"},
        {MessageWith({{PID_SENDER_NAME, W(u"Ann")}, {PID_SENDER_EMAIL_ADDRESS, W(u"ann@x.org")},
                      {PID_SENDER_ADDRTYPE, W(u"SMTP")}}),
         u"Ann <ann@x.org>"},
        {MessageWith({{PID_SENDER_NAME, W(u"Ann")}, {PID_SENDER_EMAIL_ADDRESS, W(u"/O=X/CN=ANN")},
                      {PID_SENDER_ADDRTYPE, W(u"EX")}}),
         u"Ann"},
        {MessageWith({{PID_SENDER_SMTP_ADDRESS, W(u"ann@x.org")}}), u"ann@x.org"},
        {MessageWith({{PID_SENDER_NAME, W(u"ann@x.org")}, {PID_SENDER_SMTP_ADDRESS, W(u"ANN@x.org")}}), u"ann@x.org"},
        {MessageWith({{PID_SENDER_NAME, PropValue::String8("J\xf6rg")}, {PID_MESSAGE_CODEPAGE, PropValue::Int32(1252)}}),
         u"J\u00f6rg"},
        {MessageWith({}), u""},
    };
    for (const Case& c : cases) EXPECT_EQ(SenderText(c.message), c.expected);
    EXPECT_EQ(SentRepresentingText(MessageWith({{PID_SENT_REPRESENTING_NAME, W(u"Boss")},
                                                {PID_SENT_REPRESENTING_SMTP_ADDRESS, W(u"boss@x.org")},
                                                {PID_SENDER_NAME, W(u"Ann")}})),
              u"Boss <boss@x.org>");
}

TEST(ItemFieldsTest, ReceivedItemsAreDatedByDeliveryOthersBySubmission) {
    const uint64_t delivered = 133432000000000000ULL, submitted = 133431000000000000ULL;
    auto date = [](uint64_t ft) { return COleDateTime::FromFileTime(ft).m_dt; };
    struct Case {
        Message message;
        DATE expected;
    };
    const Case cases[] = {
        {MessageWith({{PID_MESSAGE_DELIVERY_TIME, PropValue::SysTime(delivered)},
                      {PID_CLIENT_SUBMIT_TIME, PropValue::SysTime(submitted)}, {PID_MESSAGE_FLAGS, PropValue::Int32(1)}}),
         date(delivered)},
        {MessageWith({{PID_MESSAGE_DELIVERY_TIME, PropValue::SysTime(delivered)},
                      {PID_CLIENT_SUBMIT_TIME, PropValue::SysTime(submitted)}, {PID_MESSAGE_FLAGS, PropValue::Int32(9)}}),
         date(submitted)},
        {MessageWith({{PID_CLIENT_SUBMIT_TIME, PropValue::SysTime(submitted)}}), date(submitted)},
        {MessageWith({{PID_MESSAGE_DELIVERY_TIME, PropValue::SysTime(delivered)}, {PID_MESSAGE_FLAGS, PropValue::Int32(8)}}),
         date(delivered)},
        {MessageWith({}), 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ItemDate(c.message), c.expected);
}

TEST(ItemFieldsTest, AttachmentAndRecipientFields) {
    Attachment a;
    a.props = Bag({{PID_DISPLAY_NAME, W(u"shown")}});
    EXPECT_EQ(AttachmentFileName(a, 1252), u"shown");
    a.props.Set(PID_ATTACH_FILENAME, W(u"SHORT~1.TXT"));
    EXPECT_EQ(AttachmentFileName(a, 1252), u"SHORT~1.TXT");
    a.props.Set(PID_ATTACH_LONG_FILENAME, W(u"a long name.txt"));
    EXPECT_EQ(AttachmentFileName(a, 1252), u"a long name.txt");

    Recipient r;
    r.props = Bag({{PID_EMAIL_ADDRESS, W(u"bob@x.org")}, {PID_ADDRTYPE, W(u"smtp")},
                   {PID_RECIPIENT_TYPE, PropValue::Int32(int32_t(0x80000002))}});
    EXPECT_EQ(RecipientAddress(r, 1252), u"bob@x.org");
    EXPECT_EQ(RecipientSmtpAddress(r, 1252), u"bob@x.org");
    EXPECT_EQ(RecipientTypeOf(r), MAPI_CC);
    EXPECT_EQ(RecipientTypeOf(Recipient{}), MAPI_TO);
    EXPECT_EQ(ImportanceOf(Message{}), 1);
}

TEST(DaslNameTest, TheThreeMapiForms) {
    struct Case {
        const char16_t* text;
        bool valid;
        PropTag tag;
        bool named;
        bool byString;
        uint32_t lid;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"http://schemas.microsoft.com/mapi/proptag/0x1035001F", true, 0x1035001F, false, false, 0, u""},
        {u"HTTPS://schemas.microsoft.com/mapi/proptag/x0037001e", true, 0x0037001E, false, false, 0, u""},
        {u"http://schemas.microsoft.com/mapi/id/{00062008-0000-0000-C000-000000000046}/8554001F", true, 0x001F, true,
         false, 0x8554, u""},
        {u"http://schemas.microsoft.com/mapi/string/{00062008-0000-0000-C000-000000000046}/DrevikID", true, 0, true, true,
         0, u"DrevikID"},
        {u"http://schemas.microsoft.com/mapi/string/{00020386-0000-0000-C000-000000000046}/x-spam/0x0000001F", true,
         0x001F, true, true, 0, u"x-spam"},
        {u"http://schemas.microsoft.com/mapi/proptag/0x1035", false, 0, false, false, 0, u""},
        {u"http://schemas.microsoft.com/mapi/id/{00062008}/8554001F", false, 0, false, false, 0, u""},
        {u"urn:schemas:httpmail:subject", false, 0, false, false, 0, u""},
        {u"http://example.com/mapi/proptag/0x1035001F", false, 0, false, false, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        std::optional<DaslName> name = ParseDaslName(c.text);
        ASSERT_EQ(name.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(name->tag, c.tag);
        ASSERT_EQ(name->named.has_value(), c.named);
        if (!c.named) continue;
        EXPECT_EQ(name->named->isString, c.byString);
        EXPECT_EQ(name->named->lid, c.lid);
        EXPECT_EQ(name->named->name, c.name);
        std::u16string text = c.text;
        EXPECT_EQ(name->named->guid, *ParseGuid(text.substr(text.find(u'{'), 38)));
    }
}

TEST(PropVariantTest, ValuesTakeTheirAutomationForms) {
    PropertyBag bag = Bag({{PID_SUBJECT, PropValue::String8("caf\xe9")}, {PID_IMPORTANCE, PropValue::Int32(2)},
                           {PID_HASATTACH, PropValue::Bool(true)}, {PID_ENTRYID, PropValue::Binary({1, 2, 3})}});
    const PropValue* subject = FindValue(bag, 0x0037001F);
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(std::u16string(PropToVariant(*subject, 1252).bstrVal), u"caf\u00e9");
    EXPECT_EQ(FindValue(bag, 0x00370102), nullptr);
    EXPECT_NE(FindValue(bag, 0x00370000), nullptr);
    EXPECT_EQ(PropToVariant(*FindValue(bag, 0x00170003), 1252).lVal, 2);
    EXPECT_EQ(PropToVariant(*FindValue(bag, 0x0E1B000B), 1252).vt, VT_BOOL);
    VARIANT bytes = PropToVariant(*FindValue(bag, 0x0FFF0102), 1252);
    EXPECT_EQ(bytes.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(bytes.parray->bytes, (Bytes{1, 2, 3}));

    EXPECT_EQ(VariantToProp(MakeVariantText(u"x"), PT_UNSPECIFIED, 1252)->type, PT_UNICODE);
    EXPECT_EQ(VariantToProp(MakeVariantText(u"\u00e9"), PT_STRING8, 1252)->bytes, (Bytes{0xE9}));
    EXPECT_EQ(VariantToProp(MakeVariantI4(7), PT_BOOLEAN, 1252)->AsBool(), true);
    EXPECT_FALSE(VariantToProp(MakeVariantText(u"seven"), PT_LONG, 1252).has_value());
    EXPECT_EQ(VariantToProp(MakeVariantBytes({9, 8}), PT_BINARY, 1252)->bytes, (Bytes{9, 8}));
    DATE when = COleDateTime(2021, 3, 5, 14, 7, 9).m_dt;
    PropValue time = *VariantToProp(MakeVariantDate(when), PT_SYSTIME, 1252);
    EXPECT_NEAR(PropToVariant(time, 1252).date, when, 1e-6);
}
