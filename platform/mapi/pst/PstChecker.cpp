// The strict structural check of a PST file: header and page CRCs, both B-trees, every block's
// trailer, the allocation maps against the space in use, block reference counts, the heaps,
// property and table contexts of every node, and that every folder and message is reachable.
// It keeps a few bytes per node and block and one bit per 64 bytes of the file, so its memory
// stays small beside the file.
#include <algorithm>
#include <map>
#include <set>

#include "Allocator.h"
#include "Codec.h"
#include "MessageNodes.h"
#include "NodeDb.h"
#include "Pages.h"
#include "PropertyContext.h"
#include "PstStore.h"
#include "TableContext.h"

namespace mapi {

namespace pst {
namespace {

class Checker {
public:
    explicit Checker(NodeDb& db) : db_(db), f_(db.form()) {}

    std::vector<std::string> Run() {
        MarkMapPages();
        Guard([] { return "the node index"; }, [&] { CollectNodes(); });
        Guard([] { return "the block index"; }, [&] { CollectBlocks(); });
        CheckCounters();
        CheckMaps();
        for (const NodeEntry& e : nodes_) Guard([&] { return "node " + Hex(e.nid); }, [&] { CountNodeRefs(e.data, e.sub, 0); });
        CheckRefCounts();
        for (const NodeEntry& e : nodes_) Guard([&] { return "node " + Hex(e.nid); }, [&] { CheckNodeContent(e); });
        Guard([] { return "the folder tree"; }, [&] { CheckReachable(); });
        return problems_;
    }

private:
    // Runs `fn`; a failure becomes a problem of what `what()` names.
    template <class W, class F>
    void Guard(W&& what, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            Problem(std::string(what()) + ": " + e.what());
        }
    }
    void Problem(const std::string& text) {
        if (problems_.size() < 200) problems_.push_back(text);
    }

    // The trees are visited in key order, so both lists come out sorted.
    void CollectNodes() {
        db_.nbt().Visit([&](const uint8_t* raw) { nodes_.push_back(NodeDb::DecodeNodeEntry(f_, raw)); },
                        [&](const Bref& where, int) { Mark(where.ib, kPageSize, [&] { return "node index page " + Hex(where.bid); }); });
    }

    void CollectBlocks() {
        db_.bbt().Visit([&](const uint8_t* raw) {
            BlockEntry e = NodeDb::DecodeBlockEntry(f_, raw);
            blocks_.push_back({e.bid, e.refs, 0});
            Mark(e.ib, BlockDiskSize(f_, e.size), [&] { return "block " + Hex(e.bid); });
            Guard([&] { return "block " + Hex(e.bid); }, [&] { db_.ReadBlock(e.bid); });
        }, [&](const Bref& where, int) { Mark(where.ib, kPageSize, [&] { return "block index page " + Hex(where.bid); }); });
    }

    // A counter at or below an id in use makes the next save overwrite an item.
    void CheckCounters() {
        const Header& h = db_.header();
        std::map<uint8_t, Nid> highest;
        for (const NodeEntry& e : nodes_)
            if (IsCountedNidType(NidType(e.nid))) highest[NidType(e.nid)] = std::max(highest[NidType(e.nid)], e.nid);
        for (auto [type, nid] : highest)
            if (NidIndex(nid) >= h.nextNidIndex[type])
                Problem("the header's next node id of type " + Hex(type) + " (index " + Hex(h.nextNidIndex[type]) +
                        ") is at or below " + Hex(nid) + ", which is in use");
        if (!blocks_.empty() && (blocks_.back().bid & ~Bid(3)) >= h.nextBlockBid)
            Problem("the header's next block id " + Hex(h.nextBlockBid) + " is at or below " + Hex(blocks_.back().bid) +
                    ", which is in use");
    }

