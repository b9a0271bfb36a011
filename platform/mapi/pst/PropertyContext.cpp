#include "PropertyContext.h"

#include "Bth.h"
#include "Codec.h"
#include "NodeValues.h"

namespace mapi::pst {

Bid WritePropertyContext(NodeDb& db, const PropertyBag& props, SubnodeMap& subs, const std::map<PropId, PcObject>& objects) {
    Heap heap = Heap::Create(db, kSigPC);
    NodeValues values(db, heap, subs);
    std::map<PropId, Bytes> records;
    for (auto& [id, value] : props.All()) {
        if (!IsKnownType(value.type) || value.type == PT_OBJECT) continue;
        Bytes r(2 + 6, 0);
        PutLE16(&r[0], id);
        PutLE16(&r[2], value.type);
        if (IsInlineInPc(value.type)) {
            Bytes slot = value.bytes;
            slot.resize(4, 0);
            std::copy(slot.begin(), slot.end(), r.begin() + 4);
        } else {
            PutLE32(&r[4], values.Store(EncodeValue(value)));
        }
        records[id] = std::move(r);
    }
    for (auto& [id, object] : objects) {
        Bytes item(8, 0);
        PutLE32(&item[0], object.nid);
        PutLE32(&item[4], object.size);
        Bytes r(8, 0);
        PutLE16(&r[0], id);
        PutLE16(&r[2], PT_OBJECT);
        PutLE32(&r[4], heap.Allocate(item));
        records[id] = std::move(r);
    }
    std::vector<Bytes> sorted;
    for (auto& [id, r] : records) sorted.push_back(std::move(r));
    heap.SetUserRoot(Bth::Build(heap, 2, 6, sorted));
    return heap.Write();
}

PropertyBag ReadPropertyContext(NodeDb& db, Bid data, SubnodeMap& subs, std::map<PropId, PcObject>* objects) {
    Heap heap = Heap::Open(db, data, kSigPC);
    Bth bth(heap, heap.UserRoot());
    PST_REQUIRE(bth.KeySize() == 2 && bth.ValueSize() == 6, "a property context has a B-tree of the wrong shape");
    NodeValues values(db, heap, subs);
    PropertyBag bag;
    bth.ForEach([&](uint64_t key, const uint8_t* v) {
        PropId id = PropId(key);
        PropType type = ReadLE16(v);
        uint32_t hnid = ReadLE32(v + 2);
        if (!IsKnownType(type)) return;
        if (type == PT_OBJECT) {
            if (objects && hnid) {
                Bytes item = values.Load(hnid);
                PST_REQUIRE(item.size() >= 8, "an object property is truncated");
                (*objects)[id] = {ReadLE32(&item[0]), ReadLE32(&item[4])};
            }
            return;
        }
        if (IsInlineInPc(type)) {
            Bytes b(v + 2, v + 2 + FixedSize(type));
            bag.Set(id, PropValue::OfType(type, std::move(b)));
            return;
        }
        Bytes b = values.Load(hnid);
        if (!IsMultiValued(type) && FixedSize(type)) {
            PST_REQUIRE(b.size() >= FixedSize(type), "a fixed-size property is truncated");
            b.resize(FixedSize(type));
        }
        bag.Set(id, DecodeValue(type, b));
    });
    return bag;
}

}  // namespace mapi::pst
