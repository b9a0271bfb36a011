// A MAPI table over the sub-folders or the items of a folder: the columns set, the row count,
// a cursor, and batches of rows. The rows are those the folder held when the table was made.
//
// GetRows gives a VARIANT (VT_ARRAY | VT_VARIANT) holding one element per row read, each row a
// VARIANT (VT_ARRAY | VT_VARIANT) of the column values in the order of the columns set, in the
// forms of PropVariant.h; a value that the row lacks is VT_ERROR with MAPI_E_NOT_FOUND.
// Besides the stored properties, every row answers PR_ENTRYID and PR_LONGTERM_ENTRYID_FROM_TABLE,
// and folder rows PR_SUBFOLDERS and PR_CONTENT_COUNT. SeekRow takes a position counted from the
// first row. ExecuteSql (queries in SQL) is not supported: it raises a dispatch exception saying so.
#pragma once
#include "FolderObjects.h"

namespace mapi {

enum class TableSource { SubFolders, Contents };

class TableObject : public AutomationObject {
public:
    TableObject(std::shared_ptr<SessionState> session, FolderPlace place, TableSource source);

protected:
    VARIANT Call(DISPID dispid, WORD flags, const DispatchArgs& args) override;

private:
    VARIANT SetColumns(const DispatchArgs& args);
    VARIANT RowCount(const DispatchArgs&);
    VARIANT GoToFirst(const DispatchArgs&);
    VARIANT Rows(const DispatchArgs& args);
    VARIANT Seek(const DispatchArgs& args);
    VARIANT ExecuteSql(const DispatchArgs&);

    // nullopt when the row's object is gone.
    std::optional<VARIANT> Row(NodeId node);
    PropertyBag RowProperties(NodeId node);

    FolderPlace place_;
    TableSource source_;
    std::vector<NodeId> rows_;
    std::vector<PropTag> columns_;
    size_t cursor_ = 0;
};

}  // namespace mapi
