#include "BTree.h"

#include <algorithm>

#include "Codec.h"
#include "Pages.h"

namespace mapi::pst {

struct BTree::Node {
    int level = 0;
    Bref where;  // location on disk; ib 0 for a page not written yet
    bool dirty = false;
    std::vector<uint64_t> keys;
    Bytes entries;                // leaves: the entries one after another
    std::vector<Bref> refs;       // inner pages
    std::vector<std::unique_ptr<Node>> children;  // loaded children of inner pages
};

struct BTree::Split {
    uint64_t key;
    std::unique_ptr<Node> right;
};

namespace {
constexpr size_t kMaxCachedPages = 2048;
constexpr int kMaxLevels = 8;
}  // namespace

BTree::BTree(PstFile& file, Allocator& allocator, Header& header, uint8_t ptype, size_t leafEntrySize)
    : file_(file), allocator_(allocator), header_(header), ptype_(ptype), leafEntrySize_(leafEntrySize) {}

BTree::~BTree() = default;

size_t BTree::MaxEntries(const Node& n) const {
    return header_.form.BtEntriesSize() / (n.level == 0 ? leafEntrySize_ : header_.form.BtEntrySize());
}

void BTree::CreateEmpty() {
    root_ = std::make_unique<Node>();
    root_->dirty = true;
    committed_ = written_ = {};
    pages_ = 1;
}

void BTree::Open(const Bref& root) {
    committed_ = written_ = root;
    pages_ = 0;
    root_ = Load(root, -1);
}

std::unique_ptr<BTree::Node> BTree::Load(const Bref& where, int expectLevel) {
    const Form& f = header_.form;
    const char* what = ptype_ == kPageNBT ? "node index page" : "block index page";
    PST_REQUIRE(where.ib >= kFirstAMap && where.ib % kPageSize == kFirstAMap % kPageSize && where.ib + kPageSize <= header_.fileEof,
                what + (" " + Hex(where.bid)) + " has an invalid offset " + Hex(where.ib));
    uint8_t page[kPageSize];
    file_.Read(where.ib, page, kPageSize);
    CheckPage(f, page, ptype_, where.ib, where.bid, what);
    size_t t = f.BtEntriesSize();
    auto n = std::make_unique<Node>();
    n->where = where;
    size_t count = page[t], max = page[t + 1], size = page[t + 2];
    n->level = page[t + 3];
    auto at = [&] { return what + (" at " + Hex(where.ib)); };
    PST_REQUIRE(n->level < kMaxLevels && (expectLevel < 0 || n->level == expectLevel), at() + " has a wrong level");
    size_t expect = n->level == 0 ? leafEntrySize_ : f.BtEntrySize();
    PST_REQUIRE(size == expect, at() + " has entries of a wrong size");
    PST_REQUIRE(count <= max && max * size <= t && count * size <= t, at() + " has a wrong entry count");
    n->keys.reserve(count);
    if (n->level == 0) n->entries.assign(page, page + count * size);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &page[i * size];
        uint64_t key = GetId(e, f);
        PST_REQUIRE(n->keys.empty() || key > n->keys.back(), at() + " has keys out of order");
        n->keys.push_back(key);
        if (n->level > 0) {
            n->refs.push_back({GetId(e + f.IdSize(), f), GetId(e + 2 * f.IdSize(), f)});
            n->children.emplace_back();
        }
    }
    ++pages_;
    return n;
}

BTree::Node& BTree::Child(Node& n, size_t i) {
    if (!n.children[i]) {
        n.children[i] = Load(n.refs[i], n.level - 1);
        PST_REQUIRE(n.children[i]->keys.empty() || n.children[i]->keys.front() >= n.keys[i],
                    "an index page holds keys below its parent's key");
    }
    return *n.children[i];
}

namespace {
size_t ChildIndex(const std::vector<uint64_t>& keys, uint64_t key) {
    auto it = std::upper_bound(keys.begin(), keys.end(), key);
    return it == keys.begin() ? 0 : size_t(it - keys.begin()) - 1;
}
}  // namespace

// Past the cap, the pages without changes are dropped: a changed page has changed ancestors, so
// the dropped subtrees hold no change.
void BTree::TrimIfFull() {
    if (pages_ > kMaxCachedPages) pages_ = DropUnchanged(*root_);
}

