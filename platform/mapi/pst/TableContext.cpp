/*
 * Reads and writes a PST table: equal-sized rows in data blocks, a heap with the column
 * description and longer values, and a b-tree from row id to row number. Create and Open set up
 * the layout in Impl; Append, Update and Remove then change rows in memory and mark their blocks
 * dirty. Save writes those blocks and returns the table's roots, which the caller must store in
 * the node. Rows stay dense, as Remove fills a gap with the last row, so a row's number can change
 * while its id does not.
 */
#include "TableContext.h"

#include <algorithm>
#include <set>

#include "Bth.h"
#include "Codec.h"
#include "NodeValues.h"

namespace mapi::pst {

namespace {
// Create puts these two in front of the caller's columns. The id must lie at offset 0, where
// listing reads it directly.
constexpr PropTag kRowIdTag = 0x67F20003, kRowVersionTag = 0x67F30003;
// Signature and column count take 2 bytes, the four ends 8, the row index and the rows id 4 each;
// the last 4 stay zero.
constexpr size_t kInfoHeader = 22;
constexpr size_t kKeptHeapPages = 32;
// A save rewrites the heap page and the row index leaf that an appended row lands in, and the
// data tree blocks that list them: small pages and leaves keep that cost low.
constexpr size_t kHeapPageBudget = 2048, kRowIndexNodeBudget = 512;

// ib is the cell's byte offset in the row, cb its size, and bit its place in the bitmap at the
// row's end that tells which cells are set.
struct Column {
    PropTag tag = 0;
    uint16_t ib = 0;
    uint8_t cb = 0;
    uint8_t bit = 0;
};

// Bits count from the high end of each byte: bit 10 is in byte 1 under the mask 0x20.
bool CebBit(const uint8_t* ceb, size_t bit) { return (ceb[bit / 8] >> (7 - bit % 8)) & 1; }
void SetCebBit(uint8_t* ceb, size_t bit, bool on) {
    uint8_t mask = uint8_t(0x80 >> (bit % 8));
    if (on) ceb[bit / 8] |= mask;
    else ceb[bit / 8] &= uint8_t(~mask);
}
// Such a cell holds a 4-byte reference to a value kept elsewhere. A 16-byte GUID has a fixed size
// but is over 8 bytes, so it is stored this way too.
bool IsVariableCell(PropType type) { return IsMultiValued(type) || FixedSize(type) == 0 || FixedSize(type) > 8; }
}  // namespace

struct TableContext::Impl {
    // storedSize is the size the tree has on record, which differs from data.size() after a change
    // and is needed to correct the tree's total. inTree is false until the block is first saved.
    struct Block {
        Bytes data;
        uint64_t storedSize = 0;
        bool dirty = false;
        bool inTree = false;
    };

    NodeDb& db;
    Heap heap;
    SubnodeMap subs;
    Bid oldSub = 0;
    std::vector<Column> cols;
    uint16_t ends[4] = {0, 0, 0, 0};  // end of the 8/4-byte, 2-byte, 1-byte cells and of the bitmap
    Hid info = 0;
    // Where the column description says the rows are: 0 for no rows, a heap item, or a sub-node.
    uint32_t hnidRows = 0;
    Hid rowIndex = 0;
    std::unique_ptr<Bth> index;
    Nid rowsNid = 0;
    DataTree rows;
    size_t perBlock = 1;
    // Blocks by their position in the tree. Dirty ones hold the only copy of their changes until
    // Save.
    std::map<size_t, Block> blocks;
    bool subsChanged = false;
    // Points into cols, so it is set only when that vector has stopped growing.
    const Column* idColumn = nullptr;

    Impl(NodeDb& d, Heap h) : db(d), heap(std::move(h)), rows(DataTree::Read(d, 0, DataTree::kAppendedGroup)) {}

    size_t RowSize() const { return ends[3]; }
    const Column* Find(PropTag tag) const {
        for (auto& c : cols)
            if (c.tag == tag) return &c;
        return nullptr;
    }
    const Column* FindId(PropId id) const {
        for (auto& c : cols)
            if (PROP_ID(c.tag) == id) return &c;
        return nullptr;
    }

