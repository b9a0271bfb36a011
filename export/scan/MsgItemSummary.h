// What reading one message file yields: the record a folder scan fills for each file and hands to
// the item list or to the export driver.
#pragma once
#include "CString.h"
#include "OleDateTime.h"

// Item types: indexes into the item list's images.
enum : int {
    ITEM_TYPE_NONE = 0,  // only a reset record carries it
    ITEM_TYPE_NOTE = 1,
    ITEM_TYPE_APPOINTMENT = 7,
    ITEM_TYPE_ACTIVITY = 10,
    ITEM_TYPE_STICKY_NOTE = 11,
    ITEM_TYPE_TASK = 14,
    ITEM_TYPE_CONTACT = 17,
    ITEM_TYPE_DISTRIBUTION_LIST = 18,
};

// Importance as messages report it.
enum : int { IMPORTANCE_LOW = 0, IMPORTANCE_NORMAL = 1, IMPORTANCE_HIGH = 2 };

// The local time that a reset puts into the date; tests fix it.
using CurrentTimeFunction = COleDateTime (*)();

struct ST_MSG_ITEM_SUMMARY {
    CString strFrom;
    CString strDateTime;  // "%m/%d/%Y %H:%M %S", or "" without a usable date
    CString strSubject;
    CString strTo;           // the To text, else the To recipients' addresses joined by "; "
    CString strAttachments;  // attachment file names joined by ","
    CString strMessageId;    // Internet message identifier
    CString strFilePath;
    CString strMessageClass;  // trimmed, case kept
    COleDateTime dtDate;      // the message date when bHasDate, else the time of the last reset
    bool bHasDate = false;
    int nItemType = ITEM_TYPE_NONE;
    int nImportance = IMPORTANCE_NORMAL;

    CurrentTimeFunction pfnCurrentTime = &COleDateTime::GetCurrentTime;

    ST_MSG_ITEM_SUMMARY() { Reset(); }
    void Reset();
};

// The subject an export gives an item: its subject trimmed at both ends, "UnKnownSubject" when
// that leaves nothing.
CString GetItemSubject(const ST_MSG_ITEM_SUMMARY& summary);
