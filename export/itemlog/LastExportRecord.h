// The last-export record of a PST export: which PST file was last opened for a PST file name, with
// its password (protected for the current user) and split size, so that an incremental export
// can go on filling that file.
#pragma once
#include <cstdint>

#include "CString.h"

struct ST_LAST_EXPORT_RECORD {
    CString strTargetFolder;
    CString strPstPath;
    CString strPassword;  // in clear here; protected in the file
    int64_t nSplitSize = 0;
    CString strReserved1;
    CString strReserved2;
    int64_t nReserved3 = 0;
    int32_t nReserved4 = 0;
    int32_t nReserved5 = 0;

    // Replaces the file at `path` with the record. False with the system's text when it cannot.
    bool Save(const CString& path, CString& errorText) const;
};

// Reads the record at `path` through a temporary copy. False when the file is missing (errorText
// untouched) or cannot be read in full (errorText says why; the fields read so far are set).
bool LoadLastExportRecord(const CString& path, ST_LAST_EXPORT_RECORD& record, CString& errorText);

// FileLog/<name>.last below the base folder (the folder is created when missing).
CString GetLastExportRecordPath(const CString& baseFolder, const CString& name);

// The PST file an incremental export goes on with: the recorded one while it exists and is below
// the larger of the two split sizes (then `password` becomes the recorded one), else a new unique
// file in the target folder (then `name` may become the name chosen).
CString GetContinuationPstPath(const CString& targetFolder, CString& name, const CString& extension,
                               CString& password, int64_t splitSize);
