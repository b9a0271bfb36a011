// Texts the run derives from an item and from a folder record.
#pragma once
#include "CString.h"
#include "MsgItemSummary.h"

// The keys under which the item log and the duplicate test know an item: the first is always
// empty, the second the source path. The looked-up key is the first when set, else the second.
struct ST_ITEM_LOG_KEYS {
    CString strFirstKey;
    CString strSecondKey;
    const CString& LookupKey() const { return strFirstKey.IsEmpty() ? strSecondKey : strFirstKey; }
};
ST_ITEM_LOG_KEYS GetItemLogKeys(const ST_MSG_ITEM_SUMMARY& summary);
constexpr const char16_t* ITEM_LOG_TABLE = u"ItemLog";

// A folder hierarchy for display: target-path separators shown as "\".
CString GetDisplayHierarchy(const CString& hierarchy);
// A folder hierarchy as a target store path: every level followed by the path separator.
CString GetStoreFolderPath(const CString& hierarchy);