    Bytes InfoBytes() const {
        Bytes b(kInfoHeader + 8 * cols.size(), 0);
        b[0] = kSigTC;
        b[1] = uint8_t(cols.size());
        for (int i = 0; i < 4; ++i) PutLE16(&b[2 + 2 * i], ends[i]);
        PutLE32(&b[10], rowIndex);
        PutLE32(&b[14], hnidRows);
        for (size_t i = 0; i < cols.size(); ++i) {
            uint8_t* d = &b[kInfoHeader + 8 * i];
            PutLE32(d, cols[i].tag);
            PutLE16(d + 4, cols[i].ib);
            d[6] = cols[i].cb;
            d[7] = cols[i].bit;
        }
        return b;
    }

    void ParseInfo() {
        Bytes b = heap.Get(info);
        PST_REQUIRE(b.size() >= kInfoHeader && b[0] == kSigTC, "a table's column description is malformed");
        size_t count = b[1];
        PST_REQUIRE(b.size() >= kInfoHeader + 8 * count, "a table's column description is truncated");
        for (int i = 0; i < 4; ++i) ends[i] = ReadLE16(&b[2 + 2 * i]);
        // The ends must rise, and the bitmap between the last two needs a bit for each column: 9
        // columns take 2 bytes.
        PST_REQUIRE(ends[0] <= ends[1] && ends[1] <= ends[2] && ends[2] <= ends[3] && size_t(ends[3] - ends[2]) >= (count + 7) / 8 && ends[3] > 0,
                "a table's row layout is inconsistent");
        rowIndex = ReadLE32(&b[10]);
        hnidRows = ReadLE32(&b[14]);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* d = &b[kInfoHeader + 8 * i];
            Column c{ReadLE32(d), ReadLE16(d + 4), d[6], d[7]};
            // DecodeRow, WriteCell and ReleaseCell use these offsets without checking them again.
            PST_REQUIRE(c.ib + c.cb <= ends[2] && c.bit < (ends[3] - ends[2]) * 8 && (c.cb == 1 || c.cb == 2 || c.cb == 4 || c.cb == 8),
                    "a table column lies outside its row");
            cols.push_back(c);
        }
        idColumn = Find(kRowIdTag);
        PST_REQUIRE(idColumn && idColumn->ib == 0 && idColumn->cb == 4, "a table lacks its row id column");
    }

    // Returns the block from memory or reads it from the tree. The position must exist in one of
    // the two.
    Block& LoadBlock(size_t b) {
        auto it = blocks.find(b);
        if (it != blocks.end()) return it->second;
        Block blk;
        blk.data = db.ReadBlock(rows.Leaf(b));
        blk.storedSize = blk.data.size();
        blk.inTree = true;
        return blocks.emplace(b, std::move(blk)).first->second;
    }

    // Blocks read only for listing are not kept: after the last row of a block, it goes, and so
    // do the heap pages of the values read, past a few.
    void DropListedBlock(size_t r) {
        // With 100 rows a block, row 99 is the last of block 0 and lets it go. Dirty blocks stay,
        // since their rows are not in the file yet.
        if ((r + 1) % perBlock != 0) return;
        auto it = blocks.find(r / perBlock);
        if (it != blocks.end() && !it->second.dirty) blocks.erase(it);
        heap.Trim(kKeptHeapPages);
    }

    // The pointer is good only while the block stays loaded and its data keeps its size.
    uint8_t* RowAt(size_t r) {
        Block& blk = LoadBlock(r / perBlock);
        size_t off = (r % perBlock) * RowSize();
        PST_REQUIRE(off + RowSize() <= blk.data.size(), "a table row lies outside its block");
        return &blk.data[off];
    }

    // Moves rows kept in a heap item (as Outlook does for small tables) into a sub-node.
    void MoveRowsOutOfHeap(size_t& rowCount) {
        if (hnidRows == 0 || !IsHid(hnidRows)) return;
        Bytes all = heap.Get(hnidRows);
        heap.Free(hnidRows);
        hnidRows = 0;
        // Blocks hold whole rows only; a row never continues in the next block.
        perBlock = std::max<size_t>(1, db.form().MaxBlockData() / RowSize());
        rowCount = all.size() / RowSize();
        for (size_t r = 0; r < rowCount; r += perBlock) {
            size_t n = std::min(perBlock, rowCount - r);
            Block blk;
            blk.data.assign(all.begin() + long(r * RowSize()), all.begin() + long((r + n) * RowSize()));
            // These blocks are dirty and not in the tree, so the next Save appends them there.
            // Until then the file itself is unchanged.
            blk.dirty = true;
            blocks[r / perBlock] = std::move(blk);
        }
    }

