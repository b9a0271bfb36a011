// The duplicate checker of incremental mailbox exports: tells whether a source item already has a
// copy in the target folder. The keys of the items there (message identifier and DrevikID stamp)
// are kept in memory up to the batch size and beyond it in a database of the item database
// library, which lives in the program's folder only while the checker is open. A tested key
// that is not found is remembered, so the same item tested again is a duplicate.
//
// The pre-scan and Close run on the export worker, IsDuplicate on the export user-interface
// thread, never at the same time; the multi-row inserts run on up to 50 threads of their own.
#pragma once
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "CString.h"
#include "DatabaseKeyFilter.h"
#include "DrevikDBManagementApi.h"
#include "DuplicateKeyList.h"
#include "DynamicLibrary.h"
#include "InsertSlotPool.h"
#include "ItemDatabaseBinding.h"
#include "OleDispatchDriver.h"
#include "Variant.h"

struct ST_TABLE_DUPLICATE_ITEM_DATA {
    CString strTableName;
    CDuplicateKeyList secondKeys;
    CDuplicateKeyList firstKeys;
};

struct ST_DUPLICATE_TABLE_SET {
    int nCount = 0;  // additions since the set was last emptied
    ST_TABLE_DUPLICATE_ITEM_DATA* pLookupCache = nullptr;  // the table found last
    std::unique_ptr<std::list<std::unique_ptr<ST_TABLE_DUPLICATE_ITEM_DATA>>> pTables;  // null until built
};

// The batch size unless the settings file sets another.
constexpr int DEFAULT_DUPLICATE_BATCH_SIZE = 50000;
// A pending set is written once it holds more pairs than this.
constexpr int PENDING_KEY_FLUSH_COUNT = 5000;

class CDuplicateChecker {
public:
    CDuplicateChecker() = default;
    ~CDuplicateChecker();
    CDuplicateChecker(const CDuplicateChecker&) = delete;
    CDuplicateChecker& operator=(const CDuplicateChecker&) = delete;

    // Prepares a pre-scan: waits for running inserts, empties both key sets, new insert slots.
    void BeginRun();
    // Reads "DupFileName.txt" in the user's data folder: the mode (0 or 3) or -1 when the file sets
    // none. Sets the batch size (50000 unless the file's second line says 20001 to 49999).
    int ReadDuplicateSettings();
    // One row of the pre-scan: an array of the message identifier, the stamp and the submit time.
    void AddExistingItem(const VARIANT& row);
    // Starts the multi-row insert of the table's pending pairs on an insert thread.
    void FlushKeyBatch(ST_TABLE_DUPLICATE_ITEM_DATA& table);
    // FlushKeyBatch for every table of the pending set, which is then emptied.
    void FlushPendingKeys();
    // Returns once no insert runs (ResetInsertSlots until it succeeds).
    void WaitForInserts();
    void SetSearchFolder(const COleDispatchDriver& folder);
    // Forgets every key, releases the library and deletes the database file.
    void Close();
    // True when the item is a duplicate; a key pair that is not found is remembered.
    bool IsDuplicate(const CString& firstKey, const CString& secondKey, const CString& tableName);

    static void BuildDuplicateTables(ST_DUPLICATE_TABLE_SET& set);
    static void ClearDuplicateKeys(ST_DUPLICATE_TABLE_SET& set);
    static void DeleteDuplicateTables(ST_DUPLICATE_TABLE_SET& set);
    static ST_TABLE_DUPLICATE_ITEM_DATA* FindDuplicateTable(ST_DUPLICATE_TABLE_SET& set, const CString& name);

    int GetDuplicateMode() const { return m_nDuplicateMode; }
    void SetDuplicateMode(int mode) { m_nDuplicateMode = mode; }
    bool IsBulkInsert() const { return m_bBulkInsert; }
    void SetBulkInsert(bool bulkInsert) { m_bBulkInsert = bulkInsert; }
    int GetBatchSize() const { return m_nBatchSize; }
    int GetCachedKeyCount() const { return m_nCachedKeyCount; }
    // After the key tables were deleted: the next key counts from the start again.
    void ResetCachedKeyCount() { m_nCachedKeyCount = 0; }
    ST_DUPLICATE_TABLE_SET& GetCacheSet() { return m_CacheSet; }
    ST_DUPLICATE_TABLE_SET& GetPendingSet() { return m_PendingSet; }
    ST_INSERT_SLOT_POOL* GetInsertPool() const { return m_pInsertPool.get(); }
    bool IsLoaded() const { return m_hLibrary != nullptr; }
    bool HasLoadFailed() const { return m_bLoadFailed; }
    const CString& GetLoadError() const { return m_strLoadError; }
    const CString& GetDatabasePath() const { return m_strDatabasePath; }
    const CString& GetDatabaseKey() const { return m_strDatabaseKey; }
    const COleDispatchDriver& GetSearchFolder() const { return m_SearchFolder; }

private:
    void OpenDatabase();
    void BindDll();
    // These take keys cleaned by EscapeSqlValue.
    void InsertKey(const CString& first, const CString& second, const CString& tableName);
    bool FindKeyInDatabase(const CString& first, const CString& second, const CString& tableName);
    bool IsKeyCached(const CString& first, const CString& second, const CString& tableName);
    void CacheKeys(const CString& first, const CString& second, const CString& tableName);
    const char16_t* JoinSql(std::initializer_list<std::u16string_view> pieces);
    void NoteKeysSent(const CString& first, const CString& second);
    void DeleteDatabaseFile();
    void ReleaseKeysAndLibrary();
    static UINT InsertRowThreadProc(void* slot);

    HMODULE m_hLibrary = nullptr;
    CString m_strDatabaseKey;
    int m_nBatchSize = DEFAULT_DUPLICATE_BATCH_SIZE;
    std::unique_ptr<ST_INSERT_SLOT_POOL> m_pInsertPool;
    int m_nDuplicateMode = 0;
    ST_ITEM_DATABASE_ENTRIES m_Entries;
    ST_DUPLICATE_TABLE_SET m_PendingSet;
    ST_DUPLICATE_TABLE_SET m_CacheSet;
    bool m_bBulkInsert = false;
    bool m_bLoadFailed = false;
    int m_nCachedKeyCount = 0;
    CString m_strDatabasePath;
    CString m_strLoadError;
    COleDispatchDriver m_SearchFolder;
    std::u16string m_strSqlText;  // the text of the last single lookup or insert
    // The keys sent into the database since it was created, by column (EID and Subject).
    CDatabaseKeyFilter m_DatabaseFirstKeys, m_DatabaseSecondKeys;
};

// The multi-row INSERT of a pending table's pairs; empty when no pair has a key.
CString BuildKeyBatchInsertSql(const ST_TABLE_DUPLICATE_ITEM_DATA& table);
