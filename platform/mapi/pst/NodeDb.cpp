#include "NodeDb.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Checksums.h"
#include "Codec.h"
#include "Pages.h"

namespace mapi::pst {

namespace {
constexpr size_t kBlockCacheSize = 1024;
constexpr size_t kHeldLimit = size_t(8) << 20;  // held writes of a store that is not durable
constexpr size_t kMaxEntrySize = 32;  // the largest leaf entry of either tree
constexpr uint8_t kBlockTypeData = 0x01, kBlockTypeSubnodes = 0x02;
}  // namespace

// ---- DataTree -----------------------------------------------------------------------------

DataTree DataTree::Read(NodeDb& db, Bid root, size_t groupSize) {
    DataTree t;
    const Form& f = db.form();
    t.perGroup_ = groupSize ? std::min(groupSize, f.XEntriesMax()) : f.XEntriesMax();
    t.root_ = root;
    if (root == 0) return t;
    if (!IsInternalBid(root)) {
        auto entry = db.FindBlock(root);
        PST_REQUIRE(entry.has_value(), "data block " + Hex(root) + " is missing from the block index");
        t.leaves_.push_back(root);
        t.singleSize_ = entry->size;
        return t;
    }
    auto readInner = [&](Bid bid, int level, std::vector<Bid>& ids, uint64_t& total) {
        Bytes b = db.ReadBlock(bid);
        PST_REQUIRE(b.size() >= 8 && b[0] == kBlockTypeData && b[1] == level, "data tree block " + Hex(bid) + " is malformed");
        size_t count = ReadLE16(&b[2]);
        total = ReadLE32(&b[4]);
        PST_REQUIRE(8 + count * f.IdSize() <= b.size() && count > 0, "data tree block " + Hex(bid) + " has a wrong entry count");
        for (size_t i = 0; i < count; ++i) ids.push_back(GetId(&b[8 + i * f.IdSize()], f));
    };
    std::vector<Bid> ids;
    uint64_t total = 0;
    Bytes first = db.ReadBlock(root);
    PST_REQUIRE(first.size() >= 2 && first[0] == kBlockTypeData && (first[1] == 1 || first[1] == 2),
            "data tree block " + Hex(root) + " is malformed");
    if (first[1] == 1) {
        readInner(root, 1, ids, total);
        t.groups_.push_back({root, total, 0, ids.size(), false});
        t.leaves_ = std::move(ids);
        return t;
    }
    t.top_ = root;
    std::vector<Bid> xblocks;
    readInner(root, 2, xblocks, total);
    uint64_t sum = 0;
    for (Bid x : xblocks) {
        PST_REQUIRE(IsInternalBid(x), "data tree block " + Hex(root) + " lists a data block where an inner block belongs");
        std::vector<Bid> leaves;
        uint64_t size = 0;
        readInner(x, 1, leaves, size);
        t.groups_.push_back({x, size, t.leaves_.size(), leaves.size(), false});
        t.leaves_.insert(t.leaves_.end(), leaves.begin(), leaves.end());
        sum += size;
    }
    PST_REQUIRE(sum == total, "data tree " + Hex(root) + " has sizes that do not add up");
    return t;
}

uint64_t DataTree::TotalSize() const {
    if (groups_.empty()) return leaves_.empty() ? 0 : singleSize_;
    uint64_t sum = 0;
    for (auto& g : groups_) sum += g.size;
    return sum;
}

size_t DataTree::GroupOf(size_t leaf) const {
    for (size_t g = 0; g < groups_.size(); ++g)
        if (leaf >= groups_[g].first && leaf < groups_[g].first + groups_[g].count) return g;
    return groups_.size() - 1;
}

void DataTree::Replace(size_t i, Bid bid, uint64_t oldSize, uint64_t newSize) {
    leaves_[i] = bid;
    if (groups_.empty()) {
        root_ = bid;
        singleSize_ = newSize;
        return;
    }
    Group& g = groups_[GroupOf(i)];
    g.size = g.size - oldSize + newSize;
    g.dirty = topDirty_ = true;
}

void DataTree::Append(Bid bid, uint64_t size) {
    leaves_.push_back(bid);
    if (leaves_.size() == 1) {
        root_ = bid;
        singleSize_ = size;
        return;
    }
    if (groups_.empty()) {
        groups_.push_back({0, singleSize_ + size, 0, 2, true});
    } else if (groups_.back().count >= perGroup_) {
        groups_.push_back({0, size, leaves_.size() - 1, 1, true});
    } else {
        groups_.back().count++;
        groups_.back().size += size;
        groups_.back().dirty = true;
    }
    topDirty_ = true;
}

void DataTree::RemoveLast(uint64_t size) {
    leaves_.pop_back();
    if (groups_.empty()) {
        root_ = 0;
        return;
    }
    Group& g = groups_.back();
    g.count--;
    g.size -= size;
    g.dirty = topDirty_ = true;
}

Bid DataTree::Write(NodeDb& db) {
    const Form& f = db.form();
    auto dropInner = [&]() {
        for (auto& g : groups_)
            if (g.bid) db.FreeBlock(g.bid);
        if (top_) db.FreeBlock(top_);
        top_ = 0;
    };
    while (!groups_.empty() && groups_.back().count == 0) {
        if (groups_.back().bid) db.FreeBlock(groups_.back().bid);
        groups_.pop_back();
        topDirty_ = true;
    }
    if (leaves_.size() <= 1) {
        uint64_t size = TotalSize();
        if (!groups_.empty()) size = groups_.front().size;
        dropInner();
        groups_.clear();
        singleSize_ = size;
        root_ = leaves_.empty() ? 0 : leaves_[0];
        return root_;
    }
    auto inner = [&](int level, const std::vector<Bid>& ids, uint64_t total) {
        Bytes b(8 + ids.size() * f.IdSize(), 0);
        b[0] = kBlockTypeData;
        b[1] = uint8_t(level);
        PutLE16(&b[2], uint16_t(ids.size()));
        PutLE32(&b[4], uint32_t(total));
        for (size_t i = 0; i < ids.size(); ++i) PutId(&b[8 + i * f.IdSize()], ids[i], f);
        return db.WriteBlock(b, true);
    };
    for (auto& g : groups_) {
        if (!g.dirty) continue;
        if (g.bid) db.FreeBlock(g.bid);
        g.bid = inner(1, std::vector<Bid>(leaves_.begin() + long(g.first), leaves_.begin() + long(g.first + g.count)), g.size);
        g.dirty = false;
    }
    if (groups_.size() == 1) {
        if (top_) db.FreeBlock(top_);
        top_ = 0;
        root_ = groups_[0].bid;
    } else if (topDirty_ || !top_) {
        PST_REQUIRE(groups_.size() <= f.XEntriesMax(), "a data stream is too large for the format");
        if (top_) db.FreeBlock(top_);
        std::vector<Bid> ids;
        for (auto& g : groups_) ids.push_back(g.bid);
        top_ = inner(2, ids, TotalSize());
        root_ = top_;
    }
    topDirty_ = false;
    return root_;
}

void DataTree::FreeAll(NodeDb& db, Bid root) {
    if (root == 0) return;
    if (!IsInternalBid(root)) {
        db.FreeBlock(root);
        return;
    }
    DataTree t = Read(db, root);
    for (Bid leaf : t.leaves_) db.FreeBlock(leaf);
    for (auto& g : t.groups_) db.FreeBlock(g.bid);
    if (t.top_) db.FreeBlock(t.top_);
}

// ---- NodeDb -------------------------------------------------------------------------------

NodeDb::NodeDb(std::unique_ptr<PstFile> file, Header header, uint64_t sizeLimit)
    : file_(std::move(file)), header_(std::move(header)) {
    allocator_ = std::make_unique<Allocator>(*file_, header_, sizeLimit);
    nbt_ = std::make_unique<BTree>(*file_, *allocator_, header_, kPageNBT, header_.form.NbtEntrySize());
    bbt_ = std::make_unique<BTree>(*file_, *allocator_, header_, kPageBBT, header_.form.BbtEntrySize());
}

NodeDb::~NodeDb() = default;

std::unique_ptr<NodeDb> NodeDb::Create(const std::string& path, bool unicode, uint64_t sizeLimit) {
    auto file = std::make_unique<PstFile>(path, PstFile::Mode::CreateNew);
    std::unique_ptr<NodeDb> db(new NodeDb(std::move(file), Header::New(unicode), sizeLimit));
    db->allocator_->InitNew();
    db->nbt_->CreateEmpty();
    db->bbt_->CreateEmpty();
    return db;
}

std::unique_ptr<NodeDb> NodeDb::Open(const std::string& path, uint64_t sizeLimit, bool writable) {
    auto file = std::make_unique<PstFile>(path, writable ? PstFile::Mode::OpenWrite : PstFile::Mode::OpenRead);
    uint64_t size = file->Size();
    PST_REQUIRE(size >= 512, "the file is too short to hold a PST header");
    Header header = Header::Decode(file->Read(0, size_t(std::min<uint64_t>(size, 564))));
    std::unique_ptr<NodeDb> db(new NodeDb(std::move(file), std::move(header), sizeLimit));
    PST_REQUIRE(db->header_.fileEof <= size, "the file is shorter than its header says (truncated)");
    db->nbt_->Open(db->header_.nbt);
    db->bbt_->Open(db->header_.bbt);
    if (db->file_->Writable()) {
        if (db->header_.amapValid == kAMapInvalid) db->RebuildMaps();
        else db->allocator_->LoadFromMaps();
        db->RaiseCountersAboveIdsInUse();
    }
    return db;
}

// The header's counters are not trusted: a new id must never be one in use.
void NodeDb::RaiseCountersAboveIdsInUse() {
    if (auto last = bbt_->LastKey()) header_.nextBlockBid = std::max(header_.nextBlockBid, (*last & ~Bid(3)) + 4);
    nbt_->Visit([this](const uint8_t* raw) {
        Nid nid = Nid(ReadLE32(raw));
        if (IsCountedNidType(NidType(nid))) {
            uint32_t& next = header_.nextNidIndex[NidType(nid)];
            next = std::max(next, NidIndex(nid) + 1);
        }
    });
}

void NodeDb::RebuildMaps() {
    allocator_->Rebuild([this](const std::function<void(uint64_t, uint64_t)>& mark) {
        auto page = [&](const Bref& where, int) { mark(where.ib, kPageSize); };
        nbt_->Visit({}, page);
        bbt_->Visit([&](const uint8_t* raw) {
            BlockEntry e = DecodeBlockEntry(form(), raw);
            mark(e.ib, BlockDiskSize(form(), e.size));
        }, page);
    });
}

NodeEntry NodeDb::DecodeNodeEntry(const Form& f, const uint8_t* raw) {
    size_t id = f.IdSize();
    return {Nid(ReadLE32(&raw[0])), GetId(&raw[id], f), GetId(&raw[2 * id], f), Nid(ReadLE32(&raw[3 * id]))};
}

BlockEntry NodeDb::DecodeBlockEntry(const Form& f, const uint8_t* raw) {
    size_t id = f.IdSize();
    return {GetId(&raw[0], f), GetId(&raw[id], f), ReadLE16(&raw[2 * id]), ReadLE16(&raw[2 * id + 2])};
}

std::optional<NodeEntry> NodeDb::FindNode(Nid nid) {
    const uint8_t* raw = nbt_->Find(nid);
    if (!raw) return std::nullopt;
    return DecodeNodeEntry(form(), raw);
}

void NodeDb::PutNode(const NodeEntry& e) {
    const Form& f = form();
    size_t id = f.IdSize();
    uint8_t raw[kMaxEntrySize] = {};
    PutLE32(&raw[0], e.nid);
    PutId(&raw[id], e.data, f);
    PutId(&raw[2 * id], e.sub, f);
    PutLE32(&raw[3 * id], e.parent);
    nbt_->Put(e.nid, raw);
}

void NodeDb::EraseNode(Nid nid) { nbt_->Erase(nid); }

Nid NodeDb::NewNid(uint8_t type) {
    uint32_t index = header_.nextNidIndex[type]++;
    return MakeNid(type, index);
}

std::optional<BlockEntry> NodeDb::FindBlock(Bid bid) {
    const uint8_t* raw = bbt_->Find(bid & ~Bid(1));
    if (!raw) return std::nullopt;
    return DecodeBlockEntry(form(), raw);
}

Bytes NodeDb::ReadBlock(Bid bid) {
    bid &= ~Bid(1);
    auto cached = cache_.find(bid);
    if (cached != cache_.end()) return cached->second;
    auto entry = FindBlock(bid);
    PST_REQUIRE(entry.has_value(), "block " + Hex(bid) + " is missing from the block index");
    const Form& f = form();
    uint64_t disk = BlockDiskSize(f, entry->size);
    PST_REQUIRE(entry->size <= f.MaxBlockData() && entry->ib >= kFirstAMap && entry->ib + disk <= header_.fileEof,
            "block " + Hex(bid) + " has an invalid place or size");
    Bytes data = CheckBlock(f, file_->Read(entry->ib, size_t(disk)), entry->size, entry->ib, bid);
    if (!IsInternalBid(bid) && header_.crypt == kCryptPermute) PermuteDecode(data.data(), data.size());
    if (cache_.size() >= kBlockCacheSize) {
        cache_.erase(cacheOrder_.front());
        cacheOrder_.pop_front();
    }
    cache_.emplace(bid, data);
    cacheOrder_.push_back(bid);
    return data;
}

Bid NodeDb::WriteBlock(const Bytes& data, bool internal) {
    const Form& f = form();
    PST_REQUIRE(data.size() <= f.MaxBlockData(), "internal error: a block is larger than the format allows");
    Bid bid = header_.nextBlockBid | (internal ? 2 : 0);
    header_.nextBlockBid += 4;
    uint64_t disk = BlockDiskSize(f, data.size());
    uint64_t ib = allocator_->AllocateBlock(disk);
    file_->Write(ib, MakeBlock(f, data, ib, bid, !internal && header_.crypt == kCryptPermute));
    size_t id = f.IdSize();
    uint8_t raw[kMaxEntrySize] = {};
    PutId(&raw[0], bid, f);
    PutId(&raw[id], ib, f);
    PutLE16(&raw[2 * id], uint16_t(data.size()));
    PutLE16(&raw[2 * id + 2], 1);
    bbt_->Put(bid, raw);
    return bid;
}

void NodeDb::FreeBlock(Bid bid) {
    bid &= ~Bid(1);
    const uint8_t* found = bbt_->Find(bid);
    if (!found) return;
    BlockEntry e = DecodeBlockEntry(form(), found);
    if (e.refs > 1) {
        uint8_t raw[kMaxEntrySize] = {};
        std::copy(found, found + form().BbtEntrySize(), raw);
        PutLE16(&raw[2 * form().IdSize() + 2], uint16_t(e.refs - 1));
        bbt_->Put(bid, raw);
        return;
    }
    bbt_->Erase(bid);
    allocator_->Free(e.ib, BlockDiskSize(form(), e.size));
    cache_.erase(bid);
}

Bytes NodeDb::ReadStream(Bid root, size_t limit) {
    DataTree t = DataTree::Read(*this, root);
    PST_REQUIRE(t.TotalSize() <= limit, "a data stream is larger than allowed");
    Bytes out;
    out.reserve(size_t(t.TotalSize()));
    for (size_t i = 0; i < t.LeafCount(); ++i) {
        PST_REQUIRE(!IsInternalBid(t.Leaf(i)), "a data tree lists an inner block as data");
        Bytes b = ReadBlock(t.Leaf(i));
        out.insert(out.end(), b.begin(), b.end());
        PST_REQUIRE(out.size() <= t.TotalSize(), "a data tree holds more data than it declares");
    }
    PST_REQUIRE(out.size() == t.TotalSize(), "a data tree holds less data than it declares");
    return out;
}

Bid NodeDb::WriteStream(const Bytes& data) {
    DataTree t = DataTree::Read(*this, 0);
    size_t max = form().MaxBlockData();
    for (size_t pos = 0; pos < data.size(); pos += max) {
        size_t n = std::min(max, data.size() - pos);
        t.Append(WriteBlock(Bytes(data.begin() + long(pos), data.begin() + long(pos + n)), false), n);
    }
    return t.Write(*this);
}

SubnodeMap NodeDb::ReadSubnodes(Bid root) {
    SubnodeMap out;
    if (root == 0) return out;
    const Form& f = form();
    size_t id = f.IdSize(), head = f.SlHeaderSize();
    auto readLevel = [&](Bid bid, auto& self, int depth) -> void {
        Bytes b = ReadBlock(bid);
        PST_REQUIRE(b.size() >= head && b[0] == kBlockTypeSubnodes && b[1] <= 1 && depth < 2, "sub-node block " + Hex(bid) + " is malformed");
        size_t count = ReadLE16(&b[2]);
        size_t size = b[1] == 0 ? 3 * id : 2 * id;
        PST_REQUIRE(head + count * size <= b.size(), "sub-node block " + Hex(bid) + " has a wrong entry count");
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = &b[head + i * size];
            if (b[1] == 0) out[Nid(ReadLE32(e))] = {GetId(e + id, f), GetId(e + 2 * id, f)};
            else self(GetId(e + id, f), self, depth + 1);
        }
    };
    readLevel(root, readLevel, 0);
    return out;
}

