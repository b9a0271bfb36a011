// One of the two B-trees of the file (nodes or blocks), with fixed-size leaf entries keyed by
// their first id. Pages are loaded on demand and written copy-on-write: Commit() writes every
// changed page to new space, and the old pages are freed for reuse after the commit. Every page
// held in memory, loaded or made by a split, counts against a cap; past it, the unchanged ones
// are dropped.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Allocator.h"
#include "Header.h"
#include "PstFile.h"

namespace mapi::pst {

class BTree {
public:
    BTree(PstFile& file, Allocator& allocator, Header& header, uint8_t ptype, size_t leafEntrySize);
    ~BTree();

    void CreateEmpty();
    void Open(const Bref& root);

    // The leaf entry of `key`, valid until the next call on the tree; null when there is none.
    const uint8_t* Find(uint64_t key);
    void Put(uint64_t key, const uint8_t* entry);  // inserts or replaces; the leaf entry size
    bool Erase(uint64_t key);
    std::optional<uint64_t> LastKey();

    // Every leaf entry in key order; `page` (optional) sees every page's offset and id.
    void Visit(const std::function<void(const uint8_t*)>& entry, const std::function<void(const Bref&, int level)>& page = {});

    Bref Write();    // writes the changed pages, returns the new root
    void Confirm();  // the header now points at the written root
    void Abort();    // forgets every change since the last confirmed root
    bool Dirty() const;

private:
    struct Node;
    std::unique_ptr<Node> Load(const Bref& where, int expectLevel);
    Node& Child(Node& n, size_t i);
    struct Split;
    std::optional<Split> InsertInto(Node& n, uint64_t key, const uint8_t* entry);
    std::optional<Split> SplitIfFull(Node& n, bool appended);
    bool EraseFrom(Node& n, uint64_t key);
    Bref WriteNode(Node& n);
    void VisitNode(Node& n, const std::function<void(const uint8_t*)>& entry, const std::function<void(const Bref&, int)>& page);
    void TrimIfFull();
    size_t DropUnchanged(Node& n);
    void ForgetNode(Node& n);
    size_t MaxEntries(const Node& n) const;

    PstFile& file_;
    Allocator& allocator_;
    Header& header_;
    uint8_t ptype_;
    size_t leafEntrySize_;
    std::unique_ptr<Node> root_;
    Bref committed_, written_;
    size_t pages_ = 0;  // pages held in memory
};

}  // namespace mapi::pst