    // Sets one cell and its bitmap bit. A value of another type and an object are skipped without
    // an error. An old value is not released, so the row must be blank or ReleaseCell must come
    // first.
    void WriteCell(uint8_t* row, const Column& c, const PropValue& v, NodeValues& values) {
        PropType type = PROP_TYPE(c.tag);
        if (v.type != type) return;
        if (IsVariableCell(type)) {
            if (type == PT_OBJECT) return;
            PutLE32(row + c.ib, values.Store(EncodeValue(v)));
        } else {
            Bytes b = v.bytes;
            b.resize(c.cb, 0);
            std::copy(b.begin(), b.end(), row + c.ib);
        }
        SetCebBit(row + ends[2], c.bit, true);
    }

    void ReleaseCell(uint8_t* row, const Column& c, NodeValues& values) {
        if (!CebBit(row + ends[2], c.bit)) return;
        // The bitmap is checked first because the bytes of an unset cell are not a valid
        // reference.
        if (IsVariableCell(PROP_TYPE(c.tag)) && PROP_TYPE(c.tag) != PT_OBJECT) values.Release(ReadLE32(row + c.ib));
        SetCebBit(row + ends[2], c.bit, false);
    }

    // Collects the cells that are set. Objects and unknown types are left out of the bag.
    PropertyBag DecodeRow(const uint8_t* row) {
        NodeValues values(db, heap, subs);
        PropertyBag bag;
        for (auto& c : cols) {
            if (!CebBit(row + ends[2], c.bit)) continue;
            PropType type = PROP_TYPE(c.tag);
            if (!IsKnownType(type) || type == PT_OBJECT) continue;
            if (IsVariableCell(type)) {
                bag.Set(PROP_ID(c.tag), DecodeValue(type, values.Load(ReadLE32(row + c.ib))));
            } else {
                // A cell may be narrower than its type's own size; the missing high bytes are
                // filled with zeros.
                Bytes b(row + c.ib, row + c.ib + std::min<size_t>(c.cb, FixedSize(type)));
                b.resize(FixedSize(type), 0);
                bag.Set(PROP_ID(c.tag), PropValue::OfType(type, std::move(b)));
            }
        }
        return bag;
    }

    std::optional<size_t> RowNumber(uint32_t id) {
        auto v = index->Find(id);
        if (!v) return std::nullopt;
        // The index stores row numbers in 4 or 2 bytes, depending on the form of the file.
        return index->ValueSize() >= 4 ? ReadLE32(v->data()) : ReadLE16(v->data());
    }
    // The row number of `id` in a table of `rowCount` rows; none when the table has no such row.
    std::optional<size_t> CheckedRowNumber(uint32_t id, size_t rowCount) {
        auto r = RowNumber(id);
        if (r) PST_REQUIRE(*r < rowCount, "a table's row index points past its rows");
        return r;
    }
    Bytes RowNumberBytes(size_t r) const {
        Bytes b(index->ValueSize(), 0);
        if (b.size() >= 4) PutLE32(b.data(), uint32_t(r));
        else PutLE16(b.data(), uint16_t(r));
        return b;
    }
};

TableContext::TableContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TableContext::TableContext(TableContext&&) noexcept = default;
TableContext::~TableContext() = default;

