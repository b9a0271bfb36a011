#include "MimeHeaders.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "CString.h"
#include "CidReferences.h"
#include "GObjectPtr.h"
#include "HeaderBlock.h"
#include "MailAddress.h"
#include "TextUtf8.h"

namespace mapi::eml {

namespace {
constexpr int64_t kFileTimeOfUnixEpoch = 116444736000000000LL;  // 100 ns units since 1601
constexpr int kLatestPlausibleYear = 4000;                      // MAPI writes 4501 for "none"

using DateTimePtr = std::unique_ptr<GDateTime, decltype(&g_date_time_unref)>;
using GCharPtr = std::unique_ptr<char, decltype(&g_free)>;

// --- transport headers -------------------------------------------------------------------------

bool IsAddressHeader(const std::string& name) {
    static const std::set<std::string> kNames = {"from", "sender", "reply-to", "to", "cc", "bcc",
                                                 "resent-from", "resent-sender", "resent-to", "resent-cc",
                                                 "resent-bcc", "disposition-notification-to"};
    return kNames.count(ToLowerAscii(name)) != 0;
}

bool HasAddrSpec(const char* address) {
    std::string text = address ? address : "";
    size_t at = text.rfind('@');
    return at != std::string::npos && at > 0 && at + 1 < text.size();
}

// Whether every mailbox of the list has a full address (groups may be empty).
bool IsWellFormed(InternetAddressList* list) {
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        bool good = INTERNET_ADDRESS_IS_GROUP(address)
                        ? IsWellFormed(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)))
                        : HasAddrSpec(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
        if (!good) return false;
    }
    return true;
}

// An address field of the original header that readers could not use (a name without an
// address, say) gives way to the one built from the properties.
bool IsUsableAddressField(const std::string& value) {
    GObjectPtr<InternetAddressList> list(internet_address_list_parse(nullptr, value.c_str()));
    return list && internet_address_list_length(list.get()) > 0 && IsWellFormed(list.get());
}

void SetUtf8Charset(InternetAddressList* list) {
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        internet_address_set_charset(address, "utf-8");
        if (INTERNET_ADDRESS_IS_GROUP(address))
            SetUtf8Charset(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
    }
}

// `value` with its non-ASCII text in RFC 2047 encoded words: addresses keep their structure,
// other fields are decoded and encoded again as one text.
std::string AsciiValue(const std::string& name, const std::string& value) {
    if (IsAscii(value)) return value;
    if (IsAddressHeader(name)) {
        GObjectPtr<InternetAddressList> list(internet_address_list_parse(nullptr, value.c_str()));
        if (list && internet_address_list_length(list.get()) > 0) {
            SetUtf8Charset(list.get());
            return GCharPtr(internet_address_list_to_string(list.get(), nullptr, TRUE), g_free).get();
        }
    }
    GCharPtr decoded(g_mime_utils_header_decode_text(nullptr, value.c_str()), g_free);
    return GCharPtr(g_mime_utils_header_encode_text(nullptr, decoded.get(), "utf-8"), g_free).get();
}

// The value to write for an original field, in ASCII; nullopt for a field to leave out: one
// describing the old body, an address field readers could not use (a name without an address,
// say; the one built from the properties takes its place), or one with no ASCII form (an
// address with a non-ASCII local part).
std::optional<std::string> KeptValue(const HeaderField& field) {
    if (DescribesBodyStructure(field.name)) return std::nullopt;
    if (IsAddressHeader(field.name) && !IsUsableAddressField(field.value)) return std::nullopt;
    std::string ascii = AsciiValue(field.name, field.value);
    if (!IsAscii(ascii)) return std::nullopt;
    return ascii;
}

// The field goes in as written; the empty value keeps GMime from formatting one of its own
// (for a long address list the costliest step), and nothing reads the field back.
void AppendRawField(GMimeMessage* mime, const std::string& name, const std::string& ascii) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(mime));
    g_mime_header_list_append(headers, name.c_str(), "", nullptr);
    GMimeHeader* added = g_mime_header_list_get_header_at(headers, g_mime_header_list_get_count(headers) - 1);
    g_mime_header_set_raw_value(added, FoldHeaderValue(name, ascii).c_str());
}

// Appends the kept transport headers; returns their names in lower case.
std::set<std::string> WriteTransportHeaders(GMimeMessage* mime, const Message& message) {
    std::set<std::string> names;
    for (const HeaderField& field : ParseHeaderBlock(TransportHeaderText(message))) {
        std::optional<std::string> value = KeptValue(field);
        if (!value) continue;
        AppendRawField(mime, field.name, *value);
        names.insert(ToLowerAscii(field.name));
    }
    return names;
}

// --- headers from properties -------------------------------------------------------------------

void AddMailboxes(GMimeMessage* mime, GMimeAddressType type, const std::vector<Mailbox>& boxes) {
    if (boxes.empty()) return;
    // Gathered apart and appended at once: the message formats its header again on every change.
    GObjectPtr<InternetAddressList> gathered(internet_address_list_new());
    for (const Mailbox& box : boxes) {
        GObjectPtr<InternetAddress> address(box.address.empty()
                                                ? internet_address_group_new(box.name.c_str())
                                                : internet_address_mailbox_new(box.name.c_str(), box.address.c_str()));
        internet_address_set_charset(address.get(), "utf-8");
        internet_address_list_add(gathered.get(), address.get());
    }
    internet_address_list_append(g_mime_message_get_addresses(mime, type), gathered.get());
}

