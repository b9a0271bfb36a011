#include "MsgSummaryReader.h"

#include "PSTSession.h"
#include "RdoCalls.h"
#include "ScanMessages.h"
#include "WindowMessages.h"

namespace {
constexpr int32_t kToRecipient = 1;
constexpr char16_t kMessageIdUnicode[] = u"http://schemas.microsoft.com/mapi/proptag/0x1035001F";
constexpr char16_t kMessageIdAnsi[] = u"http://schemas.microsoft.com/mapi/proptag/0x1035001E";
constexpr char16_t kDateTextFormat[] = u"%m/%d/%Y %H:%M %S";

struct ItemTypeKey {
    const char16_t* key;
    int type;
};
// Searched in this order as substrings of the upper-cased class; the first found decides.
constexpr ItemTypeKey kItemTypeKeys[] = {
    {u"IPM.CONTACT", ITEM_TYPE_CONTACT},       {u"IPM.TASK", ITEM_TYPE_TASK},
    {u"IPM.NOTE", ITEM_TYPE_NOTE},             {u"IPM.POST", ITEM_TYPE_NOTE},
    {u"IPM.APPO", ITEM_TYPE_APPOINTMENT},      {u"IPM.SCHEDULE", ITEM_TYPE_APPOINTMENT},
    {u"MEETING", ITEM_TYPE_APPOINTMENT},       {u"IPM.ACTIVITY", ITEM_TYPE_ACTIVITY},
    {u"IPM.STICK", ITEM_TYPE_STICKY_NOTE},     {u"IPM.DIST", ITEM_TYPE_DISTRIBUTION_LIST},
};

// One guarded read: a failing call (of any kind) leaves the target as it was.
template <class T, class Read>
void TryRead(T& target, Read&& read) {
    try {
        target = read();
    } catch (...) {
    }
}

// The count of a recipients or attachments collection; 0 when it cannot be read.
int32_t CountOf(const COleDispatchDriver& collection) {
    int32_t count = 0;
    if (!collection.IsEmpty()) TryRead(count, [&] { return RdoGetCollectionCount(collection); });
    return count;
}

// Element i (1-based) of a collection; empty when it cannot be had.
COleDispatchDriver ElementOf(const COleDispatchDriver& collection, int32_t i) {
    COleDispatchDriver element;
    TryRead(element, [&] { return RdoGetCollectionItem(collection, MakeVariantI4(i)); });
    return element;
}

// Calls `visit` with each element of a recipients or attachments collection that can be had.
template <class Visit>
void ForEachElement(const COleDispatchDriver& collection, Visit&& visit) {
    const int32_t count = CountOf(collection);
    for (int32_t i = 1; i <= count; ++i) {
        COleDispatchDriver element = ElementOf(collection, i);
        if (!element.IsEmpty()) visit(element);
    }
}

void AppendJoined(CString& list, const CString& separator, const CString& value) {
    if (!list.IsEmpty()) list += separator;
    list += value;
}

CString GetToRecipientAddresses(const COleDispatchDriver& item) {
    CString result;
    COleDispatchDriver recipients;
    TryRead(recipients, [&] { return RdoGetRecipients(item); });
    ForEachElement(recipients, [&](const COleDispatchDriver& recipient) {
        CString address, smtp;
        TryRead(address, [&] { return RdoGetAddress(recipient); });
        TryRead(smtp, [&] { return RdoGetSmtpAddress(recipient); });
        if (address.IsEmpty()) address = smtp;
        bool typeRead = false;
        int32_t type = 0;
        try {
            type = RdoGetRecipientType(recipient);
            typeRead = true;
        } catch (...) {
        }
        if (typeRead && type == kToRecipient && !address.IsEmpty()) AppendJoined(result, u"; ", address);
    });
    return result;
}

// A text value of a property read by its DASL name; "" for a failure or another type.
CString GetTextField(const COleDispatchDriver& item, const char16_t* daslName) {
    try {
        VARIANT value = RdoGetField(item, MakeVariantText(daslName));
        if (value.vt == VT_BSTR) return CString(value.bstrVal ? value.bstrVal : u"");
    } catch (...) {
    }
    return CString();
}

void AddItemRow(IGridControl& grid, const ST_MSG_ITEM_SUMMARY& summary) {
    CGridRow row = grid.CreateRow();
    if (summary.nImportance == IMPORTANCE_LOW) row.SetImage(ITEM_COLUMN_IMPORTANCE, ITEM_IMAGE_LOW_IMPORTANCE);
    if (summary.nImportance == IMPORTANCE_HIGH) row.SetImage(ITEM_COLUMN_IMPORTANCE, ITEM_IMAGE_HIGH_IMPORTANCE);
    row.SetImage(ITEM_COLUMN_ICON, summary.nItemType);
    if (!summary.strAttachments.IsEmpty()) row.SetImage(ITEM_COLUMN_ATTACHMENT, ITEM_IMAGE_ATTACHMENT);
    row.SetText(ITEM_COLUMN_FROM, summary.strFrom);
    row.SetText(ITEM_COLUMN_SUBJECT, summary.strSubject);
    row.SetText(ITEM_COLUMN_DATE_TIME, summary.strDateTime);
    row.SetText(ITEM_COLUMN_TO, summary.strTo);
    if (!summary.strAttachments.IsEmpty()) row.SetText(ITEM_COLUMN_ATTACHMENTS, summary.strAttachments);
    row.SetText(ITEM_COLUMN_FILE_NAME, summary.strFilePath);
    grid.AppendRow(row);
}
}  // namespace