Bid NodeDb::WriteSubnodes(const SubnodeMap& nodes) {
    if (nodes.empty()) return 0;
    const Form& f = form();
    size_t id = f.IdSize(), head = f.SlHeaderSize();
    std::vector<std::pair<Nid, Bid>> leaves;
    auto it = nodes.begin();
    while (it != nodes.end()) {
        std::vector<std::pair<Nid, SubnodeRef>> chunk;
        while (it != nodes.end() && chunk.size() < f.SlEntriesMax()) chunk.push_back(*it++);
        Bytes b(head + chunk.size() * 3 * id, 0);
        b[0] = kBlockTypeSubnodes;
        b[1] = 0;
        PutLE16(&b[2], uint16_t(chunk.size()));
        for (size_t i = 0; i < chunk.size(); ++i) {
            uint8_t* e = &b[head + i * 3 * id];
            PutId(e, chunk[i].first, f);
            PutId(e + id, chunk[i].second.data, f);
            PutId(e + 2 * id, chunk[i].second.sub, f);
        }
        leaves.push_back({chunk.front().first, WriteBlock(b, true)});
    }
    if (leaves.size() == 1) return leaves[0].second;
    PST_REQUIRE(leaves.size() <= f.SiEntriesMax(), "a node has more sub-nodes than the format allows");
    Bytes b(head + leaves.size() * 2 * id, 0);
    b[0] = kBlockTypeSubnodes;
    b[1] = 1;
    PutLE16(&b[2], uint16_t(leaves.size()));
    for (size_t i = 0; i < leaves.size(); ++i) {
        PutId(&b[head + i * 2 * id], leaves[i].first, f);
        PutId(&b[head + i * 2 * id + id], leaves[i].second, f);
    }
    return WriteBlock(b, true);
}