    void MarkMapPages() {
        uint64_t eof = db_.header().fileEof;
        used_.assign(size_t((eof > kFirstAMap ? eof - kFirstAMap : 0) / kSlot / 64 + 1), 0);
        uint64_t maps = (eof - kFirstAMap + kAMapSpan - 1) / kAMapSpan;
        for (uint64_t i = 0; i < maps; ++i)
            for (auto [ib, type] : Allocator::FixedPages(i)) Mark(ib, kPageSize, [ib = ib] { return "map page at " + Hex(ib); });
    }

    // Marks the 64-byte slots of a range as used; a slot used twice is an overlap.
    template <class W>
    void Mark(uint64_t ib, uint64_t size, W&& what) {
        if (ib < kFirstAMap || ib + size > db_.header().fileEof) {
            Problem(what() + " lies outside the file's mapped area");
            return;
        }
        bool overlap = false;
        for (uint64_t s = (ib - kFirstAMap) / kSlot, end = (ib + size - kFirstAMap + kSlot - 1) / kSlot; s < end; ++s) {
            uint64_t bit = uint64_t(1) << (s % 64);
            overlap = overlap || (used_[s / 64] & bit);
            used_[s / 64] |= bit;
        }
        if (overlap) Problem(what() + " overlaps other data or map pages");
    }

    bool Used(uint64_t ib) const {
        uint64_t s = (ib - kFirstAMap) / kSlot;
        return (used_[s / 64] >> (s % 64)) & 1;
    }

    void CheckMaps() {
        Header& h = db_.header();
        if (h.amapValid == kAMapInvalid) {
            Problem("the allocation maps are marked invalid (the file was not closed)");
            return;
        }
        uint64_t maps = (h.fileEof - kFirstAMap + kAMapSpan - 1) / kAMapSpan;
        if (h.lastAMap != Allocator::AMapOffset(maps - 1)) Problem("the header's last allocation map offset is wrong");
        if ((h.fileEof - kFirstAMap) % kAMapSpan != 0) Problem("the file end is not at an allocation map boundary");
        uint64_t freeSlots = 0;
        for (uint64_t m = 0; m < maps; ++m) {
            uint64_t base = Allocator::AMapOffset(m);
            Bytes page;
            try {
                page = db_.file().Read(base, kPageSize);
                CheckPage(f_, page, kPageAMap, base, base, "allocation map");
                for (auto [ib, type] : Allocator::FixedPages(m))
                    if (type != kPageAMap) CheckPage(f_, db_.file().Read(ib, kPageSize), type, ib, ib, "page map");
            } catch (const MapiError& e) {
                Problem(e.what());
                continue;
            }
            const uint8_t* bits = &page[f_.unicode ? 0 : 4];
            for (uint64_t s = 0; s < kSlotsPerAMap; ++s) {
                uint64_t ib = base + s * kSlot;
                bool inUse = ib < h.fileEof && Used(ib);
                bool marked = (bits[s / 8] >> (7 - s % 8)) & 1;
                if (!marked) ++freeSlots;
                if (inUse && !marked) Problem("space at " + Hex(ib) + " is in use but the allocation map marks it free");
                else if (!inUse && marked) Problem("space at " + Hex(ib) + " is marked used but nothing uses it");
            }
        }
        if (h.amapFree != freeSlots * kSlot) Problem("the header's free space count does not match the allocation maps");
        if (f_.unicode) {
            try {
                Bytes d = db_.file().Read(kDListOffset, kPageSize);
                CheckPage(f_, d, kPageDList, kDListOffset, PageBid(f_, d.data()), "density list");
            } catch (const MapiError& e) {
                Problem(e.what());
            }
        }
    }

    struct BlockRefs {
        Bid bid;
        uint16_t stored;    // the reference count of the block index
        uint32_t counted;   // references found
    };

    BlockRefs* FindBlock(Bid bid) {
        bid &= ~Bid(1);
        auto it = std::lower_bound(blocks_.begin(), blocks_.end(), bid, [](const BlockRefs& b, Bid id) { return b.bid < id; });
        return it != blocks_.end() && it->bid == bid ? &*it : nullptr;
    }