// Builds an empty table in memory. Columns that repeat or have an unknown type are dropped;
// nothing is returned for the node until Save.
TableContext TableContext::Create(NodeDb& db, const std::vector<PropTag>& columns) {
    auto impl = std::make_unique<Impl>(db, Heap::Create(db, kSigTC));
    impl->heap.SetPageBudget(kHeapPageBudget);
    std::vector<PropTag> tags{kRowIdTag, kRowVersionTag};
    std::set<PropTag> seen(tags.begin(), tags.end());
    std::vector<PropTag> rest;
    for (PropTag t : columns)
        if (seen.insert(t).second && IsKnownType(PROP_TYPE(t))) rest.push_back(t);
    // Wide cells come first, as the row layout is described by the ends of the 8/4-byte, 2-byte
    // and 1-byte groups. Equal sizes keep the caller's order.
    std::stable_sort(rest.begin(), rest.end(), [](PropTag a, PropTag b) {
        return TableCellSize(PROP_TYPE(a)) > TableCellSize(PROP_TYPE(b));
    });
    tags.insert(tags.end(), rest.begin(), rest.end());
    uint16_t ib = 0;
    std::vector<Column> cols;
    // With three more columns of 4, 2 and 1 bytes, the offsets are 0, 4, 8, 12 and 14. The ends
    // become 12, 14 and 15, and one bitmap byte for 5 columns makes the row 16 bytes long.
    for (size_t i = 0; i < tags.size(); ++i) {
        uint8_t cb = TableCellSize(PROP_TYPE(tags[i]));
        cols.push_back({tags[i], ib, cb, uint8_t(i)});
        ib = uint16_t(ib + cb);
        if (cb >= 4) impl->ends[0] = ib;
        if (cb >= 2) impl->ends[1] = ib;
        impl->ends[2] = ib;
    }
    impl->ends[3] = uint16_t(ib + (tags.size() + 7) / 8);
    // The description lists columns by tag, while offsets and bits keep the values given in layout
    // order.
    std::sort(cols.begin(), cols.end(), [](const Column& a, const Column& b) { return a.tag < b.tag; });
    impl->cols = cols;
    impl->idColumn = impl->Find(kRowIdTag);
    // The row index is created before the description is stored, because InfoBytes includes its
    // id.
    impl->rowIndex = Bth::Create(impl->heap, 4, uint8_t(db.form().RowIndexSize()));
    impl->info = impl->heap.Allocate(impl->InfoBytes());
    impl->heap.SetUserRoot(impl->info);
    impl->index = std::make_unique<Bth>(impl->heap, impl->rowIndex, kRowIndexNodeBudget);
    impl->perBlock = std::max<size_t>(1, db.form().MaxBlockData() / impl->RowSize());
    return TableContext(std::move(impl));
}

TableContext TableContext::Open(NodeDb& db, Bid data, Bid sub) {
    auto impl = std::make_unique<Impl>(db, Heap::Open(db, data, kSigTC));
    impl->heap.SetPageBudget(kHeapPageBudget);
    impl->info = impl->heap.UserRoot();
    impl->ParseInfo();
    impl->subs = db.ReadSubnodes(sub);
    impl->oldSub = sub;
    impl->index = std::make_unique<Bth>(impl->heap, impl->rowIndex, kRowIndexNodeBudget);
    PST_REQUIRE(impl->index->KeySize() == 4 && (impl->index->ValueSize() == 4 || impl->index->ValueSize() == 2),
            "a table's row index has the wrong shape");
    TableContext t(std::move(impl));
    Impl& m = *t.impl_;
    m.perBlock = std::max<size_t>(1, db.form().MaxBlockData() / m.RowSize());
    if (m.hnidRows != 0 && IsHid(m.hnidRows)) {
        m.MoveRowsOutOfHeap(t.rowCount_);
        m.subsChanged = true;
    } else if (m.hnidRows != 0) {
        auto it = m.subs.find(m.hnidRows);
        PST_REQUIRE(it != m.subs.end(), "a table's rows are in sub-node " + Hex(m.hnidRows) + " which does not exist");
        m.rowsNid = m.hnidRows;
        m.rows = DataTree::Read(db, it->second.data, DataTree::kAppendedGroup);
        size_t leaves = m.rows.LeafCount();
        if (leaves > 0) {
            // Another writer may have put a different number of rows in a block, so the first
            // block of several sets the count. A single block says nothing about that, and our own
            // figure stands.
            if (leaves > 1) m.perBlock = std::max<size_t>(1, m.LoadBlock(0).data.size() / m.RowSize());
            // Every block but the last is taken as full: 3 blocks of 80 rows with 15 in the last
            // give 175.
            t.rowCount_ = (leaves - 1) * m.perBlock + m.LoadBlock(leaves - 1).data.size() / m.RowSize();
        }
    }
    return t;
}

