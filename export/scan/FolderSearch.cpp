/*
 * Lists the folders at and below a root that directly hold message files. SearchMsgFolders sets up
 * the context and examines the root, then SearchFolder and SearchSubFolders call each other to go
 * down depth first. They share one set of folder identities, so that links cannot lead the search
 * in circles.
 */
#include "FolderSearch.h"

#include "FolderScan.h"

namespace {
// Examines one sub-folder not walked before: a row when it holds message files, then its own
// sub-folders.
void SearchFolder(ST_MSG_SCAN_CONTEXT* context, const CString& subFolder, const CString& labelText,
                  WalkedFolders& walked) {
    FileIdentity identity;
    // A folder without a readable identity is skipped with all below it, as is one already reached
    // by another path.
    if (!GetFileIdentity(subFolder, identity) || !walked.insert(identity).second) return;
    context->pPathLabel->SetWindowText(labelText);
    if (FolderHasMsgFile(context, subFolder)) AddFolderRow(context, subFolder);
    SearchSubFolders(context, subFolder, walked);
}
}  // namespace

void SearchMsgFolders(const CString& root, IGridControl* folderGrid, ITextSink* pathLabel, void* owner,
                      ST_MSG_SCAN_CONTEXT* context) {
    if (!folderGrid || !pathLabel || !owner) return;
    context->pFolderGrid = folderGrid;
    context->pOwner = owner;
    context->pPathLabel = pathLabel;
    pathLabel->SetWindowText(root);
    if (FolderHasMsgFile(context, root)) AddFolderRow(context, root);
    WalkedFolders walked;
    FileIdentity rootIdentity;
    // Entered before the walk, so a link back to the root is not searched again.
    if (GetFileIdentity(root, rootIdentity)) walked.insert(rootIdentity);
    // With "/" as separator, "/data/" and "a" must give "/data/a": a doubled separator would get
    // past IsFolderListed, which compares plain text.
    bool rootEndsWithSeparator = !root.IsEmpty() && root[root.GetLength() - 1] == PATH_SEPARATOR;
    WalkFolder(context, root, true, [&](const CString&, const FindEntry& entry) {
        CString subFolder = rootEndsWithSeparator ? root + entry.name : root + PATH_SEPARATOR + entry.name;
        SearchFolder(context, subFolder, subFolder, walked);
        return true;
    });
    context->pFolderGrid = nullptr;
}

void SearchSubFolders(ST_MSG_SCAN_CONTEXT* context, const CString& folder, WalkedFolders& walked) {
    WalkFolder(context, folder, true, [&](const CString& subFolder, const FindEntry&) {
        // Below the first level the label shows the parent folder, not the one being examined.
        SearchFolder(context, subFolder, folder, walked);
        return true;
    });
}

bool IsFolderListed(ST_MSG_SCAN_CONTEXT* context, const CString& folder) {
    if (!context->pFolderGrid) return false;
    for (const CString& listed : context->pFolderGrid->GetColumnTexts(FOLDER_COLUMN_PATH)) {
        if (listed == folder) return true;
    }
    return false;
}

void AddFolderRow(ST_MSG_SCAN_CONTEXT* context, const CString& folder) {
    // The identity set lasts for one search, so this text comparison is what keeps rows already in
    // the grid from being added again.
    if (!context->pFolderGrid || IsFolderListed(context, folder)) return;
    CGridRow row = context->pFolderGrid->CreateRow();
    row.SetText(FOLDER_COLUMN_PATH, folder);
    row.SetEditable(FOLDER_COLUMN_PATH, false);
    row.SetInteger(FOLDER_COLUMN_UPDATE, 0);
    row.SetEditable(FOLDER_COLUMN_UPDATE, false);
    context->pFolderGrid->AppendRow(row);
}
