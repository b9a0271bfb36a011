#include "FolderSearch.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "FolderScan.h"

namespace {
std::string JoinRealPath(const std::string& parent, const CString& name) {
    return parent.ends_with('/') ? parent + name.ToUtf8() : parent + "/" + name.ToUtf8();
}

std::string RealPathOf(const CString& folder) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(folder.ToUtf8(), error);
    return error ? folder.ToUtf8() : real.string();
}

// The real path of a sub-folder to search, or nothing for a link that leads back onto the path
// (or that cannot be resolved).
std::optional<std::string> RealPathToSearch(const SearchPath& path, const CString& subFolder, const FindEntry& entry) {
    if (!entry.isLink) return JoinRealPath(path.back(), entry.name);
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(subFolder.ToUtf8(), error);
    if (error || std::find(path.begin(), path.end(), real.string()) != path.end()) return std::nullopt;
    return real.string();
}

// Examines one sub-folder: a row when it holds message files, then its own sub-folders.
void SearchFolder(ST_MSG_SCAN_CONTEXT* context, const CString& subFolder, const CString& labelText,
                  const FindEntry& entry, SearchPath& path) {
    std::optional<std::string> real = RealPathToSearch(path, subFolder, entry);
    if (!real) return;
    context->pPathLabel->SetWindowText(labelText);
    if (FolderHasMsgFile(context, subFolder)) AddFolderRow(context, subFolder);
    path.push_back(*real);
    SearchSubFolders(context, subFolder, path);
    path.pop_back();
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
    SearchPath path{RealPathOf(root)};
    bool rootEndsWithSeparator = !root.IsEmpty() && root[root.GetLength() - 1] == PATH_SEPARATOR;
    WalkFolder(context, root, true, [&](const CString&, const FindEntry& entry) {
        CString subFolder = rootEndsWithSeparator ? root + entry.name : root + PATH_SEPARATOR + entry.name;
        SearchFolder(context, subFolder, subFolder, entry, path);
        return true;
    });
    context->pFolderGrid = nullptr;
}

void SearchSubFolders(ST_MSG_SCAN_CONTEXT* context, const CString& folder, SearchPath& path) {
    WalkFolder(context, folder, true, [&](const CString& subFolder, const FindEntry& entry) {
        SearchFolder(context, subFolder, folder, entry, path);
        return true;
    });
}

bool IsFolderListed(ST_MSG_SCAN_CONTEXT* context, const CString& folder) {
    if (!context->pFolderGrid) return false;
    CString key = folder;
    key.MakeLower();
    for (CString listed : context->pFolderGrid->GetColumnTexts(FOLDER_COLUMN_PATH)) {
        if (listed.MakeLower() == key) return true;
    }
    return false;
}

void AddFolderRow(ST_MSG_SCAN_CONTEXT* context, const CString& folder) {
    if (!context->pFolderGrid || IsFolderListed(context, folder)) return;
    CGridRow row = context->pFolderGrid->CreateRow();
    row.SetText(FOLDER_COLUMN_PATH, folder);
    row.SetEditable(FOLDER_COLUMN_PATH, false);
    row.SetInteger(FOLDER_COLUMN_UPDATE, 0);
    row.SetEditable(FOLDER_COLUMN_UPDATE, false);
    context->pFolderGrid->AppendRow(row);
}
