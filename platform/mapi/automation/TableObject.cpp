#include "TableObject.h"

#include "CString.h"
#include "OleDispatchDriver.h"
#include "PropVariant.h"
#include "TestingHooks.h"

namespace mapi {

namespace {
const PropTag PR_ENTRYID = PROP_TAG(PT_BINARY, PID_ENTRYID);
const PropTag PR_LONGTERM_ENTRYID_FROM_TABLE = PROP_TAG(PT_BINARY, 0x6670);

VARIANT ArrayOf(std::vector<VARIANT>&& elements) {
    VARIANT v;
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    v.parray->variants = std::move(elements);
    return v;
}
}  // namespace

TableObject::TableObject(std::shared_ptr<SessionState> session, FolderPlace place, TableSource source)
    : AutomationObject(std::move(session)), place_(std::move(place)), source_(source) {
    StoreBackend& backend = place_.store->Backend();
    if (source_ == TableSource::SubFolders) {
        rows_ = backend.SubFolders(place_.folder);
        columns_ = {PR_ENTRYID, PROP_TAG(PT_UNICODE, PID_DISPLAY_NAME)};
    } else {
        rows_ = backend.Messages(place_.folder);
        columns_ = {PR_ENTRYID, PROP_TAG(PT_UNICODE, PID_SUBJECT), PROP_TAG(PT_UNICODE, PID_MESSAGE_CLASS)};
    }
}

VARIANT TableObject::Call(DISPID dispid, WORD flags, const DispatchArgs& args) {
    static const Member<TableObject> members[] = {
        {3, Kind::Put, 1, 1, &TableObject::SetColumns},  {2, Kind::Get, 0, 0, &TableObject::RowCount},
        {4, Kind::Method, 0, 0, &TableObject::GoToFirst}, {8, Kind::Method, 1, 1, &TableObject::Rows},
        {6, Kind::Method, 1, 1, &TableObject::Seek},      {0x6002000E, Kind::Method, 1, 1, &TableObject::ExecuteSql},
    };
    return CallMember(*this, members, dispid, flags, args);
}

// The columns: an array of property tags, or a single tag.
VARIANT TableObject::SetColumns(const DispatchArgs& args) {
    const VARIANT& value = args.At(0);
    std::vector<PropTag> columns;
    if (value.vt == (VT_ARRAY | VT_VARIANT) && value.parray) {
        for (const VARIANT& element : value.parray->variants) {
            VARIANT tag;
            if (FAILED(VariantChangeType(&tag, &element, VT_I4))) args.Mismatch(0);
            columns.push_back(PropTag(tag.lVal));
        }
    } else {
        columns.push_back(PropTag(args.Int(0)));
    }
    columns_ = std::move(columns);
    return NoResult();
}

VARIANT TableObject::RowCount(const DispatchArgs&) { return IntResult(int32_t(rows_.size())); }

VARIANT TableObject::GoToFirst(const DispatchArgs&) {
    cursor_ = 0;
    return NoResult();
}

VARIANT TableObject::Rows(const DispatchArgs& args) {
    int32_t wanted = args.Int(0);
    if (wanted < 1)
        throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): the number of rows to read must be positive");
    std::u16string description;
    int32_t scode = 0;
    if (testing::TakeGetRowsFailure(description, scode)) throw MapiError(scode, Utf16ToUtf8(description));
    std::vector<VARIANT> rows;
    while (cursor_ < rows_.size() && rows.size() < size_t(wanted)) {
        std::optional<VARIANT> row = Row(rows_[cursor_++]);
        if (row) rows.push_back(std::move(*row));
    }
    return ArrayOf(std::move(rows));
}

VARIANT TableObject::Seek(const DispatchArgs& args) {
    int32_t position = args.Int(0);
    if (position < 0)
        throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): a row position cannot be negative");
    cursor_ = std::min(size_t(position), rows_.size());
    return NoResult();
}

// Queries in SQL would need a query engine over MAPI restrictions; no caller relies on them.
VARIANT TableObject::ExecuteSql(const DispatchArgs&) {
    throw MapiError(MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT (0x80040102): SQL queries on MAPI tables are not supported");
}

PropertyBag TableObject::RowProperties(NodeId node) {
    StoreBackend& backend = place_.store->Backend();
    PropertyBag props = source_ == TableSource::SubFolders ? backend.FolderProperties(node) : backend.MessageProperties(node);
    bool wantsEntryId = false, wantsFolderCounts = false;
    for (PropTag tag : columns_) {
        wantsEntryId |= PROP_ID(tag) == PROP_ID(PR_ENTRYID) || PROP_ID(tag) == PROP_ID(PR_LONGTERM_ENTRYID_FROM_TABLE);
        wantsFolderCounts |= PROP_ID(tag) == PID_SUBFOLDERS || PROP_ID(tag) == PID_CONTENT_COUNT;
    }
    if (wantsEntryId) {
        Bytes entryId = backend.EntryId(node);
        if (!props.Has(PID_ENTRYID)) props.Set(PID_ENTRYID, PropValue::Binary(entryId));
        props.Set(PROP_ID(PR_LONGTERM_ENTRYID_FROM_TABLE), PropValue::Binary(entryId));
    }
    if (wantsFolderCounts && source_ == TableSource::SubFolders) {
        if (!props.Has(PID_SUBFOLDERS)) props.Set(PID_SUBFOLDERS, PropValue::Bool(!backend.SubFolders(node).empty()));
        if (!props.Has(PID_CONTENT_COUNT))
            props.Set(PID_CONTENT_COUNT, PropValue::Int32(int32_t(backend.Messages(node).size())));
    }
    return props;
}

std::optional<VARIANT> TableObject::Row(NodeId node) {
    PropertyBag props;
    try {
        props = RowProperties(node);
    } catch (const MapiError& e) {
        if (e.hr() == MAPI_E_NOT_FOUND) return std::nullopt;  // deleted since the table was made
        throw;
    }
    uint32_t codepage = CodePageOf(props);
    std::vector<VARIANT> values;
    values.reserve(columns_.size());
    for (PropTag tag : columns_) {
        const PropValue* value = FindValue(props, tag);
        values.push_back(value ? PropToVariant(*value, codepage) : NotFoundVariant());
    }
    return ArrayOf(std::move(values));
}

}  // namespace mapi
