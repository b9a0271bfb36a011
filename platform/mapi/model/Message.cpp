#include "Message.h"

#include <cstdio>
#include <tuple>

#include "CodePage.h"

namespace mapi {

namespace {
Guid MakeGuid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4) {
    Guid g{};
    for (int i = 0; i < 4; ++i) g[i] = uint8_t(d1 >> (8 * i));
    g[4] = uint8_t(d2);
    g[5] = uint8_t(d2 >> 8);
    g[6] = uint8_t(d3);
    g[7] = uint8_t(d3 >> 8);
    for (int i = 0; i < 8; ++i) g[8 + i] = d4[i];
    return g;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

void RemapBag(PropertyBag& bag, const std::vector<NamedProp>& names,
              const std::function<PropId(const NamedProp&)>& mapper) {
    std::map<PropId, PropValue> kept;
    for (auto& [id, value] : bag.All()) {
        if (!IsNamedId(id)) {
            kept.emplace(id, std::move(value));
            continue;
        }
        size_t index = id - 0x8000u;
        if (index >= names.size()) continue;  // a named id without a name cannot be kept
        PropId mapped = mapper(names[index]);
        if (mapped != 0) kept[mapped] = std::move(value);
    }
    bag.All() = std::move(kept);
}
}  // namespace

const Guid PS_MAPI = MakeGuid(0x00020328, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
const Guid PS_PUBLIC_STRINGS = MakeGuid(0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
const Guid PSETID_Common = MakeGuid(0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
const Guid PS_INTERNET_HEADERS = MakeGuid(0x00020386, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});

std::optional<Guid> ParseGuid(const std::u16string& text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}') return std::nullopt;
    std::vector<int> digits;
    for (size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != u'-') return std::nullopt;
            continue;
        }
        int d = HexDigit(text[i]);
        if (d < 0) return std::nullopt;
        digits.push_back(d);
    }
    auto byteAt = [&](size_t k) { return uint8_t(digits[2 * k] * 16 + digits[2 * k + 1]); };
    uint32_t d1 = (uint32_t(byteAt(0)) << 24) | (byteAt(1) << 16) | (byteAt(2) << 8) | byteAt(3);
    uint16_t d2 = uint16_t((byteAt(4) << 8) | byteAt(5));
    uint16_t d3 = uint16_t((byteAt(6) << 8) | byteAt(7));
    std::array<uint8_t, 8> d4;
    for (int i = 0; i < 8; ++i) d4[i] = byteAt(8 + i);
    return MakeGuid(d1, d2, d3, d4);
}

std::u16string FormatGuid(const Guid& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", ReadLE32(g.data()),
                  ReadLE16(g.data() + 4), ReadLE16(g.data() + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                  g[15]);
    return std::u16string(buf, buf + 38);
}

bool NamedProp::operator<(const NamedProp& o) const {
    return std::tie(guid, isString, lid, name) < std::tie(o.guid, o.isString, o.lid, o.name);
}

const PropValue* PropertyBag::Find(PropId id) const {
    auto it = props_.find(id);
    return it == props_.end() ? nullptr : &it->second;
}

PropValue* PropertyBag::Find(PropId id) {
    auto it = props_.find(id);
    return it == props_.end() ? nullptr : &it->second;
}

int64_t PropertyBag::GetInt(PropId id, int64_t fallback) const {
    const PropValue* v = Find(id);
    if (!v || v->IsString() || v->type == PT_BINARY || IsMultiValued(v->type)) return fallback;
    return v->AsInt64();
}

std::u16string PropertyBag::GetText(PropId id, uint32_t codepage) const {
    const PropValue* v = Find(id);
    return v ? v->AsUnicode(codepage) : std::u16string();
}

Bytes PropertyBag::GetBinary(PropId id) const {
    const PropValue* v = Find(id);
    return v && !IsMultiValued(v->type) ? v->bytes : Bytes();
}

Attachment::Attachment(const Attachment& other)
    : props(other.props), embedded(other.embedded ? std::make_unique<Message>(*other.embedded) : nullptr) {}

Attachment& Attachment::operator=(const Attachment& other) {
    if (this != &other) {
        props = other.props;
        embedded = other.embedded ? std::make_unique<Message>(*other.embedded) : nullptr;
    }
    return *this;
}

bool Attachment::operator==(const Attachment& other) const {
    if (!(props == other.props)) return false;
    if (!embedded || !other.embedded) return !embedded && !other.embedded;
    return *embedded == *other.embedded;
}

uint32_t Message::CodePage() const {
    // 8-bit texts are in the message's own code page; without one, in the code page of the
    // message's locale, and only then in the Internet code page of its body.
    int64_t cp = props.GetInt(PID_MESSAGE_CODEPAGE, 0);
    if (cp <= 0) cp = AnsiCodePageOfLocale(uint32_t(props.GetInt(PID_MESSAGE_LOCALE_ID, 0)));
    if (cp <= 0) cp = props.GetInt(PID_INTERNET_CPID, 0);
    return cp > 0 ? uint32_t(cp) : 1252u;
}

PropId Message::NamedId(const NamedProp& name, bool create) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return PropId(0x8000 + i);
    if (!create || names.size() >= 0x7FFF) return 0;
    names.push_back(name);
    return PropId(0x8000 + names.size() - 1);
}

void RemapNamedProps(Message& message, const std::function<PropId(const NamedProp&)>& mapper) {
    RemapBag(message.props, message.names, mapper);
    for (auto& r : message.recipients) RemapBag(r.props, message.names, mapper);
    for (auto& a : message.attachments) {
        RemapBag(a.props, message.names, mapper);
        if (a.embedded) {
            if (a.embedded->names.empty()) a.embedded->names = message.names;
            RemapNamedProps(*a.embedded, mapper);
        }
    }
    message.names.clear();
}

}  // namespace mapi
