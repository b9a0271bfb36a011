#include "Heap.h"

#include <algorithm>

#include "Codec.h"

namespace mapi::pst {

namespace {
constexpr size_t kMaxItemsPerPage = 2047;
bool IsBitmapPage(size_t index) { return index >= 8 && (index - 8) % 128 == 0; }
uint8_t FillLevel(size_t freeBytes) {
    static const size_t limits[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768, 512, 256, 128, 64, 32, 16, 8};
    for (uint8_t i = 0; i < 15; ++i)
        if (freeBytes >= limits[i]) return i;
    return 15;
}
}  // namespace

size_t Heap::HeaderSize(size_t index) { return index == 0 ? 12 : IsBitmapPage(index) ? 66 : 2; }
size_t Heap::Governor(size_t index) { return index < 8 ? 0 : 8 + (index - 8) / 128 * 128; }

Heap Heap::Create(NodeDb& db, uint8_t clientSig) {
    Heap h(db, DataTree::Read(db, 0, DataTree::kAppendedGroup));
    Page p;
    p.loaded = true;
    p.fills.assign(4, 0);
    p.clientSig = clientSig;
    h.pages_.push_back(std::move(p));
    h.loaded_ = 1;
    h.Touch(0);
    return h;
}

Heap Heap::Open(NodeDb& db, Bid root, uint8_t clientSig) {
    PST_REQUIRE(root != 0, "a property or table node has no data");
    Heap h(db, DataTree::Read(db, root, DataTree::kAppendedGroup));
    PST_REQUIRE(h.tree_.LeafCount() > 0 && h.tree_.LeafCount() < 65536, "a heap node has a wrong page count");
    h.pages_.resize(h.tree_.LeafCount());
    Page& first = h.Load(0);
    PST_REQUIRE(first.clientSig == clientSig, "node data of type " + Hex(first.clientSig) + " found where type " + Hex(clientSig) +
                                              " belongs");
    return h;
}

Heap::Page& Heap::Load(size_t index) {
    PST_REQUIRE(index < pages_.size(), "a heap item refers to page " + std::to_string(index) + " which does not exist");
    Page& p = pages_[index];
    if (p.loaded) return p;
    Bid bid = tree_.Leaf(index);
    Bytes b = db_->ReadBlock(bid);
    auto what = [&] { return "heap page " + std::to_string(index) + " (block " + Hex(bid) + ")"; };
    size_t head = HeaderSize(index);
    PST_REQUIRE(b.size() >= head + 4, what() + " is too short");
    size_t map = ReadLE16(&b[0]);
    PST_REQUIRE(map >= head && map + 4 <= b.size(), what() + " has a wrong page map offset");
    size_t count = ReadLE16(&b[map]);
    PST_REQUIRE(map + 4 + 2 * (count + 1) <= b.size() && count <= kMaxItemsPerPage, what() + " has a wrong item count");
    if (index == 0) {
        PST_REQUIRE(b[2] == kHeapSig, what() + " lacks the heap signature");
        p.clientSig = b[3];
        p.userRoot = ReadLE32(&b[4]);
        p.fills.assign(b.begin() + 8, b.begin() + 12);
    } else if (IsBitmapPage(index)) {
        p.fills.assign(b.begin() + 2, b.begin() + 66);
    }
    size_t prev = ReadLE16(&b[map + 4]);
    PST_REQUIRE(prev >= head && prev <= map, what() + " has an item outside the page");
    for (size_t i = 0; i < count; ++i) {
        size_t next = ReadLE16(&b[map + 6 + 2 * i]);
        PST_REQUIRE(next >= prev && next <= map, what() + " has items out of order");
        if (next == prev) p.items.emplace_back(std::nullopt);
        else p.items.emplace_back(Bytes(b.begin() + long(prev), b.begin() + long(next)));
        prev = next;
    }
    p.storedSize = b.size();
    p.loaded = true;
    ++loaded_;
    return p;
}

Hid Heap::UserRoot() { return Load(0).userRoot; }

void Heap::SetUserRoot(Hid hid) {
    Load(0).userRoot = hid;
    Touch(0);
}

Bytes Heap::Get(Hid hid) {
    PST_REQUIRE(IsHid(hid) && hid != 0, "a heap reference " + Hex(hid) + " is not an item id");
    size_t index = (hid >> 5) & 0x7FF;
    Page& p = Load(hid >> 16);
    PST_REQUIRE(index >= 1 && index <= p.items.size() && p.items[index - 1], "heap item " + Hex(hid) + " does not exist");
    return *p.items[index - 1];
}

size_t Heap::Used(const Page& p, size_t index) const {
    size_t count = p.items.size(), bytes = HeaderSize(index);
    while (count > 0 && !p.items[count - 1]) --count;
    for (size_t i = 0; i < count; ++i) bytes += p.items[i] ? p.items[i]->size() : 0;
    return Align(bytes, 2) + 4 + 2 * (count + 1);
}

bool Heap::Fits(size_t index, size_t extra, bool newSlot) {
    Page& p = Load(index);
    bool hasFree = false;
    for (auto& item : p.items) hasFree |= !item;
    if (newSlot && !hasFree && p.items.size() >= kMaxItemsPerPage) return false;
    return Used(p, index) + extra + (newSlot && !hasFree ? 2 : 0) + 1 <= budget_;
}

Hid Heap::Place(size_t index, Bytes data) {
    Page& p = Load(index);
    size_t slot = 0;
    while (slot < p.items.size() && p.items[slot]) ++slot;
    if (slot == p.items.size()) p.items.emplace_back();
    p.items[slot] = std::move(data);
    Touch(index);
    return Hid((index << 16) | ((slot + 1) << 5));
}

Hid Heap::Allocate(const Bytes& data) {
    PST_REQUIRE(data.size() <= kMaxHeapItem, "internal error: a heap item is too large");
    size_t last = pages_.size() - 1;
    if (Fits(last, data.size(), true)) return Place(last, data);
    PST_REQUIRE(pages_.size() < 65535, "a heap node is full");
    Page fresh;
    fresh.loaded = true;
    if (IsBitmapPage(pages_.size())) fresh.fills.assign(64, 0);
    pages_.push_back(std::move(fresh));
    ++loaded_;
    return Place(pages_.size() - 1, data);
}

Hid Heap::Replace(Hid hid, const Bytes& data) {
    Bytes old = Get(hid);
    if (old == data) return hid;
    size_t index = hid >> 16;
    if (data.size() <= old.size() || Fits(index, data.size() - old.size(), false)) {
        Load(index).items[((hid >> 5) & 0x7FF) - 1] = data;
        Touch(index);
        return hid;
    }
    Free(hid);
    return Allocate(data);
}

void Heap::Free(Hid hid) {
    Get(hid);
    Load(hid >> 16).items[((hid >> 5) & 0x7FF) - 1].reset();
    Touch(hid >> 16);
}

Bytes Heap::Serialize(const Page& p, size_t index) const {
    size_t count = p.items.size();
    while (count > 0 && !p.items[count - 1]) --count;
    Bytes b(HeaderSize(index), 0);
    std::vector<uint16_t> offsets{uint16_t(b.size())};
    size_t freed = 0;
    for (size_t i = 0; i < count; ++i) {
        if (p.items[i]) b.insert(b.end(), p.items[i]->begin(), p.items[i]->end());
        else ++freed;
        offsets.push_back(uint16_t(b.size()));
    }
    if (b.size() % 2) b.push_back(0);
    PutLE16(&b[0], uint16_t(b.size()));
    AppendLE16(b, uint16_t(count));
    AppendLE16(b, uint16_t(freed));
    for (uint16_t o : offsets) AppendLE16(b, o);
    if (index == 0) {
        b[2] = kHeapSig;
        b[3] = p.clientSig;
        PutLE32(&b[4], p.userRoot);
    }
    if (!p.fills.empty() && index > 0) std::copy(p.fills.begin(), p.fills.end(), b.begin() + 2);
    if (index == 0) std::copy(p.fills.begin(), p.fills.begin() + 4, b.begin() + 8);
    return b;
}

void Heap::Touch(size_t index) {
    Page& p = pages_[index];
    if (!p.dirty) dirty_.push_back(index);
    p.dirty = true;
}

void Heap::Trim(size_t keep) {
    if (loaded_ <= keep) return;
    for (size_t i = 0; i < pages_.size() && i < tree_.LeafCount(); ++i) {
        if (pages_[i].loaded && !pages_[i].dirty) {
            pages_[i] = Page();
            --loaded_;
        }
    }
}

Bid Heap::Write() {
    // Each page's fill level is recorded in page 0 (pages 0-7) or in its bitmap page.
    std::vector<size_t> changed = dirty_;
    for (size_t i : changed) {
        size_t g = Governor(i), slot = i - g;
        Page& gov = Load(g);
        uint8_t level = FillLevel(kHeapPageMax - std::min(kHeapPageMax, Used(pages_[i], i)));
        uint8_t& byte = gov.fills[slot / 2];
        uint8_t updated = slot % 2 ? uint8_t((byte & 0x0F) | (level << 4)) : uint8_t((byte & 0xF0) | level);
        if (updated != byte) byte = updated, Touch(g);
    }
    std::sort(dirty_.begin(), dirty_.end());
    for (size_t i : dirty_) {
        Page& p = pages_[i];
        Bytes data = Serialize(p, i);
        Bid bid = db_->WriteBlock(data, false);
        if (i < tree_.LeafCount()) {
            db_->FreeBlock(tree_.Leaf(i));
            tree_.Replace(i, bid, p.storedSize, data.size());
        } else {
            tree_.Append(bid, data.size());
        }
        p.storedSize = data.size();
        p.dirty = false;
    }
    dirty_.clear();
    return tree_.Write(*db_);
}

}  // namespace mapi::pst
