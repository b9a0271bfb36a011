// The heap-on-node: a node's data tree seen as pages of small items addressed by HIDs
// (page index + item index). Pages are read when first used and only changed pages are
// written back, so editing a large table costs the pages it touches.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "NodeDb.h"

namespace mapi::pst {

using Hid = uint32_t;
inline bool IsHid(uint32_t hnid) { return (hnid & 0x1F) == 0; }

class Heap {
public:
    static Heap Create(NodeDb& db, uint8_t clientSig);
    static Heap Open(NodeDb& db, Bid root, uint8_t clientSig);

    Hid UserRoot();
    void SetUserRoot(Hid hid);

    // Pages are filled up to `bytes` (an item larger than that gets a page of its own).
    void SetPageBudget(size_t bytes) { budget_ = bytes; }

    Bytes Get(Hid hid);
    Hid Allocate(const Bytes& data);          // at most kMaxHeapItem bytes
    Hid Replace(Hid hid, const Bytes& data);  // may move the item; returns its HID
    void Free(Hid hid);

    // Writes the changed pages, frees the blocks they replace; returns the new data tree root.
    Bid Write();
    // Past `keep` pages in memory, the unchanged ones are dropped (and read again when used).
    void Trim(size_t keep);

private:
    struct Page {
        bool loaded = false;
        bool dirty = false;
        uint64_t storedSize = 0;  // size of the block as read (0 for a new page)
        std::vector<std::optional<Bytes>> items;
        std::vector<uint8_t> fills;  // fill levels this page records (page 0 and bitmap pages)
        Hid userRoot = 0;            // page 0 only
        uint8_t clientSig = 0;       // page 0 only
    };
    Heap(NodeDb& db, DataTree tree) : db_(&db), tree_(std::move(tree)) {}
    Page& Load(size_t index);
    static size_t HeaderSize(size_t index);
    static size_t Governor(size_t index);
    size_t Used(const Page& p, size_t index) const;
    Bytes Serialize(const Page& p, size_t index) const;
    bool Fits(size_t index, size_t extra, bool newSlot);
    Hid Place(size_t index, Bytes data);
    void Touch(size_t index);  // the page changed: it is written by the next Write()

    NodeDb* db_;
    DataTree tree_;
    std::vector<Page> pages_;
    std::vector<size_t> dirty_;  // the changed pages, each once
    size_t loaded_ = 0;          // pages held in memory
    size_t budget_ = kHeapPageMax;
};

}  // namespace mapi::pst
