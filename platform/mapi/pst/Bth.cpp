#include "Bth.h"

#include "Codec.h"

namespace mapi::pst {

namespace {
uint64_t ReadKey(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}
void WriteKey(uint8_t* p, uint64_t v, size_t size) {
    for (size_t i = 0; i < size; ++i) p[i] = uint8_t(v >> (8 * i));
}
Bytes HeaderBytes(uint8_t keySize, uint8_t valueSize, int levels, Hid root) {
    Bytes b{kSigBTH, keySize, valueSize, uint8_t(levels), 0, 0, 0, 0};
    PutLE32(&b[4], root);
    return b;
}
constexpr int kMaxLevels = 8;
}  // namespace

Hid Bth::Create(Heap& heap, uint8_t keySize, uint8_t valueSize) {
    return heap.Allocate(HeaderBytes(keySize, valueSize, 0, 0));
}

Hid Bth::Build(Heap& heap, uint8_t keySize, uint8_t valueSize, const std::vector<Bytes>& records) {
    if (records.empty()) return Create(heap, keySize, valueSize);
    std::vector<Bytes> level = records;
    int levels = 0;
    size_t recordSize = keySize + valueSize;
    while (true) {
        size_t perNode = kMaxHeapItem / recordSize;
        std::vector<Bytes> parents;
        for (size_t i = 0; i < level.size(); i += perNode) {
            Bytes node;
            for (size_t k = i; k < std::min(level.size(), i + perNode); ++k) node.insert(node.end(), level[k].begin(), level[k].end());
            Hid hid = heap.Allocate(node);
            Bytes parent(level[i].begin(), level[i].begin() + keySize);
            AppendLE32(parent, hid);
            parents.push_back(std::move(parent));
        }
        if (parents.size() == 1) {
            Hid root = ReadLE32(&parents[0][keySize]);
            return heap.Allocate(HeaderBytes(keySize, valueSize, levels, root));
        }
        level = std::move(parents);
        recordSize = keySize + 4;
        ++levels;
    }
}

Bth::Bth(Heap& heap, Hid header, size_t nodeBudget) : heap_(heap), header_(header), nodeBudget_(nodeBudget) {
    Bytes h = heap_.Get(header);
    PST_REQUIRE(h.size() >= 8 && h[0] == kSigBTH, "a B-tree header on a heap is malformed");
    keySize_ = h[1];
    valueSize_ = h[2];
    levels_ = h[3];
    root_ = ReadLE32(&h[4]);
    PST_REQUIRE(keySize_ >= 1 && keySize_ <= 8 && valueSize_ >= 1 && valueSize_ <= 32 && levels_ < kMaxLevels,
            "a B-tree header on a heap has wrong sizes");
}

void Bth::SaveHeader() { header_ = heap_.Replace(header_, HeaderBytes(keySize_, valueSize_, levels_, root_)); }

uint64_t Bth::KeyAt(const Bytes& node, size_t i, size_t recordSize) const { return ReadKey(&node[i * recordSize], keySize_); }

std::optional<Bytes> Bth::Find(uint64_t key) {
    if (root_ == 0) return std::nullopt;
    Hid hid = root_;
    for (int level = levels_; level >= 0; --level) {
        Bytes node = heap_.Get(hid);
        size_t rs = RecordSize(level), n = node.size() / rs;
        if (level == 0) {
            for (size_t i = 0; i < n; ++i)
                if (KeyAt(node, i, rs) == key) return Bytes(node.begin() + long(i * rs + keySize_), node.begin() + long((i + 1) * rs));
            return std::nullopt;
        }
        size_t pick = 0;
        for (size_t i = 0; i < n && KeyAt(node, i, rs) <= key; ++i) pick = i;
        if (n == 0) return std::nullopt;
        hid = ReadLE32(&node[pick * rs + keySize_]);
    }
    return std::nullopt;
}

Bth::Insert Bth::InsertInto(Hid hid, int level, uint64_t key, const Bytes& value) {
    Bytes node = heap_.Get(hid);
    size_t rs = RecordSize(level), n = node.size() / rs;
    size_t pos = 0;
    while (pos < n && KeyAt(node, pos, rs) < key) ++pos;
    bool atEnd = pos == n;
    if (level == 0) {
        Bytes record(keySize_, 0);
        WriteKey(record.data(), key, keySize_);
        record.insert(record.end(), value.begin(), value.end());
        if (pos < n && KeyAt(node, pos, rs) == key) {
            std::copy(record.begin(), record.end(), node.begin() + long(pos * rs));
            return {heap_.Replace(hid, node), std::nullopt};
        }
        node.insert(node.begin() + long(pos * rs), record.begin(), record.end());
    } else {
        size_t child = pos < n && KeyAt(node, pos, rs) == key ? pos : (pos == 0 ? 0 : pos - 1);
        Hid childHid = ReadLE32(&node[child * rs + keySize_]);
        Insert r = InsertInto(childHid, level - 1, key, value);
        // An inner node that stays as it was is not rewritten: appends touch only the last leaf.
        if (r.hid == childHid && !r.split && key >= KeyAt(node, child, rs)) return {hid, std::nullopt};
        if (key < KeyAt(node, child, rs)) WriteKey(&node[child * rs], key, keySize_);
        PutLE32(&node[child * rs + keySize_], r.hid);
        if (r.split) {
            Bytes record(keySize_, 0);
            WriteKey(record.data(), r.split->first, keySize_);
            AppendLE32(record, r.split->second);
            node.insert(node.begin() + long((child + 1) * rs), record.begin(), record.end());
        }
        atEnd = child + 1 == n;
    }
    n = node.size() / rs;
    if (n <= MaxRecords(level)) return {heap_.Replace(hid, node), std::nullopt};
    // Appending keeps nodes full: the new node takes only the last record.
    size_t keep = atEnd ? n - 1 : n / 2;
    Bytes right(node.begin() + long(keep * rs), node.end());
    node.resize(keep * rs);
    Hid left = heap_.Replace(hid, node);
    uint64_t splitKey = ReadKey(right.data(), keySize_);
    return {left, std::make_pair(splitKey, heap_.Allocate(right))};
}

void Bth::Put(uint64_t key, const Bytes& value) {
    if (root_ == 0) {
        Bytes record(keySize_, 0);
        WriteKey(record.data(), key, keySize_);
        record.insert(record.end(), value.begin(), value.end());
        root_ = heap_.Allocate(record);
        levels_ = 0;
        SaveHeader();
        return;
    }
    Insert r = InsertInto(root_, levels_, key, value);
    bool changed = r.hid != root_;
    root_ = r.hid;
    if (r.split) {
        Bytes first = heap_.Get(root_);
        Bytes top(keySize_, 0);
        std::copy(first.begin(), first.begin() + keySize_, top.begin());
        AppendLE32(top, root_);
        Bytes second(keySize_, 0);
        WriteKey(second.data(), r.split->first, keySize_);
        AppendLE32(second, r.split->second);
        top.insert(top.end(), second.begin(), second.end());
        root_ = heap_.Allocate(top);
        ++levels_;
        changed = true;
    }
    if (changed) SaveHeader();
}

std::optional<Hid> Bth::EraseFrom(Hid hid, int level, uint64_t key, bool& found) {
    Bytes node = heap_.Get(hid);
    size_t rs = RecordSize(level), n = node.size() / rs;
    if (level == 0) {
        for (size_t i = 0; i < n; ++i) {
            if (KeyAt(node, i, rs) != key) continue;
            found = true;
            node.erase(node.begin() + long(i * rs), node.begin() + long((i + 1) * rs));
            if (node.empty()) {
                heap_.Free(hid);
                return std::nullopt;
            }
            return heap_.Replace(hid, node);
        }
        return hid;
    }
    size_t pick = 0;
    for (size_t i = 0; i < n && KeyAt(node, i, rs) <= key; ++i) pick = i;
    if (n == 0) return hid;
    auto child = EraseFrom(ReadLE32(&node[pick * rs + keySize_]), level - 1, key, found);
    if (!found) return hid;
    if (child) PutLE32(&node[pick * rs + keySize_], *child);
    else node.erase(node.begin() + long(pick * rs), node.begin() + long((pick + 1) * rs));
    if (node.empty()) {
        heap_.Free(hid);
        return std::nullopt;
    }
    return heap_.Replace(hid, node);
}

bool Bth::Erase(uint64_t key) {
    if (root_ == 0) return false;
    bool found = false;
    auto root = EraseFrom(root_, levels_, key, found);
    if (!found) return false;
    root_ = root.value_or(0);
    if (!root) levels_ = 0;
    SaveHeader();
    return true;
}

void Bth::Walk(Hid hid, int level, const std::function<void(uint64_t, const uint8_t*)>& fn) {
    Bytes node = heap_.Get(hid);
    size_t rs = RecordSize(level);
    PST_REQUIRE(node.size() % rs == 0, "a B-tree node on a heap has a wrong size");
    for (size_t i = 0; i < node.size() / rs; ++i) {
        if (level == 0) fn(KeyAt(node, i, rs), &node[i * rs + keySize_]);
        else Walk(ReadLE32(&node[i * rs + keySize_]), level - 1, fn);
    }
}

void Bth::ForEach(const std::function<void(uint64_t key, const uint8_t* value)>& fn) {
    if (root_ != 0) Walk(root_, levels_, fn);
}

size_t Bth::Count() {
    size_t n = 0;
    ForEach([&](uint64_t, const uint8_t*) { ++n; });
    return n;
}

}  // namespace mapi::pst
