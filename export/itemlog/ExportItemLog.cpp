/*
 * Remembers exported items by building SQL texts and passing them to functions bound from a
 * library at run time. BindDll has to come first; Open then sets m_strKey, which the later
 * database calls pass along to say which database they mean. SaveLastExport switches m_bActive,
 * and without it IsItemLogged finds nothing and LogItem writes nothing. The calls that need the
 * library return false while it is not loaded.
 */
#include "ExportItemLog.h"

#include "FileHelpers.h"
#include "FileSystem.h"
#include "ItemDatabaseBinding.h"
#include "LastExportRecord.h"
#include "SqlText.h"

CString GetNameAsFileName(const CString& name) {
    CString fileName = name;
    fileName.Replace(PATH_SEPARATOR, u'_');
    return fileName;
}

CString GetItemLogDatabasePath(const CString& targetFolder, const CString& name) {
    return EnsureSubFolder(targetFolder, u"ItemLog") + PATH_SEPARATOR + GetNameAsFileName(name) + u".dat";
}

CExportItemLog::~CExportItemLog() { ReleaseDll(); }

bool CExportItemLog::BindDll() {
    // The earlier handle is given back only after the new load, so that the library stays loaded.
    HMODULE previous = m_hLibrary;
    m_hLibrary = LoadItemDatabaseLibrary(m_strLoadError);
    if (previous) FreeLibrary(previous);
    // Runs after a failed load too: a null module gives null entries, which replace pointers into
    // the library just released.
    m_Entries = BindItemDatabaseEntries(m_hLibrary);
    return m_hLibrary != nullptr;
}

bool CExportItemLog::Open(const CString& targetFolder, const CString& name, bool incremental) {
    // Set before anything can fail, so later calls use the new name even when Open returns false.
    m_strKey = name;
    const CString path = GetItemLogDatabasePath(targetFolder, name);
    // A full export must not find rows of an earlier one, so the old file goes before the library
    // opens the path.
    if (!incremental && PathExists(path)) DeleteFileW(path);
    if (!m_hLibrary || !m_Entries.pfnCreateDataBase) return false;
    return m_Entries.pfnCreateDataBase(path, u"", u"", m_strKey) != 0;
}

bool CExportItemLog::IsItemLogged(const CString& itemKey, const CString& tableName) {
    if (!m_hLibrary) return false;
    CString key = itemKey;
    EscapeSqlValue(key);
    // Cleaning can empty a key, for example one of spaces or just "--"; such an item counts as not
    // logged.
    if (!m_bActive || key.IsEmpty()) return false;
    const CString table = SqlTableName(tableName);
    // Key a'b and table Inbox give: SELECT * FROM 'Inbox' where EID = 'a''b' LIMIT 1. The value
    // for <<Col1>> has no place in this template and is ignored.
    const CString sql = FillSqlTemplate(u"SELECT * FROM '<<TN>>' where <<Col2>> = '<<EID>>' LIMIT 1",
                                        {{u"<<EID>>", key.str()},
                                         {u"<<TN>>", table.str()},
                                         {u"<<Col1>>", u"Subject"},
                                         {u"<<Col2>>", u"EID"}});
    return m_Entries.pfnIsRowFound && m_Entries.pfnIsRowFound(sql, m_strKey) != 0;
}

bool CExportItemLog::LogItem(const CString& itemKey, const CString& tableName) {
    if (!m_hLibrary) return false;
    CString key = itemKey;
    EscapeSqlValue(key);
    // With logging off there is nothing to write, which counts as success; an empty key fails only
    // while logging is on.
    if (!m_bActive) return true;
    if (key.IsEmpty()) return false;
    const CString table = SqlTableName(tableName);
    // Subject is stored empty, since IsItemLogged looks rows up by EID alone.
    const CString sql = FillSqlTemplate(u"INSERT INTO '<<TN>>' (<<Col1>>, <<Col2>>) VALUES ('<<S>>','<<EID>>')",
                                        {{u"<<S>>", u""},
                                         {u"<<EID>>", key.str()},
                                         {u"<<TN>>", table.str()},
                                         {u"<<Col1>>", u"Subject"},
                                         {u"<<Col2>>", u"EID"}});
    return m_Entries.pfnInsertRow && m_Entries.pfnInsertRow(sql, m_strKey) != 0;
}

bool CExportItemLog::Close() {
    if (!m_hLibrary) return false;
    // Disconnects the database of the current key only; the library stays loaded and m_bActive
    // keeps its value, so another Open can follow.
    return m_Entries.pfnDisconnectDataBase && m_Entries.pfnDisconnectDataBase(m_strKey) != 0;
}

void CExportItemLog::SaveLastExport(const CString& targetFolder, const CString& pstPath, const CString& name,
                                    const CString& password, int64_t splitSize) {
    // Switched off first, so that the early return cannot leave logging on from the previous PST
    // file.
    m_bActive = false;
    if (targetFolder.IsEmpty() || pstPath.IsEmpty() || name.IsEmpty()) return;
    m_bActive = true;
    ST_LAST_EXPORT_RECORD record;
    record.strTargetFolder = targetFolder;
    record.strPstPath = pstPath;
    record.strPassword = password;
    record.nSplitSize = splitSize;
    CString errorText;
    // The result is not passed on: logging stays on even when the record cannot be written.
    record.Save(GetLastExportRecordPath(targetFolder, name), errorText);
}

void CExportItemLog::ReleaseDll() { ReleaseItemDatabaseLibrary(m_hLibrary, m_Entries); }
