#include "FileHelpers.h"

#include "FileSystem.h"
#include "Guid.h"
#include "SpecialFolders.h"
#include "SystemError.h"

namespace {
const char16_t kSeparator = PATH_SEPARATOR;
const char16_t kSeparatorText[] = {PATH_SEPARATOR, 0};

CString WithoutTrailingSeparators(CString path) {
    path.TrimRight(kSeparator);
    return path;
}

CString Join(const CString& folder, const CString& name) {
    return WithoutTrailingSeparators(folder) + kSeparatorText + name;
}

CString WithExtension(const CString& path, const CString& extension) {
    return extension.IsEmpty() ? path : path + u"." + extension;
}

// Removes the run of dots at the end ("..." becomes "").
void CutTrailingDots(CString& text) { text.TrimRight(u'.'); }
}  // namespace

CString CreateGuidString() { return StringFromGUID(CoCreateGuid()); }

CString GetTempFolderPath() { return WithoutTrailingSeparators(GetTempPathW()); }

CString GetApplicationFolder() {
    CString program = GetModuleFileNameW();
    int last = program.ReverseFind(kSeparator);
    return WithoutTrailingSeparators(last < 0 ? CString() : program.Left(last));
}

int64_t GetFileSize64(const CString& path) { return GetFileSizeOf(path); }

CString SanitizeFolderName(const CString& text) {
    CString name = text;
    for (char16_t ch : u"\n\t\r*/?<>\"|:\\") {
        if (ch) name.Remove(ch);
    }
    name.Trim();
    for (char16_t ch = 1; ch <= 31; ++ch) name.Remove(ch);
    name.Trim();
    CutTrailingDots(name);
    name.Trim();
    return name;
}

CString SanitizeFileName(const CString& text) {
    CString name = text;
    for (char16_t ch : u"\\/:*?\"<>|") {
        if (ch) name.Replace(ch, u'_');
    }
    name.Trim();
    CutTrailingDots(name);
    name.Trim();
    return name;
}

CString CreateFolderLevel(const CString& parent, const CString& name) {
    CString path = Join(parent, SanitizeFolderName(name));
    if (path.GetLength() > MAX_FOLDER_PATH_LENGTH) path = WithoutTrailingSeparators(path.Left(MAX_FOLDER_PATH_LENGTH));
    if (!PathExists(path)) CreateDirectoryW(path);
    return path;
}

CString CreateFolderPath(const CString& path) {
    CString rest = path;
    CString built;
    if (!rest.IsEmpty() && rest[0] == kSeparator) {
        // An absolute path: the root stands where a drive would, and is not created.
        built = kSeparatorText;
        rest.TrimLeft(kSeparator);
    } else {
        int first = rest.Find(kSeparator);
        if (first >= 1) {
            built = rest.Left(first);
            rest = rest.Mid(first + 1);
        }
    }
    if (built.IsEmpty()) return CString();
    int next;
    while ((next = rest.Find(kSeparator)) >= 1) {
        built = CreateFolderLevel(built, rest.Left(next));
        rest = rest.Mid(next + 1);
    }
    if (!rest.IsEmpty()) built = CreateFolderLevel(built, rest);
    return built;
}

CString EnsureSubFolder(const CString& parent, const CString& name) {
    CString path = Join(parent, SanitizeFolderName(name));
    if (!PathExists(path)) path = CreateFolderPath(path);
    return path;
}

CString EnsureFolderPath(const CString& path) { return PathExists(path) ? path : CreateFolderPath(path); }

BOOL DeleteFileInFolder(const CString& folder, const CString& fileName) {
    return DeleteFileW(Join(folder, fileName));
}

void DeleteSubFolderTree(const CString& parentIn, const CString& nameIn) {
    CString parent = parentIn, name = nameIn;
    parent.Trim();
    name.Trim();
    if (parent.IsEmpty() || name.IsEmpty()) return;
    CString path = Join(parent, name);
    for (const FindEntry& entry : ListDirectory(path)) {
        if (entry.name == u"." || entry.name == u"..") continue;
        // A link is removed as a link: what it points to is never entered.
        if (entry.isDirectory && !entry.isLink) DeleteSubFolderTree(path, entry.name);
        else DeleteFileInFolder(path, entry.name);
    }
    RemoveDirectoryW(path);
}

void DeleteFolderTree(const CString& folderIn) {
    CString folder = folderIn;
    folder.Trim();
    if (folder.IsEmpty() || !PathExists(folder)) return;
    folder = WithoutTrailingSeparators(folder);
    int last = folder.ReverseFind(kSeparator);
    if (last >= 1) DeleteSubFolderTree(folder.Left(last), folder.Mid(last + 1));
    else if (last == 0) DeleteSubFolderTree(kSeparatorText, folder.Mid(1));  // a folder right below the root
}

CString GetSystemErrorText(DWORD code) { return FormatSystemMessage(code); }

BOOL FileExistsInFolder(const CString& folderIn, const CString& nameIn, const CString& extensionIn) {
    CString folder = folderIn, name = nameIn, extension = extensionIn;
    folder.Trim();
    name.Trim();
    if (folder.IsEmpty() || name.IsEmpty()) return FALSE;
    extension.Trim();
    return PathExists(WithExtension(Join(folder, name), extension)) ? TRUE : FALSE;
}

CString GetUniqueFilePath(const CString& folderIn, CString& name, CString& extension) {
    CString folder = folderIn;
    name = SanitizeFolderName(name);
    extension = SanitizeFolderName(extension);
    if (name.IsEmpty()) name = u"Unknown";
    extension.Trim(u'.');
    if (!PathExists(folder)) folder = CreateFolderPath(folder);
    CString path = WithExtension(Join(folder, name), extension);
    if (path.GetLength() > MAX_FOLDER_PATH_LENGTH) {
        int room = 239 - extension.GetLength() - folder.GetLength();
        if (room > 0) name = name.Left(room);
    }
    CString candidate = name;
    for (int counter = 1; FileExistsInFolder(folder, candidate, extension); ++counter) {
        candidate.Format(u"%s%d", name, counter);
    }
    name = candidate;
    return WithExtension(Join(folder, name), extension);
}
