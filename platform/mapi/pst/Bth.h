// The B-tree on a heap: records of a fixed key and value size, kept in heap items. Used for the
// properties of a property context and for the row index of a table context.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Heap.h"

namespace mapi::pst {

class Bth {
public:
    // A new empty tree in `heap`; returns the HID of its header.
    static Hid Create(Heap& heap, uint8_t keySize, uint8_t valueSize);
    // A new tree holding `records` (key + value bytes each, sorted by key).
    static Hid Build(Heap& heap, uint8_t keySize, uint8_t valueSize, const std::vector<Bytes>& records);

    // Nodes hold at most `nodeBudget` bytes of records.
    Bth(Heap& heap, Hid header, size_t nodeBudget = kMaxHeapItem);
    uint8_t KeySize() const { return keySize_; }
    uint8_t ValueSize() const { return valueSize_; }

    std::optional<Bytes> Find(uint64_t key);
    void Put(uint64_t key, const Bytes& value);
    bool Erase(uint64_t key);
    void ForEach(const std::function<void(uint64_t key, const uint8_t* value)>& fn);
    size_t Count();

private:
    struct Insert {
        Hid hid;
        std::optional<std::pair<uint64_t, Hid>> split;
    };
    uint64_t KeyAt(const Bytes& node, size_t i, size_t recordSize) const;
    Insert InsertInto(Hid hid, int level, uint64_t key, const Bytes& value);
    std::optional<Hid> EraseFrom(Hid hid, int level, uint64_t key, bool& found);  // nullopt: node became empty
    void Walk(Hid hid, int level, const std::function<void(uint64_t, const uint8_t*)>& fn);
    void SaveHeader();
    size_t RecordSize(int level) const { return keySize_ + (level == 0 ? valueSize_ : 4); }
    size_t MaxRecords(int level) const { return nodeBudget_ / RecordSize(level); }

    Heap& heap_;
    Hid header_;
    size_t nodeBudget_;
    uint8_t keySize_ = 0, valueSize_ = 0;
    int levels_ = 0;
    Hid root_ = 0;
};

}  // namespace mapi::pst
