// The node database: nodes (a data stream plus sub-nodes) stored in blocks, located through
// the node and block B-trees. Every change happens inside a transaction; Commit() makes it
// durable (new data first, then the header that points at it), Abort() forgets it. A store that
// is not durable holds its commits in memory and writes them out together, when the held writes
// grow past a bound or at Close(); its file opens at the last state written out.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Allocator.h"
#include "BTree.h"
#include "Header.h"
#include "PstFile.h"

namespace mapi::pst {

struct NodeEntry {
    Nid nid = 0;
    Bid data = 0;
    Bid sub = 0;
    Nid parent = 0;
};

struct BlockEntry {
    Bid bid = 0;
    uint64_t ib = 0;
    uint16_t size = 0;
    uint16_t refs = 0;
};

struct SubnodeRef {
    Bid data = 0;
    Bid sub = 0;
};
using SubnodeMap = std::map<Nid, SubnodeRef>;

class NodeDb;

// The leaves of one data tree (a single block, or an XBLOCK / XXBLOCK over blocks), kept so
// that changing or appending leaves rewrites only the inner blocks that list them.
class DataTree {
public:
    // `groupSize`: how many leaves an inner block lists at most (0: as many as the format allows).
    static DataTree Read(NodeDb& db, Bid root, size_t groupSize = 0);
    // Trees that grow by appends (heaps, table rows) list their leaves in short groups, so that
    // an append rewrites short inner blocks. A heap has at most 65,535 pages; a table's rows fit
    // in up to 1,021 groups of 8 KB blocks.
    static constexpr size_t kAppendedGroup = 128;
    size_t LeafCount() const { return leaves_.size(); }
    Bid Leaf(size_t i) const { return leaves_[i]; }
    uint64_t TotalSize() const;
    void Replace(size_t i, Bid bid, uint64_t oldSize, uint64_t newSize);
    void Append(Bid bid, uint64_t size);
    void RemoveLast(uint64_t size);
    // Writes the inner blocks that changed, frees those they replace; returns the new root (0 when empty).
    Bid Write(NodeDb& db);
    // Frees the inner blocks and every leaf.
    static void FreeAll(NodeDb& db, Bid root);

private:
    struct Group {
        Bid bid = 0;
        uint64_t size = 0;
        size_t first = 0, count = 0;
        bool dirty = true;
    };
    size_t GroupOf(size_t leaf) const;
    std::vector<Bid> leaves_;
    std::vector<Group> groups_;
    uint64_t singleSize_ = 0;  // size of the only leaf when the root is a data block
    Bid top_ = 0;              // XXBLOCK, when there is one
    Bid root_ = 0;
    bool topDirty_ = false;
    size_t perGroup_ = 0;
};

class NodeDb {
public:
    // Creates a new empty file (header, first allocation maps, empty trees), not yet committed.
    static std::unique_ptr<NodeDb> Create(const std::string& path, bool unicode, uint64_t sizeLimit);
    static std::unique_ptr<NodeDb> Open(const std::string& path, uint64_t sizeLimit, bool writable);
    ~NodeDb();

    const Form& form() const { return header_.form; }
    bool Writable() const { return file_->Writable(); }
    Header& header() { return header_; }
    PstFile& file() { return *file_; }
    // false: no durability barriers, and commits are held in memory until a write-out.
    void SetDurable(bool durable);
    Allocator& allocator() { return *allocator_; }
    BTree& nbt() { return *nbt_; }
    BTree& bbt() { return *bbt_; }

    // Nodes of the node B-tree.
    std::optional<NodeEntry> FindNode(Nid nid);
    void PutNode(const NodeEntry& entry);
    void EraseNode(Nid nid);
    Nid NewNid(uint8_t type);
    static NodeEntry DecodeNodeEntry(const Form& f, const uint8_t* raw);
    static BlockEntry DecodeBlockEntry(const Form& f, const uint8_t* raw);

    // Blocks: data is given and returned decoded.
    std::optional<BlockEntry> FindBlock(Bid bid);
    Bytes ReadBlock(Bid bid);
    Bid WriteBlock(const Bytes& data, bool internal);
    void FreeBlock(Bid bid);

    // Whole streams (data trees).
    Bytes ReadStream(Bid root, size_t limit = size_t(1) << 31);
    Bid WriteStream(const Bytes& data);
    // Sub-node trees.
    SubnodeMap ReadSubnodes(Bid root);
    Bid WriteSubnodes(const SubnodeMap& nodes);
    // Frees a sub-node tree with everything its nodes hold.
    void FreeSubnodes(Bid root);
    // Frees only the blocks that list the sub-nodes, not what the sub-nodes hold.
    void FreeSubnodeIndex(Bid root);
    // Frees a node's data tree and sub-node tree.
    void FreeNodeData(Bid data, Bid sub);

    // `writeOut`: a store that holds its commits writes this one out too.
    void Commit(bool writeOut = false);
    void Abort();
    // Writes the allocation maps and marks them valid; the file is then as Outlook leaves it,
    // and closed.
    void Close();

private:
    NodeDb(std::unique_ptr<PstFile> file, Header header, uint64_t sizeLimit);
    void WriteHeader();
    void RebuildMaps();
    void RaiseCountersAboveIdsInUse();

    std::unique_ptr<PstFile> file_;
    Header header_;
    std::unique_ptr<Allocator> allocator_;
    std::unique_ptr<BTree> nbt_, bbt_;
    std::unordered_map<Bid, Bytes> cache_;
    std::deque<Bid> cacheOrder_;
    bool closed_ = false;
};

}  // namespace mapi::pst
