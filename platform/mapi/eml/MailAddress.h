// The Internet form of the sender and the recipients of a message: a display name and an
// SMTP address taken from the MAPI address properties.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Message.h"

namespace mapi::eml {

struct Mailbox {
    std::string name;     // UTF-8 display name, empty when it would only repeat the address
    std::string address;  // addr-spec; empty when the entry has nothing but a name
    bool operator==(const Mailbox&) const = default;
};

// The author shown in From: the represented sender (PR_SENT_REPRESENTING_*), else the sender.
std::optional<Mailbox> AuthorOf(const Message& message);
// The account that sent the message (PR_SENDER_*), else the represented sender.
std::optional<Mailbox> SenderOf(const Message& message);
// The recipients of one type (MAPI_TO, MAPI_CC, MAPI_BCC), in table order.
std::vector<Mailbox> RecipientsOf(const Message& message, int32_t recipientType);

// An SMTP address from the MAPI triple of an address entry: the SMTP address property, else the
// e-mail address when its type is SMTP, else an address-like display name, else the address of
// another type wrapped in the IMCEA form ("IMCEAEX-_O=ORG_CN=X@invalid") so it stays readable
// and survives a round trip. nullopt when the entry has neither a name nor an address.
std::optional<Mailbox> MailboxOf(const std::u16string& name, const std::u16string& addressType,
                                 const std::u16string& emailAddress, const std::u16string& smtpAddress);

}  // namespace mapi::eml
