// The search for message folders: every folder at or below a root that directly holds message
// files gets one row in the folder grid (column 0 its path, column 2 the integer 0, neither
// editable). Folders are visited depth first, each before its sub-folders, in the order the file
// system lists them; the path label shows where the search is.
//
// Symbolic links to folders are followed, but every real folder (told apart by device and inode)
// is walked and listed once only, under the first path that reaches it: a cycle of links would
// otherwise be walked for ever, and links that join again (folders each holding two links to the
// next) would walk one folder once per path, exponentially many times.
#pragma once
#include <set>

#include "CString.h"
#include "FileSystem.h"
#include "MsgScanContext.h"

// Folder grid columns that the search fills.
enum : int { FOLDER_COLUMN_PATH = 0, FOLDER_COLUMN_HIERARCHY = 1, FOLDER_COLUMN_UPDATE = 2 };

// The folders one search has walked already.
using WalkedFolders = std::set<FileIdentity>;

// Does nothing without grid, label or owner.
void SearchMsgFolders(const CString& root, IGridControl* folderGrid, ITextSink* pathLabel, void* owner,
                      ST_MSG_SCAN_CONTEXT* context);
// The recursive step below a folder that is in `walked` already.
void SearchSubFolders(ST_MSG_SCAN_CONTEXT* context, const CString& folder, WalkedFolders& walked);
// Whether column 0 of a row of the context's folder grid holds the folder, compared exactly (the
// file system tells "Mail" from "mail"); false without a grid.
bool IsFolderListed(ST_MSG_SCAN_CONTEXT* context, const CString& folder);
// A row for the folder unless it is listed already; nothing without a grid.
void AddFolderRow(ST_MSG_SCAN_CONTEXT* context, const CString& folder);