size_t BTree::DropUnchanged(Node& n) {
    size_t kept = 1;
    for (auto& child : n.children) {
        if (!child) continue;
        if (child->dirty) kept += DropUnchanged(*child);
        else child.reset();
    }
    return kept;
}

const uint8_t* BTree::Find(uint64_t key) {
    TrimIfFull();
    Node* n = root_.get();
    while (n->level > 0) {
        if (n->keys.empty()) return nullptr;
        n = &Child(*n, ChildIndex(n->keys, key));
    }
    auto it = std::lower_bound(n->keys.begin(), n->keys.end(), key);
    if (it == n->keys.end() || *it != key) return nullptr;
    return &n->entries[size_t(it - n->keys.begin()) * leafEntrySize_];
}

std::optional<uint64_t> BTree::LastKey() {
    TrimIfFull();
    Node* n = root_.get();
    while (n->level > 0) {
        if (n->keys.empty()) return std::nullopt;
        n = &Child(*n, n->keys.size() - 1);
    }
    if (n->keys.empty()) return std::nullopt;
    return n->keys.back();
}

// Ids are handed out in rising order, so most inserts append: the page that overflows by an
// append stays full and the new page starts with the one new entry.
std::optional<BTree::Split> BTree::SplitIfFull(Node& n, bool appended) {
    if (n.keys.size() <= MaxEntries(n)) return std::nullopt;
    size_t half = appended ? n.keys.size() - 1 : n.keys.size() / 2;
    auto right = std::make_unique<Node>();
    right->level = n.level;
    right->dirty = true;
    right->keys.assign(n.keys.begin() + long(half), n.keys.end());
    n.keys.resize(half);
    if (n.level == 0) {
        right->entries.assign(n.entries.begin() + long(half * leafEntrySize_), n.entries.end());
        n.entries.resize(half * leafEntrySize_);
    } else {
        right->refs.assign(n.refs.begin() + long(half), n.refs.end());
        right->children.assign(std::make_move_iterator(n.children.begin() + long(half)),
                               std::make_move_iterator(n.children.end()));
        n.refs.resize(half);
        n.children.resize(half);
    }
    uint64_t key = right->keys.front();
    ++pages_;
    return Split{key, std::move(right)};
}

std::optional<BTree::Split> BTree::InsertInto(Node& n, uint64_t key, const uint8_t* entry) {
    n.dirty = true;
    if (n.level == 0) {
        auto it = std::lower_bound(n.keys.begin(), n.keys.end(), key);
        size_t pos = size_t(it - n.keys.begin());
        if (it != n.keys.end() && *it == key) {
            std::copy(entry, entry + leafEntrySize_, n.entries.begin() + long(pos * leafEntrySize_));
            return std::nullopt;
        }
        n.keys.insert(it, key);
        n.entries.insert(n.entries.begin() + long(pos * leafEntrySize_), entry, entry + leafEntrySize_);
        return SplitIfFull(n, pos + 1 == n.keys.size());
    }
    size_t i = ChildIndex(n.keys, key);
    auto split = InsertInto(Child(n, i), key, entry);
    if (key < n.keys[i]) n.keys[i] = key;
    if (split) {
        n.keys.insert(n.keys.begin() + long(i + 1), split->key);
        n.refs.insert(n.refs.begin() + long(i + 1), Bref{});
        n.children.insert(n.children.begin() + long(i + 1), std::move(split->right));
    }
    return SplitIfFull(n, split && i + 2 == n.keys.size());
}

void BTree::Put(uint64_t key, const uint8_t* entry) {
    TrimIfFull();
    if (root_->level > 0 && root_->keys.empty()) root_->level = 0;
    auto split = InsertInto(*root_, key, entry);
    if (!split) return;
    auto top = std::make_unique<Node>();
    top->level = root_->level + 1;
    top->dirty = true;
    top->keys = {root_->keys.front(), split->key};
    top->refs = {root_->where, Bref{}};
    top->children.push_back(std::move(root_));
    top->children.push_back(std::move(split->right));
    root_ = std::move(top);
    ++pages_;
}

void BTree::ForgetNode(Node& n) {
    if (n.where.ib) allocator_.Free(n.where.ib, kPageSize);
}

