// File, folder and name helpers shared by the whole program. File-system paths use "/" as
// separator; the root "/" plays the part a drive letter plays on Windows: it is the first
// component of an absolute path, taken as it is and never created. Folder paths are returned
// without a trailing separator. No function reports failures other than through its result.
#pragma once
#include <cstdint>

#include "CString.h"
#include "WinTypes.h"

CString CreateGuidString();              // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
CString GetTempFolderPath();             // the user's private temporary folder
CString GetApplicationFolder();          // the folder of the running program
int64_t GetFileSize64(const CString& path);  // -1 when the file cannot be read
CString EnsureSubFolder(const CString& parent, const CString& name);
CString CreateFolderLevel(const CString& parent, const CString& name);
CString CreateFolderPath(const CString& path);
CString EnsureFolderPath(const CString& path);
BOOL DeleteFileInFolder(const CString& folder, const CString& fileName);
void DeleteSubFolderTree(const CString& parent, const CString& name);
void DeleteFolderTree(const CString& folder);
CString GetSystemErrorText(DWORD code);  // "" when the system has no text for the code
CString SanitizeFileName(const CString& text);
CString SanitizeFolderName(const CString& text);
CString GetUniqueFilePath(const CString& folder, CString& name, CString& extension);
BOOL FileExistsInFolder(const CString& folder, const CString& name, const CString& extension);

// The longest folder path the folder helpers create.
constexpr int MAX_FOLDER_PATH_LENGTH = 240;
