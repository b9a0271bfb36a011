// A message as the stand-in holds it in memory: top-level properties, named-property names,
// recipients and attachments (an embedded message is a Message of its own).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PropValue.h"

namespace mapi {

using Guid = std::array<uint8_t, 16>;  // in the byte order files store it (Data1..3 little-endian)

// Parses "{00062008-0000-0000-C000-000000000046}"; nullopt on a malformed text.
std::optional<Guid> ParseGuid(const std::u16string& text);
std::u16string FormatGuid(const Guid& guid);  // registry form, upper-case

extern const Guid PS_MAPI;
extern const Guid PS_PUBLIC_STRINGS;
extern const Guid PSETID_Common;
extern const Guid PS_INTERNET_HEADERS;

// The name behind a property id of 0x8000 or more.
struct NamedProp {
    Guid guid{};
    bool isString = false;  // name by string (`name`) or by numeric id (`lid`)
    uint32_t lid = 0;
    std::u16string name;

    bool operator==(const NamedProp&) const = default;
    bool operator<(const NamedProp& o) const;
};

class PropertyBag {
public:
    const PropValue* Find(PropId id) const;
    PropValue* Find(PropId id);
    void Set(PropId id, PropValue value) { props_[id] = std::move(value); }
    void Erase(PropId id) { props_.erase(id); }
    bool Has(PropId id) const { return props_.count(id) != 0; }
    size_t Size() const { return props_.size(); }
    const std::map<PropId, PropValue>& All() const { return props_; }
    std::map<PropId, PropValue>& All() { return props_; }

    // Convenience views: default when missing or of a type that does not fit.
    int64_t GetInt(PropId id, int64_t fallback = 0) const;
    std::u16string GetText(PropId id, uint32_t codepage = 1252) const;
    Bytes GetBinary(PropId id) const;

    bool operator==(const PropertyBag&) const = default;

private:
    std::map<PropId, PropValue> props_;
};

struct Recipient {
    PropertyBag props;
    bool operator==(const Recipient&) const = default;
};

struct Message;

struct Attachment {
    PropertyBag props;               // PID_ATTACH_DATA_BIN holds the bytes of a by-value attachment
    std::unique_ptr<Message> embedded;  // set when PID_ATTACH_METHOD is ATTACH_EMBEDDED_MSG

    Attachment() = default;
    Attachment(const Attachment& other);
    Attachment& operator=(const Attachment& other);
    Attachment(Attachment&&) noexcept = default;
    Attachment& operator=(Attachment&&) noexcept = default;
    bool operator==(const Attachment& other) const;
};

struct Message {
    PropertyBag props;
    // names[i] is the name of property id 0x8000 + i in this message's id space.
    std::vector<NamedProp> names;
    std::vector<Recipient> recipients;
    std::vector<Attachment> attachments;

    bool operator==(const Message&) const = default;

    // The code page of 8-bit texts: PR_MESSAGE_CODEPAGE, else that of PR_MESSAGE_LOCALE_ID, else
    // PR_INTERNET_CPID, else 1252.
    uint32_t CodePage() const;
    std::u16string Text(PropId id) const { return props.GetText(id, CodePage()); }

    // Id of `name` in this message's id space, appended when `create` and missing; 0 when missing.
    PropId NamedId(const NamedProp& name, bool create);
};

// Moves every named property of `message` (and of its recipients, attachments and embedded
// messages) into another id space: `mapper` returns the new id for a name (0 drops the property).
// `message.names` is left empty; callers that keep a name list fill it themselves.
void RemapNamedProps(Message& message, const std::function<PropId(const NamedProp&)>& mapper);

}  // namespace mapi
