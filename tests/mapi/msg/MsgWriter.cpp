#include "MsgWriter.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <cstdio>

namespace mapi::test {

namespace {
std::string Hex8(uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

std::string Substg(PropTag tag) { return "__substg1.0_" + Hex8(tag); }

Bytes WithTerminator(const Bytes& value, PropType base) {
    Bytes out = value;
    if (base == PT_UNICODE) out.insert(out.end(), {0, 0});
    if (base == PT_STRING8) out.push_back(0);
    return out;
}

void AddProperties(Storage& s, const PropertyBag& bag, size_t headerSize, const Bytes& header) {
    Bytes stream = header;
    stream.resize(headerSize, 0);
    for (const auto& [id, v] : bag.All()) {
        PropTag tag = PROP_TAG(v.type, id);
        PropType base = BaseType(v.type);
        AppendLE32(stream, tag);
        AppendLE32(stream, 6);  // readable, writable
        Bytes value(8, 0);
        if (!IsMultiValued(v.type) && FixedSize(v.type) && v.type != PT_CLSID) {
            std::copy(v.bytes.begin(), v.bytes.end(), value.begin());
        } else if (!IsMultiValued(v.type)) {
            Bytes data = WithTerminator(v.bytes, base);
            uint32_t size = v.type == PT_OBJECT ? 0xFFFFFFFF : uint32_t(data.size());
            for (int i = 0; i < 4; ++i) value[i] = uint8_t(size >> (8 * i));
            if (v.type != PT_OBJECT) s.streams[Substg(tag)] = data;
        } else if (FixedSize(base)) {
            Bytes all;
            for (const Bytes& e : v.values) all.insert(all.end(), e.begin(), e.end());
            for (int i = 0; i < 4; ++i) value[i] = uint8_t(all.size() >> (8 * i));
            s.streams[Substg(tag)] = all;
        } else {
            Bytes lengths;
            for (size_t i = 0; i < v.values.size(); ++i) {
                Bytes data = WithTerminator(v.values[i], base);
                AppendLE32(lengths, uint32_t(data.size()));
                if (base == PT_BINARY) AppendLE32(lengths, 0);
                s.streams[Substg(tag) + "-" + Hex8(uint32_t(i))] = data;
            }
            for (int i = 0; i < 4; ++i) value[i] = uint8_t(lengths.size() >> (8 * i));
            s.streams[Substg(tag)] = lengths;
        }
        stream.insert(stream.end(), value.begin(), value.end());
    }
    s.streams["__properties_version1.0"] = stream;
}

Storage NameIdStorage(const std::vector<NamedProp>& names) {
    Bytes guids, entries, strings;
    std::vector<Guid> guidList;
    for (size_t i = 0; i < names.size(); ++i) {
        const NamedProp& n = names[i];
        uint16_t guidIndex;
        if (n.guid == PS_MAPI) guidIndex = 1;
        else if (n.guid == PS_PUBLIC_STRINGS) guidIndex = 2;
        else {
            auto it = std::find(guidList.begin(), guidList.end(), n.guid);
            if (it == guidList.end()) {
                guidList.push_back(n.guid);
                guids.insert(guids.end(), n.guid.begin(), n.guid.end());
                it = guidList.end() - 1;
            }
            guidIndex = uint16_t(3 + (it - guidList.begin()));
        }
        uint32_t id = n.lid;
        if (n.isString) {
            id = uint32_t(strings.size());
            Bytes text = Utf16ToBytesLE(n.name);
            AppendLE32(strings, uint32_t(text.size()));
            strings.insert(strings.end(), text.begin(), text.end());
            while (strings.size() % 4) strings.push_back(0);
        }
        AppendLE32(entries, id);
        AppendLE16(entries, uint16_t((guidIndex << 1) | (n.isString ? 1 : 0)));
        AppendLE16(entries, uint16_t(i));
    }
    Storage s;
    s.streams["__substg1.0_00020102"] = guids;
    s.streams["__substg1.0_00030102"] = entries;
    s.streams["__substg1.0_00040102"] = strings;
    return s;
}

void WriteStorage(const Storage& s, GsfOutfile* out) {
    for (const auto& [name, data] : s.streams) {
        GsfOutput* child = gsf_outfile_new_child(out, name.c_str(), FALSE);
        if (!data.empty()) gsf_output_write(child, data.size(), data.data());
        gsf_output_close(child);
        g_object_unref(child);
    }
    for (const auto& [name, sub] : s.storages) {
        GsfOutput* child = gsf_outfile_new_child(out, name.c_str(), TRUE);
        WriteStorage(sub, GSF_OUTFILE(child));
        gsf_output_close(child);
        g_object_unref(child);
    }
}
}  // namespace

Storage MessageStorage(const Message& m, bool topLevel) {
    Storage s;
    Bytes header(8, 0);
    AppendLE32(header, uint32_t(m.recipients.size()));
    AppendLE32(header, uint32_t(m.attachments.size()));
    AppendLE32(header, uint32_t(m.recipients.size()));
    AppendLE32(header, uint32_t(m.attachments.size()));
    AddProperties(s, m.props, topLevel ? 32 : 24, header);
    for (size_t i = 0; i < m.recipients.size(); ++i) {
        Storage r;
        AddProperties(r, m.recipients[i].props, 8, {});
        s.storages["__recip_version1.0_#" + Hex8(uint32_t(i))] = r;
    }
    for (size_t i = 0; i < m.attachments.size(); ++i) {
        Storage a;
        AddProperties(a, m.attachments[i].props, 8, {});
        if (m.attachments[i].embedded) a.storages["__substg1.0_3701000D"] = MessageStorage(*m.attachments[i].embedded, false);
        s.storages["__attach_version1.0_#" + Hex8(uint32_t(i))] = a;
    }
    if (topLevel) s.storages["__nameid_version1.0"] = NameIdStorage(m.names);
    return s;
}

Bytes WriteCompoundFile(const Storage& root) {
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    WriteStorage(root, ole);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (!gsf_output_is_closed(memory)) gsf_output_close(memory);
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    Bytes out(bytes, bytes + gsf_output_size(memory));
    g_object_unref(memory);
    return out;
}

}  // namespace mapi::test
