#include "NamedPropsStream.h"

#include <cstring>

namespace mapi {

namespace {
constexpr size_t kMaxNames = 0x7FFF;  // ids 0x8000..0xFFFE

Bytes StreamOf(cfb::CompoundFile& file, cfb::EntryId storage, std::string_view key) {
    auto id = file.Child(storage, key);
    return id && !file.At(*id).isStorage ? file.ReadStream(*id) : Bytes();
}

std::optional<Guid> GuidAt(uint16_t index, const Bytes& guids) {
    if (index == 1) return PS_MAPI;
    if (index == 2) return PS_PUBLIC_STRINGS;
    if (index < 3 || size_t(index - 3) * 16 + 16 > guids.size()) return std::nullopt;
    Guid g;
    std::memcpy(g.data(), guids.data() + size_t(index - 3) * 16, 16);
    return g;
}

// A string name: a 32-bit byte length, then UTF-16LE text.
std::optional<std::u16string> StringAt(uint32_t offset, const Bytes& strings) {
    if (uint64_t(offset) + 4 > strings.size()) return std::nullopt;
    uint32_t length = ReadLE32(strings.data() + offset);
    if (uint64_t(offset) + 4 + length > strings.size()) return std::nullopt;
    return BytesLEToUtf16(strings.data() + offset + 4, length);
}
}  // namespace

std::vector<NamedProp> ReadNamedProps(cfb::CompoundFile& file, cfb::EntryId storage) {
    Bytes guids = StreamOf(file, storage, "__substg1.0_00020102");
    Bytes entries = StreamOf(file, storage, "__substg1.0_00030102");
    Bytes strings = StreamOf(file, storage, "__substg1.0_00040102");

    std::vector<NamedProp> names;
    std::vector<bool> known;
    for (size_t off = 0; off + 8 <= entries.size(); off += 8) {
        const uint8_t* p = entries.data() + off;
        uint32_t nameOrOffset = ReadLE32(p);
        uint16_t guidAndKind = ReadLE16(p + 4);
        size_t index = ReadLE16(p + 6);
        if (index >= kMaxNames) continue;
        NamedProp name;
        auto guid = GuidAt(uint16_t(guidAndKind >> 1), guids);
        if (!guid) continue;
        name.guid = *guid;
        name.isString = guidAndKind & 1;
        if (name.isString) {
            auto text = StringAt(nameOrOffset, strings);
            if (!text) continue;
            name.name = *text;
        } else {
            name.lid = nameOrOffset;
        }
        if (index >= names.size()) {
            names.resize(index + 1);
            known.resize(index + 1, false);
        }
        names[index] = std::move(name);
        known[index] = true;
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (!known[i]) names[i].lid = uint32_t(0x8000 + i);  // placeholder: empty GUID, its own id
    return names;
}

}  // namespace mapi
