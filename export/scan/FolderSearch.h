// The search for message folders: every folder at or below a root that directly holds message
// files gets one row in the folder grid (column 0 its path, column 2 the integer 0, neither
// editable). Folders are visited depth first, each before its sub-folders, in the order the file
// system lists them; the path label shows where the search is.
//
// Symbolic links to folders are followed unless they lead back to a folder on the current path
// (the root down to the folder being walked, compared by real path): such a link would make the
// search walk a cycle for ever, so it is left out, rows and all.
#pragma once
#include <string>
#include <vector>

#include "CString.h"
#include "MsgScanContext.h"

// Folder grid columns that the search fills.
enum : int { FOLDER_COLUMN_PATH = 0, FOLDER_COLUMN_HIERARCHY = 1, FOLDER_COLUMN_UPDATE = 2 };

// The real paths (UTF-8) of the folders from the search root down to the folder being walked.
using SearchPath = std::vector<std::string>;

// Does nothing without grid, label or owner.
void SearchMsgFolders(const CString& root, IGridControl* folderGrid, ITextSink* pathLabel, void* owner,
                      ST_MSG_SCAN_CONTEXT* context);
// The recursive step below a folder whose real path is the last of `path`.
void SearchSubFolders(ST_MSG_SCAN_CONTEXT* context, const CString& folder, SearchPath& path);
// Whether column 0 of a row of the context's folder grid holds the folder, compared in lower
// case; false without a grid.
bool IsFolderListed(ST_MSG_SCAN_CONTEXT* context, const CString& folder);
// A row for the folder unless it is listed already; nothing without a grid.
void AddFolderRow(ST_MSG_SCAN_CONTEXT* context, const CString& folder);
