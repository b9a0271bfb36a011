// Reading one message file into the scan context's summary, through a scratch item of the
// context's PST session, and handing the summary to the item list or to the export driver.
#pragma once
#include "CString.h"
#include "MsgScanContext.h"
#include "OleDispatchDriver.h"

// Whether the path names a message file: its last "." (not the first character) is followed by
// "msg" in any letter case, blanks allowed before it.
bool IsMsgFile(const CString& path);

// Reads the file into context->summary and delivers it. Files that are not message files, or
// that the session cannot import, yield nothing.
void ReadMsgSummary(ST_MSG_SCAN_CONTEXT* context, const CString& path);

// Hands the filled summary on (export driver, or progress window and item grid), then resets it.
// A summary whose sender, date, subject, To and attachment texts are all empty is dropped.
void DeliverMsgSummary(ST_MSG_SCAN_CONTEXT* context);

// The columns of the item list that a delivered summary fills.
enum : int {
    ITEM_COLUMN_IMPORTANCE = 0,
    ITEM_COLUMN_ICON = 1,
    ITEM_COLUMN_ATTACHMENT = 2,
    ITEM_COLUMN_FROM = 3,
    ITEM_COLUMN_SUBJECT = 4,
    ITEM_COLUMN_DATE_TIME = 5,
    ITEM_COLUMN_TO = 6,
    ITEM_COLUMN_ATTACHMENTS = 9,
    ITEM_COLUMN_FILE_NAME = 10,
};
// Row images of the item list besides the item types.
enum : int { ITEM_IMAGE_HIGH_IMPORTANCE = 2, ITEM_IMAGE_LOW_IMPORTANCE = 3, ITEM_IMAGE_ATTACHMENT = 5 };

// The parts of the reading, each guarded on its own: a failing call leaves its value empty.
int ItemTypeFromClass(const CString& messageClass);
int ReadItemType(const COleDispatchDriver& item, CString& messageClass);  // the class, trimmed
CString GetAttachmentNames(const COleDispatchDriver& item);
CString GetInternetMessageId(const COleDispatchDriver& item);
// The date text; `date` is set only when the text is not empty.
CString GetDateText(const COleDispatchDriver& item, COleDateTime& date);
