#include "MailAddress.h"

#include <algorithm>
#include <cstdio>

#include "TextUtf8.h"

namespace mapi::eml {

namespace {
// MAPI_P1 marks a recipient of the transport envelope only (a resend), never shown in headers.
constexpr int64_t kRecipientP1 = 0x10000000;
constexpr int64_t kRecipientTypeMask = 0x0000000F;

bool LooksLikeAddress(const std::string& text) {
    size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == text.size()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u > 32 && u < 127 && std::string_view("<>()[],;:\"\\").find(c) == std::string_view::npos;
    });
}

// Exchange's encapsulation of a foreign address in an SMTP local part: '/' becomes '_', and
// every character outside the atom set becomes "+XX" (hex of its UTF-8 bytes).
std::string Imcea(const std::string& type, const std::string& address) {
    std::string out = "IMCEA" + (type.empty() ? std::string("EX") : type) + "-";
    for (char c : address) {
        unsigned char u = static_cast<unsigned char>(c);
        bool atom = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                    std::string_view("!#$%&'*-=?^`{|}~").find(c) != std::string_view::npos;
        if (c == '/') {
            out += '_';
        } else if (atom && u < 0x80) {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "+%02X", u);
            out += hex;
        }
    }
    return out + "@invalid";
}

std::string TypeToken(const std::string& type) {
    std::string out;
    for (char c : type)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

std::optional<Mailbox> MailboxFromProps(const PropertyBag& props, uint32_t codepage, PropId name, PropId type,
                                        PropId email, PropId smtp) {
    return MailboxOf(props.GetText(name, codepage), props.GetText(type, codepage), props.GetText(email, codepage),
                     props.GetText(smtp, codepage));
}

// A sender kept with an Exchange address only: the SMTP address of the message's creator or last
// modifier when that person has the sender's name (the message was written by the sender).
std::u16string SmtpOfSameNamedAuthor(const Message& m, PropId name, PropId type, PropId smtp) {
    const std::u16string sender = m.props.GetText(name, m.CodePage());
    if (sender.empty() || !EqualsIgnoreCase(HeaderText(m.props.GetText(type, m.CodePage())), "EX") ||
        LooksLikeAddress(HeaderText(m.props.GetText(smtp, m.CodePage()))))
        return {};
    const std::pair<PropId, PropId> authors[] = {{PID_CREATOR_NAME, PID_CREATOR_SMTP_ADDRESS},
                                                 {PID_LAST_MODIFIER_NAME, PID_LAST_MODIFIER_SMTP_ADDRESS}};
    for (const auto& [authorName, authorSmtp] : authors) {
        const std::u16string address = m.props.GetText(authorSmtp, m.CodePage());
        if (m.props.GetText(authorName, m.CodePage()) == sender && LooksLikeAddress(HeaderText(address))) return address;
    }
    return {};
}

std::optional<Mailbox> SenderFromProps(const Message& m, PropId name, PropId type, PropId email, PropId smtp) {
    std::u16string address = m.props.GetText(smtp, m.CodePage());
    if (std::u16string author = SmtpOfSameNamedAuthor(m, name, type, smtp); !author.empty()) address = author;
    return MailboxOf(m.props.GetText(name, m.CodePage()), m.props.GetText(type, m.CodePage()),
                     m.props.GetText(email, m.CodePage()), address);
}

std::optional<Mailbox> RepresentedSender(const Message& m) {
    return SenderFromProps(m, PID_SENT_REPRESENTING_NAME, PID_SENT_REPRESENTING_ADDRTYPE,
                           PID_SENT_REPRESENTING_EMAIL_ADDRESS, PID_SENT_REPRESENTING_SMTP_ADDRESS);
}

std::optional<Mailbox> ActualSender(const Message& m) {
    return SenderFromProps(m, PID_SENDER_NAME, PID_SENDER_ADDRTYPE, PID_SENDER_EMAIL_ADDRESS, PID_SENDER_SMTP_ADDRESS);
}
}  // namespace

std::optional<Mailbox> MailboxOf(const std::u16string& name, const std::u16string& addressType,
                                 const std::u16string& emailAddress, const std::u16string& smtpAddress) {
    Mailbox box{HeaderText(name), {}};
    std::string type = HeaderText(addressType);
    std::string email = HeaderText(emailAddress);
    std::string smtp = HeaderText(smtpAddress);
    bool emailIsSmtp = type.empty() || EqualsIgnoreCase(type, "SMTP");
    if (LooksLikeAddress(smtp)) {
        box.address = smtp;
    } else if (emailIsSmtp && LooksLikeAddress(email)) {
        box.address = email;
    } else if (LooksLikeAddress(box.name)) {
        box.address = box.name;
    } else if (!email.empty()) {
        box.address = Imcea(TypeToken(type), email);
    } else if (box.name.empty()) {
        return std::nullopt;
    }
    if (EqualsIgnoreCase(box.name, box.address)) box.name.clear();
    return box;
}

std::optional<Mailbox> AuthorOf(const Message& message) {
    auto represented = RepresentedSender(message);
    return represented ? represented : ActualSender(message);
}

std::optional<Mailbox> SenderOf(const Message& message) {
    auto sender = ActualSender(message);
    return sender ? sender : RepresentedSender(message);
}

std::vector<Mailbox> RecipientsOf(const Message& message, int32_t recipientType) {
    std::vector<Mailbox> boxes;
    for (const Recipient& r : message.recipients) {
        int64_t type = r.props.GetInt(PID_RECIPIENT_TYPE, MAPI_TO);
        if ((type & kRecipientP1) || (type & kRecipientTypeMask) != recipientType) continue;
        auto box = MailboxFromProps(r.props, message.CodePage(), PID_DISPLAY_NAME, PID_ADDRTYPE, PID_EMAIL_ADDRESS,
                                    PID_SMTP_ADDRESS);
        if (box) boxes.push_back(std::move(*box));
    }
    return boxes;
}

}  // namespace mapi::eml
