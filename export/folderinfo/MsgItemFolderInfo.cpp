/*
 * Frees the records themselves, so pointers to them kept in other lists dangle afterwards.
 */
#include "MsgItemFolderInfo.h"

void DeleteFolderInfoList(FolderInfoList& list) {
    for (ST_MSG_ITEM_FOLDER_INFO* record : list) delete record;
    list.clear();
}