    const NodeEntry* FindNode(Nid nid) const {
        auto it = std::lower_bound(nodes_.begin(), nodes_.end(), nid, [](const NodeEntry& n, Nid id) { return n.nid < id; });
        return it != nodes_.end() && it->nid == nid ? &*it : nullptr;
    }

    void Ref(Bid bid) {
        if (bid == 0) return;
        BlockRefs* b = FindBlock(bid);
        if (!b) {
            Problem("block " + Hex(bid & ~Bid(1)) + " is referenced but missing from the block index");
            return;
        }
        ++b->counted;
    }

    void CountNodeRefs(Bid data, Bid sub, int depth) {
        PST_REQUIRE(depth < 64, "sub-nodes are nested too deeply");
        CountDataRefs(data, 0);
        CountSubRefs(sub, depth, 0);
    }

    void CountDataRefs(Bid bid, int level) {
        Ref(bid);
        if (bid == 0 || !IsInternalBid(bid) || !FindBlock(bid)) return;
        Bytes b = db_.ReadBlock(bid);
        PST_REQUIRE(b.size() >= 8 && b[0] == 1 && b[1] >= 1 && b[1] <= 2 && level < 2, "data tree block " + Hex(bid) + " is malformed");
        size_t count = ReadLE16(&b[2]);
        PST_REQUIRE(8 + count * f_.IdSize() <= b.size(), "data tree block " + Hex(bid) + " has a wrong entry count");
        for (size_t i = 0; i < count; ++i) {
            Bid child = GetId(&b[8 + i * f_.IdSize()], f_);
            PST_REQUIRE(IsInternalBid(child) == (b[1] == 2), "data tree block " + Hex(bid) + " lists blocks of the wrong kind");
            CountDataRefs(child, level + 1);
        }
    }

    void CountSubRefs(Bid bid, int depth, int level) {
        if (bid == 0) return;
        Ref(bid);
        PST_REQUIRE(level < 2, "sub-node tree " + Hex(bid) + " is too deep");
        if (!FindBlock(bid)) return;
        Bytes b = db_.ReadBlock(bid);
        size_t id = f_.IdSize(), head = f_.SlHeaderSize();
        PST_REQUIRE(b.size() >= head && b[0] == 2, "sub-node block " + Hex(bid) + " is malformed");
        size_t count = ReadLE16(&b[2]);
        size_t size = b[1] == 0 ? 3 * id : 2 * id;
        PST_REQUIRE(head + count * size <= b.size(), "sub-node block " + Hex(bid) + " has a wrong entry count");
        uint64_t prev = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = &b[head + i * size];
            uint64_t nid = ReadLE32(e);
            PST_REQUIRE(i == 0 || nid > prev, "sub-node block " + Hex(bid) + " has ids out of order");
            prev = nid;
            if (b[1] == 0) CountNodeRefs(GetId(e + id, f_), GetId(e + 2 * id, f_), depth + 1);
            else CountSubRefs(GetId(e + id, f_), depth, level + 1);
        }
    }

    void CheckRefCounts() {
        for (const BlockRefs& b : blocks_) {
            if (b.counted == 0) Problem("block " + Hex(b.bid) + " is not used by any node");
            else if (b.stored != b.counted)
                Problem("block " + Hex(b.bid) + " has reference count " + std::to_string(b.stored) + " but " +
                        std::to_string(b.counted) + " references");
        }
    }

    void CheckTable(const NodeEntry& e) {
        TableContext t = TableContext::Open(db_, e.data, e.sub);
        std::vector<uint32_t> ids;
        t.ForEachRow([&](const TableRow& row) {
            PST_REQUIRE(t.RowNumber(row.id) == ids.size(), "table row " + Hex(row.id) + " is not where the row index says");
            ids.push_back(row.id);
        });
        PST_REQUIRE(t.IndexSize() == ids.size(), "the row index of table " + Hex(e.nid) + " has " + std::to_string(t.IndexSize()) +
                                                 " entries for " + std::to_string(ids.size()) + " rows");
        std::sort(ids.begin(), ids.end());
        auto twice = std::adjacent_find(ids.begin(), ids.end());
        PST_REQUIRE(twice == ids.end(), "table row id " + Hex(*twice) + " appears twice");
        tables_[e.nid] = std::move(ids);
    }