bool BTree::EraseFrom(Node& n, uint64_t key) {
    if (n.level == 0) {
        auto it = std::lower_bound(n.keys.begin(), n.keys.end(), key);
        if (it == n.keys.end() || *it != key) return false;
        size_t pos = size_t(it - n.keys.begin());
        n.keys.erase(it);
        n.entries.erase(n.entries.begin() + long(pos * leafEntrySize_), n.entries.begin() + long((pos + 1) * leafEntrySize_));
        n.dirty = true;
        return true;
    }
    if (n.keys.empty()) return false;
    size_t i = ChildIndex(n.keys, key);
    Node& child = Child(n, i);
    if (!EraseFrom(child, key)) return false;
    n.dirty = true;
    if (child.keys.empty()) {
        ForgetNode(child);
        n.keys.erase(n.keys.begin() + long(i));
        n.refs.erase(n.refs.begin() + long(i));
        n.children.erase(n.children.begin() + long(i));
    } else {
        n.keys[i] = child.keys.front();
    }
    return true;
}

bool BTree::Erase(uint64_t key) {
    TrimIfFull();
    if (!EraseFrom(*root_, key)) return false;
    while (root_->level > 0 && root_->keys.size() == 1) {
        Child(*root_, 0);
        ForgetNode(*root_);
        auto child = std::move(root_->children[0]);
        root_ = std::move(child);
        root_->dirty = true;
    }
    if (root_->level > 0 && root_->keys.empty()) {
        ForgetNode(*root_);
        Node fresh;
        *root_ = std::move(fresh);
        root_->dirty = true;
    }
    return true;
}

Bref BTree::WriteNode(Node& n) {
    if (!n.dirty) return n.where;
    const Form& f = header_.form;
    for (size_t i = 0; i < n.children.size(); ++i)
        if (n.children[i]) n.refs[i] = WriteNode(*n.children[i]);
    ForgetNode(n);
    uint64_t ib = allocator_.AllocatePage();
    Bid bid = header_.nextPageBid++;
    Bytes data(f.PageDataSize(), 0);
    size_t size = n.level == 0 ? leafEntrySize_ : f.BtEntrySize();
    if (n.level == 0) std::copy(n.entries.begin(), n.entries.end(), data.begin());
    for (size_t i = 0; i < n.keys.size() && n.level > 0; ++i) {
        uint8_t* e = &data[i * size];
        {
            PutId(e, n.keys[i], f);
            PutId(e + f.IdSize(), n.refs[i].bid, f);
            PutId(e + 2 * f.IdSize(), n.refs[i].ib, f);
        }
    }
    size_t t = f.BtEntriesSize();
    data[t] = uint8_t(n.keys.size());
    data[t + 1] = uint8_t(MaxEntries(n));
    data[t + 2] = uint8_t(size);
    data[t + 3] = uint8_t(n.level);
    file_.Write(ib, MakePage(f, ptype_, data, ib, bid));
    n.where = {bid, ib};
    n.dirty = false;
    return n.where;
}

Bref BTree::Write() {
    written_ = WriteNode(*root_);
    return written_;
}

void BTree::Confirm() {
    committed_ = written_;
    TrimIfFull();
}

void BTree::Abort() {
    if (!Dirty() && written_ == committed_) return;
    if (committed_.ib == 0) CreateEmpty();
    else Open(committed_);
}

bool BTree::Dirty() const { return root_ && root_->dirty; }

void BTree::VisitNode(Node& n, const std::function<void(const uint8_t*)>& entry, const std::function<void(const Bref&, int)>& page) {
    if (page) page(n.where, n.level);
    if (n.level == 0) {
        if (entry)
            for (size_t at = 0; at < n.entries.size(); at += leafEntrySize_) entry(&n.entries[at]);
        return;
    }
    for (size_t i = 0; i < n.keys.size(); ++i) {
        if (n.children[i]) {
            VisitNode(*n.children[i], entry, page);
        } else {
            auto child = Load(n.refs[i], n.level - 1);
            --pages_;
            PST_REQUIRE(child->keys.empty() || child->keys.front() >= n.keys[i], "an index page holds keys below its parent's key");
            VisitNode(*child, entry, page);
        }
    }
}

void BTree::Visit(const std::function<void(const uint8_t*)>& entry, const std::function<void(const Bref&, int)>& page) {
    VisitNode(*root_, entry, page);
}

}  // namespace mapi::pst