bool SameMailbox(const Mailbox& a, const Mailbox& b) {
    return EqualsIgnoreCase(a.address, b.address) && (!a.address.empty() || a.name == b.name);
}

std::string SubjectOf(const Message& message) {
    std::string subject = HeaderText(message.Text(PID_SUBJECT));
    if (!subject.empty() || message.props.Has(PID_SUBJECT)) return subject;
    return HeaderText(message.Text(PID_SUBJECT_PREFIX) + message.Text(PID_NORMALIZED_SUBJECT));
}

DateTimePtr DateOf(const Message& message) {
    for (PropId id : {PID_CLIENT_SUBMIT_TIME, PID_MESSAGE_DELIVERY_TIME, PID_CREATION_TIME}) {
        const PropValue* value = message.props.Find(id);
        if (!value || value->type != PT_SYSTIME || value->AsInt64() <= 0) continue;
        DateTimePtr date(g_date_time_new_from_unix_utc((value->AsInt64() - kFileTimeOfUnixEpoch) / 10000000), g_date_time_unref);
        if (date && g_date_time_get_year(date.get()) <= kLatestPlausibleYear) return date;
    }
    return DateTimePtr(nullptr, g_date_time_unref);
}

// A message id property as header text, or "" when it cannot be one.
std::string MessageIdText(const Message& message, PropId id) {
    std::string text = HeaderText(message.Text(id));
    return IsAscii(text) ? text : std::string();
}

struct ImportanceHeaders {
    const char* importance;
    const char* priority;
};

const ImportanceHeaders* ImportanceOf(const Message& message) {
    static const ImportanceHeaders kLow{"low", "5 (Lowest)"}, kHigh{"high", "1 (Highest)"};
    switch (message.props.GetInt(PID_IMPORTANCE, 1)) {
    case 0: return &kLow;
    case 2: return &kHigh;
    default: return nullptr;
    }
}

void WriteBuiltHeaders(GMimeMessage* mime, const Message& message, const std::set<std::string>& present) {
    auto absent = [&](const char* name) { return present.count(name) == 0; };
    GMimeObject* object = GMIME_OBJECT(mime);

    auto author = AuthorOf(message);
    auto sender = SenderOf(message);
    if (author && absent("from")) AddMailboxes(mime, GMIME_ADDRESS_TYPE_FROM, {*author});
    if (author && sender && !SameMailbox(*author, *sender) && absent("sender"))
        AddMailboxes(mime, GMIME_ADDRESS_TYPE_SENDER, {*sender});
    const std::pair<const char*, std::pair<GMimeAddressType, int32_t>> kRecipientHeaders[] = {
        {"to", {GMIME_ADDRESS_TYPE_TO, MAPI_TO}},
        {"cc", {GMIME_ADDRESS_TYPE_CC, MAPI_CC}},
        {"bcc", {GMIME_ADDRESS_TYPE_BCC, MAPI_BCC}}};
    for (const auto& [name, kinds] : kRecipientHeaders)
        if (absent(name)) AddMailboxes(mime, kinds.first, RecipientsOf(message, kinds.second));

    std::string subject = SubjectOf(message);
    if (!subject.empty() && absent("subject")) g_mime_message_set_subject(mime, subject.c_str(), "utf-8");
    DateTimePtr date = DateOf(message);
    if (date && absent("date")) g_mime_message_set_date(mime, date.get());
    std::string messageId = BareMsgId(MessageIdText(message, PID_INTERNET_MESSAGE_ID));
    if (!messageId.empty() && absent("message-id")) g_mime_message_set_message_id(mime, messageId.c_str());
    for (auto [id, name] : {std::pair{PID_IN_REPLY_TO_ID, "In-Reply-To"}, std::pair{PID_INTERNET_REFERENCES, "References"}}) {
        std::string value = MessageIdText(message, id);
        if (!value.empty() && absent(ToLowerAscii(name).c_str())) g_mime_object_append_header(object, name, value.c_str(), nullptr);
    }
    if (const ImportanceHeaders* importance = ImportanceOf(message)) {
        if (absent("importance")) g_mime_object_append_header(object, "Importance", importance->importance, nullptr);
        if (absent("x-priority")) g_mime_object_append_header(object, "X-Priority", importance->priority, nullptr);
    }
}
}  // namespace

std::string TransportHeaderText(const Message& message) {
    const PropValue* value = message.props.Find(PID_TRANSPORT_MESSAGE_HEADERS);
    if (!value || !value->IsString()) return {};
    // Raw 8-bit header bytes are UTF-8 far more often than the message's code page.
    std::string raw(value->bytes.begin(), value->bytes.end());
    if (value->type == PT_STRING8 && IsValidUtf8(raw)) return raw;
    return Utf16ToUtf8(value->AsUnicode(message.CodePage()));
}

void WriteMessageHeaders(GMimeMessage* mime, const Message& message) {
    std::set<std::string> present = WriteTransportHeaders(mime, message);
    WriteBuiltHeaders(mime, message, present);
    g_mime_object_append_header(GMIME_OBJECT(mime), "MIME-Version", "1.0", nullptr);
}

}  // namespace mapi::eml