    void CheckNodeContent(const NodeEntry& e) {
        uint8_t type = NidType(e.nid);
        if (e.data == 0) {
            PST_REQUIRE(type == kNidTypeInternal, "node " + Hex(e.nid) + " has no data");
            return;
        }
        switch (type) {
        case kNidTypeNormalMessage:
        case kNidTypeAssocMessage:
            ReadMessageNode(db_, e.data, e.sub);
            break;
        case kNidTypeHierarchyTable:
        case kNidTypeContentsTable:
        case kNidTypeAssocContentsTable:
        case kNidTypeSearchContentsTable:
        case kNidTypeAttachmentTable:
        case kNidTypeRecipientTable:
            CheckTable(e);
            break;
        case kNidTypeNormalFolder:
        case kNidTypeSearchFolder:
        case kNidTypeInternal: {
            if (type == kNidTypeInternal && e.nid != kNidMessageStore && e.nid != kNidNameToIdMap &&
                e.nid != kNidNormalFolderTemplate && e.nid != kNidSearchFolderTemplate)
                break;  // search queues and other internal streams
            SubnodeMap subs = db_.ReadSubnodes(e.sub);
            ReadPropertyContext(db_, e.data, subs);
            break;
        }
        default:
            break;
        }
    }

    void CheckReachable() {
        for (Nid required : {kNidMessageStore, kNidNameToIdMap, kNidRootFolder})
            if (!FindNode(required)) Problem("the required node " + Hex(required) + " is missing");
        std::set<Nid> reached;
        std::vector<Nid> todo{kNidRootFolder};
        while (!todo.empty()) {
            Nid folder = todo.back();
            todo.pop_back();
            if (!reached.insert(folder).second) {
                Problem("folder " + Hex(folder) + " is listed twice in the folder tree");
                continue;
            }
            for (uint8_t type : {kNidTypeHierarchyTable, kNidTypeContentsTable, kNidTypeAssocContentsTable}) {
                Nid table = MakeNid(type, NidIndex(folder));
                if (!tables_.count(table)) {
                    Problem("folder " + Hex(folder) + " lacks its table " + Hex(table));
                    continue;
                }
                for (uint32_t id : tables_[table]) {
                    const NodeEntry* item = FindNode(id);
                    if (!item) {
                        Problem("table " + Hex(table) + " lists " + Hex(id) + " which does not exist");
                        continue;
                    }
                    if (item->parent != folder) Problem("item " + Hex(id) + " names " + Hex(item->parent) + " as its folder but is listed in " + Hex(folder));
                    if (type == kNidTypeHierarchyTable) todo.push_back(id);
                    else reached.insert(id);
                }
            }
        }
        for (const NodeEntry& e : nodes_) {
            uint8_t type = NidType(e.nid);
            bool item = type == kNidTypeNormalFolder || type == kNidTypeSearchFolder || type == kNidTypeNormalMessage || type == kNidTypeAssocMessage;
            if (item && !reached.count(e.nid)) Problem("item " + Hex(e.nid) + " cannot be reached from the root folder");
        }
    }

    NodeDb& db_;
    const Form& f_;
    std::vector<std::string> problems_;
    std::vector<NodeEntry> nodes_;     // by node id
    std::vector<BlockRefs> blocks_;    // by block id
    std::map<Nid, std::vector<uint32_t>> tables_;
    std::vector<uint64_t> used_;       // one bit per 64 bytes of the file: in use
};

}  // namespace
}  // namespace pst

std::vector<std::string> CheckPstFile(const std::string& utf8Path) {
    try {
        auto db = pst::NodeDb::Open(utf8Path, 0, false);
        return pst::Checker(*db).Run();
    } catch (const std::exception& e) {
        return {e.what()};
    }
}

}  // namespace mapi
