// The fields of a message item that are derived from several properties: sender texts, the item
// date, importance, and the names and addresses of attachments and recipients.
#pragma once
#include <string>

#include "Message.h"
#include "WinTypes.h"

namespace mapi {

// PR_MESSAGE_FLAGS bits.
enum : int32_t {
    MSGFLAG_READ = 0x01,
    MSGFLAG_UNMODIFIED = 0x02,
    MSGFLAG_SUBMIT = 0x04,
    MSGFLAG_UNSENT = 0x08,
    MSGFLAG_HASATTACH = 0x10,
};

// "Name <address>" from a display name and an SMTP address: both when both exist and differ
// (without regard to case), else whichever exists.
std::u16string NameAndAddress(const std::u16string& name, const std::u16string& smtpAddress);

// The sender (PR_SENDER_*) and the sent-representing sender (PR_SENT_REPRESENTING_*) in the
// form of NameAndAddress. The SMTP address is the SMTP-address property, else the e-mail address
// when its address type is SMTP.
std::u16string SenderText(const Message& m);
std::u16string SentRepresentingText(const Message& m);

// Received items (a delivery time and the unsent flag clear) are dated by their delivery time,
// others by their submit time; the other of the two stands in when the first is missing.
// 0 when the message has neither.
DATE ItemDate(const Message& m);

// PR_IMPORTANCE: 0 low, 1 normal (also when missing), 2 high.
int32_t ImportanceOf(const Message& m);

// Long file name, else short file name, else display name.
std::u16string AttachmentFileName(const Attachment& a, uint32_t codepage);

// PR_EMAIL_ADDRESS of a recipient; its SMTP address (PR_SMTP_ADDRESS, else the e-mail address
// when its type is SMTP); its type (PR_RECIPIENT_TYPE without its flag bits, MAPI_TO when missing).
std::u16string RecipientAddress(const Recipient& r, uint32_t codepage);
std::u16string RecipientSmtpAddress(const Recipient& r, uint32_t codepage);
int32_t RecipientTypeOf(const Recipient& r);

}  // namespace mapi
