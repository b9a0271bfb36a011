// Building synthetic messages for the MIME writer's tests.
#pragma once
#include <string>

#include "CodePage.h"
#include "Message.h"

namespace mapi::eml::test {

// 2023-11-14 22:13:20 UTC as a FILETIME.
constexpr uint64_t kSampleFileTime = 133444736000000000ULL;

inline void SetText(PropertyBag& props, PropId id, const std::u16string& text) {
    props.Set(id, PropValue::Unicode(text));
}

// An 8-bit text in `codepage`, the way older clients store it.
inline void SetText8(PropertyBag& props, PropId id, const std::u16string& text, uint32_t codepage) {
    props.Set(id, PropValue::String8(EncodeCodePage(text, codepage)));
}

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Recipient MakeRecipient(int32_t type, const std::u16string& name, const std::u16string& addressType,
                               const std::u16string& email, const std::u16string& smtp = u"") {
    Recipient r;
    r.props.Set(PID_RECIPIENT_TYPE, PropValue::Int32(type));
    if (!name.empty()) SetText(r.props, PID_DISPLAY_NAME, name);
    if (!addressType.empty()) SetText(r.props, PID_ADDRTYPE, addressType);
    if (!email.empty()) SetText(r.props, PID_EMAIL_ADDRESS, email);
    if (!smtp.empty()) SetText(r.props, PID_SMTP_ADDRESS, smtp);
    return r;
}

inline void SetSender(Message& m, const std::u16string& name, const std::u16string& email) {
    SetText(m.props, PID_SENDER_NAME, name);
    SetText(m.props, PID_SENDER_ADDRTYPE, u"SMTP");
    SetText(m.props, PID_SENDER_EMAIL_ADDRESS, email);
}

inline Attachment FileAttachment(const std::u16string& longName, const Bytes& data, const std::u16string& mimeTag = u"",
                                 const std::u16string& contentId = u"") {
    Attachment a;
    a.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_BY_VALUE));
    if (!longName.empty()) SetText(a.props, PID_ATTACH_LONG_FILENAME, longName);
    a.props.Set(PID_ATTACH_DATA_BIN, PropValue::Binary(data));
    if (!mimeTag.empty()) SetText(a.props, PID_ATTACH_MIME_TAG, mimeTag);
    if (!contentId.empty()) SetText(a.props, PID_ATTACH_CONTENT_ID, contentId);
    return a;
}

inline Attachment EmbeddedAttachment(const std::u16string& displayName, Message inner) {
    Attachment a;
    a.props.Set(PID_ATTACH_METHOD, PropValue::Int32(ATTACH_EMBEDDED_MSG));
    SetText(a.props, PID_DISPLAY_NAME, displayName);
    a.embedded = std::make_unique<Message>(std::move(inner));
    return a;
}

// PR_RTF_COMPRESSED holding `rtf` in the stored (uncompressed) form.
inline PropValue StoredRtf(const std::string& rtf) {
    Bytes data;
    AppendLE32(data, uint32_t(rtf.size() + 12));
    AppendLE32(data, uint32_t(rtf.size()));
    AppendLE32(data, 0x414C454D);  // "MELA"
    AppendLE32(data, 0);
    data.insert(data.end(), rtf.begin(), rtf.end());
    return PropValue::Binary(data);
}

}  // namespace mapi::eml::test