void NodeDb::FreeSubnodes(Bid root) {
    if (root == 0) return;
    const Form& f = form();
    Bytes b = ReadBlock(root);
    size_t id = f.IdSize(), head = f.SlHeaderSize();
    PST_REQUIRE(b.size() >= head && b[0] == kBlockTypeSubnodes, "sub-node block " + Hex(root) + " is malformed");
    size_t count = ReadLE16(&b[2]);
    if (b[1] == 0) {
        PST_REQUIRE(head + count * 3 * id <= b.size(), "sub-node block " + Hex(root) + " has a wrong entry count");
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = &b[head + i * 3 * id];
            FreeNodeData(GetId(e + id, f), GetId(e + 2 * id, f));
        }
    } else {
        PST_REQUIRE(b[1] == 1 && head + count * 2 * id <= b.size(), "sub-node block " + Hex(root) + " is malformed");
        for (size_t i = 0; i < count; ++i) {
            Bid child = GetId(&b[head + i * 2 * id + id], f);
            PST_REQUIRE(child != root, "sub-node block " + Hex(root) + " refers to itself");
            FreeSubnodes(child);
        }
    }
    FreeBlock(root);
}

void NodeDb::FreeSubnodeIndex(Bid root) {
    if (root == 0) return;
    Bytes b = ReadBlock(root);
    const Form& f = form();
    size_t id = f.IdSize(), head = f.SlHeaderSize();
    PST_REQUIRE(b.size() >= head && b[0] == kBlockTypeSubnodes, "sub-node block " + Hex(root) + " is malformed");
    if (b[1] == 1) {
        size_t count = ReadLE16(&b[2]);
        PST_REQUIRE(head + count * 2 * id <= b.size(), "sub-node block " + Hex(root) + " has a wrong entry count");
        for (size_t i = 0; i < count; ++i) {
            Bid child = GetId(&b[head + i * 2 * id + id], f);
            if (child != root) FreeSubnodeIndex(child);
        }
    }
    FreeBlock(root);
}