std::vector<PropTag> TableContext::Columns() const {
    std::vector<PropTag> tags;
    for (auto& c : impl_->cols) tags.push_back(c.tag);
    return tags;
}

std::vector<TableRow> TableContext::Rows() {
    std::vector<TableRow> out;
    out.reserve(rowCount_);
    ForEachRow([&](const TableRow& row) { out.push_back(row); });
    return out;
}

// Visits rows in stored order and holds about one block in memory at a time. The visitor must not
// change the table, as the loop relies on row numbers.
void TableContext::ForEachRow(const std::function<void(const TableRow&)>& visit) {
    for (size_t r = 0; r < rowCount_; ++r) {
        const uint8_t* row = impl_->RowAt(r);
        visit({ReadLE32(row), impl_->DecodeRow(row)});
        impl_->DropListedBlock(r);
    }
}

std::vector<uint32_t> TableContext::RowIds() {
    std::vector<uint32_t> ids;
    ids.reserve(rowCount_);
    for (size_t r = 0; r < rowCount_; ++r) {
        ids.push_back(ReadLE32(impl_->RowAt(r)));
        impl_->DropListedBlock(r);
    }
    return ids;
}

std::optional<PropertyBag> TableContext::Row(uint32_t id) {
    auto r = impl_->CheckedRowNumber(id, rowCount_);
    if (!r) return std::nullopt;
    return impl_->DecodeRow(impl_->RowAt(*r));
}

std::optional<size_t> TableContext::RowNumber(uint32_t id) { return impl_->RowNumber(id); }
size_t TableContext::IndexSize() { return impl_->index->Count(); }

// Adds a row at the end. The id must not be in the table yet, because the index holds one row
// number for each id.
void TableContext::Append(uint32_t id, const PropertyBag& cells) {
    Impl& m = *impl_;
    // Two-byte row numbers limit the table: with 65535 rows present, the next one is refused
    // before anything is changed.
    if (m.index->ValueSize() < 4 && rowCount_ >= 0xFFFF)
        throw MapiError(MAPI_E_STORE_FULL, "A folder of an ANSI PST file holds at most 65535 items: MAPI_E_STORE_FULL (0x8004060C)");
    NodeValues values(m.db, m.heap, m.subs);
    Bytes row(m.RowSize(), 0);
    PutLE32(&row[0], id);
    SetCebBit(&row[m.ends[2]], m.idColumn->bit, true);
    if (const Column* ver = m.Find(kRowVersionTag)) SetCebBit(&row[m.ends[2]], ver->bit, true);
    for (auto& c : m.cols) {
        if (c.tag == kRowIdTag || c.tag == kRowVersionTag) continue;
        if (const PropValue* v = cells.Find(PROP_ID(c.tag))) m.WriteCell(row.data(), c, *v, values);
    }
    size_t r = rowCount_;
    size_t b = r / m.perBlock;
    if (b < m.rows.LeafCount() || m.blocks.count(b)) {
        Impl::Block& blk = m.LoadBlock(b);
        // A short or overlong block would shift every later row away from the offset that its
        // number gives.
        PST_REQUIRE(blk.data.size() == (r % m.perBlock) * m.RowSize(), "a table's last row block has a wrong size");
        blk.data.insert(blk.data.end(), row.begin(), row.end());
        blk.dirty = true;
    } else {
        Impl::Block blk;
        blk.data = std::move(row);
        blk.dirty = true;
        m.blocks[b] = std::move(blk);
    }
    m.index->Put(id, m.RowNumberBytes(r));
    ++rowCount_;
}

// Sets the given cells and returns false when the row does not exist. Properties without a column,
// or of another type than the column's, leave their cell as it was.
bool TableContext::Update(uint32_t id, const PropertyBag& cells) {
    Impl& m = *impl_;
    auto r = m.CheckedRowNumber(id, rowCount_);
    if (!r) return false;
    NodeValues values(m.db, m.heap, m.subs);
    uint8_t* row = m.RowAt(*r);
    for (auto& [pid, v] : cells.All()) {
        const Column* c = m.FindId(pid);
        if (!c || c->tag == kRowIdTag || PROP_TYPE(c->tag) != v.type) continue;
        // The old value is released first; WriteCell would overwrite the only reference to it.
        m.ReleaseCell(row, *c, values);
        m.WriteCell(row, *c, v, values);
    }
    m.blocks[*r / m.perBlock].dirty = true;
    return true;
}

