// The table context: a node holding fixed-size rows (a row matrix, in a sub-node here) with a
// row index from row id to row number, and the column layout in its heap. Folders keep their
// sub-folders, messages and associated messages in tables; messages keep their recipients and
// attachments in tables. Rows are appended, changed and removed in place, so the cost of a change
// does not grow with the number of rows.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Heap.h"
#include "Message.h"

namespace mapi::pst {

struct TableRow {
    uint32_t id = 0;
    PropertyBag cells;
};

class TableContext {
public:
    // A new empty table with these columns (the row id and row version columns are added).
    static TableContext Create(NodeDb& db, const std::vector<PropTag>& columns);
    static TableContext Open(NodeDb& db, Bid data, Bid sub);
    TableContext(TableContext&&) noexcept;
    ~TableContext();

    std::vector<PropTag> Columns() const;
    size_t RowCount() const { return rowCount_; }
    std::vector<TableRow> Rows();
    // Each row in turn, decoded one at a time.
    void ForEachRow(const std::function<void(const TableRow&)>& visit);
    std::vector<uint32_t> RowIds();
    std::optional<PropertyBag> Row(uint32_t id);
    // For the checker: the row number the row index gives for `id`, and the size of the index.
    std::optional<size_t> RowNumber(uint32_t id);
    size_t IndexSize();
    // Cells whose property is not a column of the table are left out.
    void Append(uint32_t id, const PropertyBag& cells);
    // Sets the given cells of an existing row; false when there is no such row.
    bool Update(uint32_t id, const PropertyBag& cells);
    bool Remove(uint32_t id);

    // Writes what changed; the old blocks are freed. Returns the node's new data and sub-node roots.
    std::pair<Bid, Bid> Save();

private:
    struct Impl;
    explicit TableContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    size_t rowCount_ = 0;
};

}  // namespace mapi::pst
