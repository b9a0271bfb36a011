#include "NodeValues.h"

#include "Codec.h"

namespace mapi::pst {

bool IsKnownType(PropType type) {
    switch (BaseType(type)) {
    case PT_SHORT: case PT_LONG: case PT_FLOAT: case PT_DOUBLE: case PT_CURRENCY: case PT_APPTIME:
    case PT_ERROR: case PT_BOOLEAN: case PT_OBJECT: case PT_I8: case PT_STRING8: case PT_UNICODE:
    case PT_SYSTIME: case PT_CLSID: case PT_SVREID: case PT_SRESTRICT: case PT_ACTIONS: case PT_BINARY:
        return true;
    default:
        return false;
    }
}

bool IsInlineInPc(PropType type) {
    return !IsMultiValued(type) && FixedSize(type) != 0 && FixedSize(type) <= 4;
}

uint8_t TableCellSize(PropType type) {
    if (IsMultiValued(type)) return 4;
    uint32_t size = FixedSize(type);
    return size == 1 || size == 2 || size == 4 || size == 8 ? uint8_t(size) : 4;
}

Bytes EncodeValue(const PropValue& v) {
    if (!IsMultiValued(v.type)) return v.bytes;
    Bytes out;
    PropType base = BaseType(v.type);
    if (FixedSize(base) != 0) {
        for (auto& e : v.values) {
            Bytes item = e;
            item.resize(FixedSize(base), 0);
            out.insert(out.end(), item.begin(), item.end());
        }
        return out;
    }
    AppendLE32(out, uint32_t(v.values.size()));
    uint32_t offset = uint32_t(4 + 4 * v.values.size());
    for (auto& e : v.values) {
        AppendLE32(out, offset);
        offset += uint32_t(e.size());
    }
    for (auto& e : v.values) out.insert(out.end(), e.begin(), e.end());
    return out;
}

PropValue DecodeValue(PropType type, const Bytes& b) {
    PropValue v;
    v.type = type;
    if (!IsMultiValued(type)) {
        v.bytes = b;
        return v;
    }
    PropType base = BaseType(type);
    if (uint32_t size = FixedSize(base)) {
        PST_REQUIRE(b.size() % size == 0, "a multi-valued property has a wrong size");
        for (size_t i = 0; i < b.size(); i += size) v.values.emplace_back(b.begin() + long(i), b.begin() + long(i + size));
        return v;
    }
    if (b.empty()) return v;
    PST_REQUIRE(b.size() >= 4, "a multi-valued property is truncated");
    uint32_t count = ReadLE32(&b[0]);
    PST_REQUIRE(count <= (b.size() - 4) / 4, "a multi-valued property has a wrong count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = ReadLE32(&b[4 + 4 * i]);
        uint32_t end = i + 1 < count ? ReadLE32(&b[8 + 4 * i]) : uint32_t(b.size());
        PST_REQUIRE(start >= 4 + 4 * count && start <= end && end <= b.size(), "a multi-valued property has wrong offsets");
        v.values.emplace_back(b.begin() + start, b.begin() + end);
    }
    return v;
}

Nid NodeValues::NewSubnodeNid(uint8_t type) {
    uint32_t index = 1;
    for (auto& [nid, ref] : subs_)
        if (NidType(nid) == type) index = std::max(index, NidIndex(nid) + 1);
    return MakeNid(type, std::max<uint32_t>(index, 0x400));
}

uint32_t NodeValues::Store(const Bytes& bytes) {
    if (bytes.empty()) return 0;
    if (bytes.size() <= kMaxHeapItem) return heap_.Allocate(bytes);
    Nid nid = NewSubnodeNid(kNidTypeLtp);
    subs_[nid] = {db_.WriteStream(bytes), 0};
    return nid;
}

Bytes NodeValues::Load(uint32_t hnid, size_t limit) {
    if (hnid == 0) return {};
    if (IsHid(hnid)) return heap_.Get(hnid);
    auto it = subs_.find(hnid);
    PST_REQUIRE(it != subs_.end(), "a value refers to sub-node " + Hex(hnid) + " which does not exist");
    return db_.ReadStream(it->second.data, limit);
}

void NodeValues::Release(uint32_t hnid) {
    if (hnid == 0) return;
    if (IsHid(hnid)) {
        heap_.Free(hnid);
        return;
    }
    auto it = subs_.find(hnid);
    if (it == subs_.end()) return;
    db_.FreeNodeData(it->second.data, it->second.sub);
    subs_.erase(it);
}

}  // namespace mapi::pst
