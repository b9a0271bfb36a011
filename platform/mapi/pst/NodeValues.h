// Property values as a node stores them: the byte form of each type (multi-valued types
// included), and the place of a value: inline, a heap item, or a sub-node when it is too large
// for the heap.
#pragma once
#include <cstdint>

#include "Heap.h"
#include "PropValue.h"

namespace mapi::pst {

// The stored bytes of a value that is not kept inline (fixed 8/16-byte, strings, binaries,
// multi-valued); `value.bytes` / `value.values` in the model's form.
Bytes EncodeValue(const PropValue& value);
PropValue DecodeValue(PropType type, const Bytes& bytes);
// Whether a property context keeps this type inside its 4-byte slot.
bool IsInlineInPc(PropType type);
// Size of a table cell for this type (1, 2, 4 or 8 bytes; 4 for every value kept elsewhere).
uint8_t TableCellSize(PropType type);
bool IsKnownType(PropType type);

// A node being read or written: its heap and its sub-nodes.
class NodeValues {
public:
    NodeValues(NodeDb& db, Heap& heap, SubnodeMap& subs) : db_(db), heap_(heap), subs_(subs) {}
    // 0 for an empty value, else a HID or the id of a new sub-node.
    uint32_t Store(const Bytes& bytes);
    Bytes Load(uint32_t hnid, size_t limit = size_t(1) << 31);
    void Release(uint32_t hnid);
    Nid NewSubnodeNid(uint8_t type);

private:
    NodeDb& db_;
    Heap& heap_;
    SubnodeMap& subs_;
};

}  // namespace mapi::pst
