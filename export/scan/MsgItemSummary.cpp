#include "MsgItemSummary.h"

void ST_MSG_ITEM_SUMMARY::Reset() {
    nImportance = IMPORTANCE_NORMAL;
    strMessageClass.Empty();
    nItemType = ITEM_TYPE_NONE;
    dtDate = pfnCurrentTime();
    bHasDate = false;
    strFilePath.Empty();
    strFrom.Empty();
    strDateTime.Empty();
    strSubject.Empty();
    strTo.Empty();
    strAttachments.Empty();
    strMessageId.Empty();
}

CString GetItemSubject(const ST_MSG_ITEM_SUMMARY& summary) {
    CString subject = summary.strSubject;
    subject.Trim();
    return subject.IsEmpty() ? CString(u"UnKnownSubject") : subject;
}