void NodeDb::FreeNodeData(Bid data, Bid sub) {
    DataTree::FreeAll(*this, data);
    FreeSubnodes(sub);
}

void NodeDb::WriteHeader() {
    ++header_.unique;
    file_->WriteNow(0, header_.Encode());
}

void NodeDb::SetDurable(bool durable) { file_->SetDurable(durable); }

void NodeDb::Commit(bool writeOut) {
    writeOut = writeOut || file_->Durable() || file_->UnwrittenMemory() > kHeldLimit;
    // New pages and blocks reach the disk before the header that points at them.
    Bref oldNbt = header_.nbt, oldBbt = header_.bbt;
    bool headerWritten = false;
    try {
        header_.bbt = bbt_->Write();
        header_.nbt = nbt_->Write();
        if (writeOut) {
            file_->Sync();
            header_.amapValid = kAMapInvalid;
            headerWritten = true;  // from here on the disk may hold either header
            WriteHeader();
            file_->Sync();
        }
    } catch (...) {
        header_.nbt = oldNbt;
        header_.bbt = oldBbt;
        if (headerWritten) allocator_->KeepUntilNextCommit();
        throw;
    }
    nbt_->Confirm();
    bbt_->Confirm();
    allocator_->Commit(writeOut);
}

void NodeDb::Abort() {
    nbt_->Abort();
    bbt_->Abort();
    allocator_->Abort();
    cache_.clear();
    cacheOrder_.clear();
}

void NodeDb::Close() {
    if (closed_) return;
    closed_ = true;
    if (file_->Writable()) {
        if (!file_->Durable()) Commit(true);
        allocator_->Flush();
        file_->Sync();
        header_.amapValid = kAMapValid2;
        WriteHeader();
        file_->Sync();
    }
    file_->Close();
}

}  // namespace mapi::pst
