// One source folder that the user added: where it is on disk, where it goes in the folder tree
// and in the export target, and the tree item that shows it.
#pragma once
#include <list>

#include "CString.h"

struct ST_MSG_ITEM_FOLDER_INFO {
    CString strFolderPath;       // a folder on disk that directly holds message files
    CString strFolderHierarchy;  // "\"-separated path in the folder tree and in the target
    void* hTreeItem = nullptr;   // the tree's own id of the item showing the record; the tree owns it
};

// Lists hold records by pointer; a list either owns its records or points into another list.
using FolderInfoList = std::list<ST_MSG_ITEM_FOLDER_INFO*>;

// Deletes every record of an owning list, in list order, and empties the list.
void DeleteFolderInfoList(FolderInfoList& list);