// Removes a row by moving the last one into its place. Removing row 3 of 10 copies row 9 there,
// points its id at 3 and cuts the end off, so no other row moves.
bool TableContext::Remove(uint32_t id) {
    Impl& m = *impl_;
    auto r = m.CheckedRowNumber(id, rowCount_);
    if (!r) return false;
    NodeValues values(m.db, m.heap, m.subs);
    uint8_t* row = m.RowAt(*r);
    for (auto& c : m.cols)
        if (c.tag != kRowIdTag) m.ReleaseCell(row, c, values);
    size_t last = rowCount_ - 1;
    if (*r != last) {
        // References to longer values are copied along with the row, so the values themselves stay
        // where they are.
        Bytes moved(m.RowAt(last), m.RowAt(last) + m.RowSize());
        std::copy(moved.begin(), moved.end(), m.RowAt(*r));
        m.blocks[*r / m.perBlock].dirty = true;
        m.index->Put(ReadLE32(moved.data()), m.RowNumberBytes(*r));
    }
    size_t b = last / m.perBlock;
    Impl::Block& blk = m.LoadBlock(b);
    blk.data.resize(blk.data.size() - m.RowSize());
    blk.dirty = true;
    if (blk.data.empty()) {
        // A block that was never saved has nothing in the file to free.
        if (blk.inTree) {
            m.db.FreeBlock(m.rows.Leaf(b));
            m.rows.RemoveLast(blk.storedSize);
        }
        m.blocks.erase(b);
    }
    m.index->Erase(id);
    --rowCount_;
    return true;
}

std::pair<Bid, Bid> TableContext::Save() {
    Impl& m = *impl_;
    // The map goes through blocks in rising order, so new ones reach the tree in the order of
    // their rows.
    for (auto& [b, blk] : m.blocks) {
        if (!blk.dirty) continue;
        Bid bid = m.db.WriteBlock(blk.data, false);
        if (blk.inTree) {
            m.db.FreeBlock(m.rows.Leaf(b));
            m.rows.Replace(b, bid, blk.storedSize, blk.data.size());
        } else {
            PST_REQUIRE(b == m.rows.LeafCount(), "internal error: table blocks out of order");
            m.rows.Append(bid, blk.data.size());
            blk.inTree = true;
        }
        blk.storedSize = blk.data.size();
        blk.dirty = false;
    }
    Bid rowsRoot = m.rows.Write(m.db);
    uint32_t hnid = 0;
    if (rowCount_ > 0) {
        if (m.rowsNid == 0) {
            // The usual id for the rows may already be taken by another sub-node, in which case a
            // new one is made.
            m.rowsNid = m.subs.count(kNidRowMatrix) ? NodeValues(m.db, m.heap, m.subs).NewSubnodeNid(kNidTypeLtp) : kNidRowMatrix;
        }
        SubnodeRef& ref = m.subs[m.rowsNid];
        if (ref.data != rowsRoot) m.subsChanged = true;
        ref.data = rowsRoot;
        hnid = m.rowsNid;
    } else if (m.rowsNid) {
        m.subs.erase(m.rowsNid);
        m.rowsNid = 0;
        m.subsChanged = true;
    }
    // The description is rewritten only when the rows have a new id, and before the heap is
    // written, so that the change is part of it.
    if (hnid != m.hnidRows) {
        m.hnidRows = hnid;
        m.info = m.heap.Replace(m.info, m.InfoBytes());
        m.heap.SetUserRoot(m.info);
    }
    Bid data = m.heap.Write();
    // A table that stays open keeps only what its next changes are likely to touch.
    m.heap.Trim(kKeptHeapPages);
    // Only the last block stays loaded, since that is where the next Append goes.
    for (auto it = m.blocks.begin(); it != m.blocks.end();)
        it = it->first + 1 < m.rows.LeafCount() ? m.blocks.erase(it) : std::next(it);
    m.db.FreeSubnodeIndex(m.oldSub);
    // The sub-node index is written last because it holds the new root of the rows.
    m.oldSub = m.db.WriteSubnodes(m.subs);
    return {data, m.oldSub};
}

}  // namespace mapi::pst
