// The item log of PST exports: one row per item exported to a PST file of a given name, kept in a
// database of the item database library beside the PST files, so that an incremental export
// skips what an earlier one exported. Also writes the last-export record of each PST file opened.
// Used by one thread at a time.
#pragma once
#include <cstdint>

#include "CString.h"
#include "DrevikDBManagementApi.h"
#include "DynamicLibrary.h"
#include "ItemDatabaseBinding.h"

class CExportItemLog {
public:
    CExportItemLog() = default;
    ~CExportItemLog();  // releases the library when the run did not
    CExportItemLog(const CExportItemLog&) = delete;
    CExportItemLog& operator=(const CExportItemLog&) = delete;

    // Loads the library and binds its entry points; a failure shows its message box. True when
    // the library was loaded.
    bool BindDll();
    // Key := name; opens ItemLog/<name>.dat below the target folder, after deleting it when the
    // export is not incremental.
    bool Open(const CString& targetFolder, const CString& name, bool incremental);
    bool IsItemLogged(const CString& itemKey, const CString& tableName);
    bool LogItem(const CString& itemKey, const CString& tableName);
    bool Close();
    // Writes the last-export record and turns logging on; with an empty target folder, PST path or
    // name, writes nothing and turns logging off.
    void SaveLastExport(const CString& targetFolder, const CString& pstPath, const CString& name,
                        const CString& password, int64_t splitSize);
    // The end of a run: closes every database of the library and releases it.
    void ReleaseDll();

    bool IsLoaded() const { return m_hLibrary != nullptr; }
    bool IsActive() const { return m_bActive; }
    const CString& GetLoadError() const { return m_strLoadError; }

private:
    HMODULE m_hLibrary = nullptr;
    bool m_bActive = false;
    CString m_strKey;
    CString m_strLoadError;
    ST_ITEM_DATABASE_ENTRIES m_Entries;
};

// The item log database of a PST file name: ItemLog/<name>.dat below the target folder (the
// folder is created when missing).
CString GetItemLogDatabasePath(const CString& targetFolder, const CString& name);

// A PST file name as a file name: a path separator in it must not lead out of the folder.
CString GetNameAsFileName(const CString& name);