bool IsMsgFile(const CString& path) {
    int dot = path.ReverseFind(u'.');
    if (dot <= 0) return false;
    CString extension = path.Mid(dot + 1);
    extension.TrimLeft();
    extension.MakeUpper();
    return extension == u"MSG";
}

int ItemTypeFromClass(const CString& messageClass) {
    CString upper = messageClass;
    upper.MakeUpper();
    for (const ItemTypeKey& entry : kItemTypeKeys) {
        if (upper.Find(CString(entry.key)) >= 0) return entry.type;
    }
    return ITEM_TYPE_NOTE;
}

int ReadItemType(const COleDispatchDriver& item, CString& messageClass) {
    TryRead(messageClass, [&] { return RdoGetMessageClass(item); });
    messageClass.Trim();
    return messageClass.IsEmpty() ? ITEM_TYPE_NOTE : ItemTypeFromClass(messageClass);
}

CString GetAttachmentNames(const COleDispatchDriver& item) {
    CString result;
    COleDispatchDriver attachments;
    TryRead(attachments, [&] { return RdoGetAttachments(item); });
    ForEachElement(attachments, [&](const COleDispatchDriver& attachment) {
        CString name;
        TryRead(name, [&] { return RdoGetAttachmentFileName(attachment); });
        name.Trim();
        if (!name.IsEmpty()) AppendJoined(result, u",", name);
    });
    return result;
}

CString GetInternetMessageId(const COleDispatchDriver& item) {
    CString result = GetTextField(item, kMessageIdUnicode);
    if (result.IsEmpty()) result = GetTextField(item, kMessageIdAnsi);
    return result;
}

CString GetDateText(const COleDispatchDriver& item, COleDateTime& date) {
    DATE value = 0.0;
    TryRead(value, [&] { return RdoGetItemDate(item); });
    COleDateTime when(value);
    if (when.GetYear() <= 1900) return CString();
    date = when;
    return when.Format(kDateTextFormat);
}

void ReadMsgSummary(ST_MSG_SCAN_CONTEXT* context, const CString& path) {
    ST_MSG_ITEM_SUMMARY& summary = context->summary;
    summary.Reset();
    if (!IsMsgFile(path) || !context->pSession) return;
    COleDispatchDriver item;
    if (!context->pSession->LoadMsgItem(path, item)) return;

    TryRead(summary.strSubject, [&] { return RdoGetSubjectOrName(item); });
    TryRead(summary.strTo, [&] { return RdoGetToText(item); });
    if (summary.strTo.IsEmpty()) summary.strTo = GetToRecipientAddresses(item);
    TryRead(summary.strFrom, [&] { return RdoGetFromText(item); });
    if (summary.strFrom.IsEmpty()) TryRead(summary.strFrom, [&] { return RdoGetFromAltText(item); });
    summary.nItemType = ReadItemType(item, summary.strMessageClass);
    summary.strAttachments = GetAttachmentNames(item);
    summary.strMessageId = GetInternetMessageId(item);
    COleDateTime date(0.0);
    summary.strDateTime = GetDateText(item, date);
    summary.bHasDate = !summary.strDateTime.IsEmpty();
    if (summary.bHasDate) summary.dtDate = date;
    TryRead(summary.nImportance, [&] { return int(RdoGetImportance(item)); });
    try {
        RdoDeleteItem(item, MakeVariantI4(0));
    } catch (...) {
    }
    item.ReleaseDispatch();
    summary.strFilePath = path;
    DeliverMsgSummary(context);
}

void DeliverMsgSummary(ST_MSG_SCAN_CONTEXT* context) {
    ST_MSG_ITEM_SUMMARY& summary = context->summary;
    bool hasContent = !summary.strFrom.IsEmpty() || !summary.strDateTime.IsEmpty() || !summary.strSubject.IsEmpty() ||
                      !summary.strTo.IsEmpty() || !summary.strAttachments.IsEmpty();
    if (hasContent && context->hExportWnd != NULL_HWND) {
        SendMessage(context->hExportWnd, WM_MSG_ITEM_READ, MSG_ITEM_FOR_EXPORT, reinterpret_cast<LPARAM>(&summary));
    } else if (hasContent && context->pItemGrid) {
        if (context->hProgressWnd != NULL_HWND) SendMessage(context->hProgressWnd, WM_MSG_ITEM_READ, 0, 0);
        AddItemRow(*context->pItemGrid, summary);
    }
    summary.Reset();
}
