#include "ItemFields.h"

#include "CString.h"
#include "OleDateTime.h"

namespace mapi {

namespace {
std::u16string Trimmed(const std::u16string& text) {
    CString t(text);
    return t.Trim().str();
}

bool IsSmtpType(const std::u16string& addressType) { return CString(Trimmed(addressType)).CompareNoCase(u"SMTP") == 0; }

// The SMTP address of an address block: `smtp`, else `email` when `type` says SMTP.
std::u16string SmtpOf(const PropertyBag& props, PropId smtp, PropId email, PropId type, uint32_t codepage) {
    std::u16string address = Trimmed(props.GetText(smtp, codepage));
    if (address.empty() && IsSmtpType(props.GetText(type, codepage))) address = Trimmed(props.GetText(email, codepage));
    return address;
}
}  // namespace

std::u16string NameAndAddress(const std::u16string& name, const std::u16string& smtpAddress) {
    std::u16string n = Trimmed(name), a = Trimmed(smtpAddress);
    if (n.empty()) return a;
    if (a.empty() || CString(n).CompareNoCase(CString(a)) == 0) return n;
    return n + u" <" + a + u">";
}

std::u16string SenderText(const Message& m) {
    uint32_t cp = m.CodePage();
    return NameAndAddress(m.props.GetText(PID_SENDER_NAME, cp),
                          SmtpOf(m.props, PID_SENDER_SMTP_ADDRESS, PID_SENDER_EMAIL_ADDRESS, PID_SENDER_ADDRTYPE, cp));
}

std::u16string SentRepresentingText(const Message& m) {
    uint32_t cp = m.CodePage();
    return NameAndAddress(m.props.GetText(PID_SENT_REPRESENTING_NAME, cp),
                          SmtpOf(m.props, PID_SENT_REPRESENTING_SMTP_ADDRESS, PID_SENT_REPRESENTING_EMAIL_ADDRESS,
                                 PID_SENT_REPRESENTING_ADDRTYPE, cp));
}

DATE ItemDate(const Message& m) {
    const PropValue* delivered = m.props.Find(PID_MESSAGE_DELIVERY_TIME);
    const PropValue* submitted = m.props.Find(PID_CLIENT_SUBMIT_TIME);
    if (delivered && delivered->type != PT_SYSTIME) delivered = nullptr;
    if (submitted && submitted->type != PT_SYSTIME) submitted = nullptr;
    bool received = delivered && (m.props.GetInt(PID_MESSAGE_FLAGS) & MSGFLAG_UNSENT) == 0;
    const PropValue* date = received ? delivered : submitted ? submitted : delivered;
    if (!date) return 0;
    COleDateTime local = COleDateTime::FromFileTime(date->AsFileTime());
    return local.GetStatus() == COleDateTime::valid ? local.m_dt : 0;
}

int32_t ImportanceOf(const Message& m) { return int32_t(m.props.GetInt(PID_IMPORTANCE, 1)); }

std::u16string AttachmentFileName(const Attachment& a, uint32_t codepage) {
    for (PropId id : {PID_ATTACH_LONG_FILENAME, PID_ATTACH_FILENAME, PID_DISPLAY_NAME}) {
        std::u16string name = a.props.GetText(id, codepage);
        if (!name.empty()) return name;
    }
    return {};
}

std::u16string RecipientAddress(const Recipient& r, uint32_t codepage) {
    return r.props.GetText(PID_EMAIL_ADDRESS, codepage);
}

std::u16string RecipientSmtpAddress(const Recipient& r, uint32_t codepage) {
    return SmtpOf(r.props, PID_SMTP_ADDRESS, PID_EMAIL_ADDRESS, PID_ADDRTYPE, codepage);
}

// The submitted (0x80000000) and resend (0x10000000) flags are not part of the type.
int32_t RecipientTypeOf(const Recipient& r) {
    return int32_t(r.props.GetInt(PID_RECIPIENT_TYPE, MAPI_TO) & 0x0FFFFFFF);
}

}  // namespace mapi
