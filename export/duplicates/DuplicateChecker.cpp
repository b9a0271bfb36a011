/*
 * Decides whether an item is a repeat by comparing its two cleaned keys with those noted earlier.
 * Pre-scan rows enter through AddExistingItem and tested items through IsDuplicate; both fill the
 * memory set up to the batch size and send later keys to a database created on first need. With
 * bulk insert on, pre-scan pairs gather in the pending set and slot threads write them, using this
 * object's library entries and database key. BeginRun therefore comes first, and FlushPendingKeys
 * and WaitForInserts must follow the pre-scan before lookups can see every pair.
 */
#include "DuplicateChecker.h"

#include "CWinThread.h"
#include "FileHelpers.h"
#include "FileSystem.h"
#include "ItemDatabaseBinding.h"
#include "SpecialFolders.h"
#include "SqlText.h"

namespace {
const char16_t kItemTable[] = u"ItemLog";

// Value `index` of a pre-scan row when it is text, else "".
CString RowText(const VARIANT& row, LONG index) {
    if (row.vt != (VT_ARRAY | VT_VARIANT) || !row.parray) return CString();
    VARIANT value;
    if (FAILED(SafeArrayGetElement(row.parray, row.parray->lowerBound + index, &value)) || value.vt != VT_BSTR) {
        return CString();
    }
    return CString(value.bstrVal ? value.bstrVal : u"");
}

// The table's name for its place between single quotes; `escaped` holds it when it had to change.
std::u16string_view QuotableTableName(const CString& table, CString& escaped) {
    // The view points into `table` or `escaped`, so both must outlive it.
    if (table.str().find(u'\'') == std::u16string::npos) return table.str();
    escaped = SqlTableName(table);
    return escaped.str();
}

}  // namespace

// Pairs the lists by index, which suits the pending set, where both lists grow together even when
// one key is empty; the memory set skips empty keys, so its indexes do not match. Keys must
// already be escaped, as they go between quotes unchanged. Pairs (first m1, second s1) and (first
// empty, second s2) give VALUES ('s1','m1'),('s2','').
CString BuildKeyBatchInsertSql(const ST_TABLE_DUPLICATE_ITEM_DATA& table) {
    CString values;
    for (int i = 0; i < table.secondKeys.GetCount(); ++i) {
        const CString& second = table.secondKeys.GetAt(i);
        const CString first = i < table.firstKeys.GetCount() ? table.firstKeys.GetAt(i) : CString();
        if (second.IsEmpty() && first.IsEmpty()) continue;
        if (!values.IsEmpty()) values += u",";
        values += u"('" + second + u"','" + first + u"')";
    }
    if (values.IsEmpty()) return CString();
    const CString tableName = SqlTableName(table.strTableName);
    return FillSqlTemplate(u"INSERT INTO '<<TN>>' (<<Col1>>,<<Col2>>) VALUES <<VALUE>>",
                           {{u"<<TN>>", tableName.str()},
                            {u"<<Col1>>", u"Subject"},
                            {u"<<Col2>>", u"EID"},
                            {u"<<VALUE>>", values.str()}});
}

CDuplicateChecker::~CDuplicateChecker() {
    // The insert threads use this object's library and entries, so they must finish before either
    // is released.
    WaitForInserts();
    ReleaseKeysAndLibrary();
    DeleteDuplicateTables(m_CacheSet);
    DeleteDuplicateTables(m_PendingSet);
    DestroyInsertSlotPool(m_pInsertPool);
}

void CDuplicateChecker::BeginRun() {
    WaitForInserts();
    m_nCachedKeyCount = 0;
    // BuildDuplicateTables keeps tables that exist already, so their old keys have to be emptied
    // here. A database still open from an earlier run is left open; Close is what drops it.
    ClearDuplicateKeys(m_CacheSet);
    BuildDuplicateTables(m_CacheSet);
    ClearDuplicateKeys(m_PendingSet);
    BuildDuplicateTables(m_PendingSet);
    DestroyInsertSlotPool(m_pInsertPool);
    m_pInsertPool = CreateInsertSlotPool();
}

void CDuplicateChecker::WaitForInserts() {
    while (!ResetInsertSlots(m_pInsertPool.get())) {
    }
}

void CDuplicateChecker::BuildDuplicateTables(ST_DUPLICATE_TABLE_SET& set) {
    set.nCount = 0;
    if (set.pTables) return;
    set.pTables = std::make_unique<std::list<std::unique_ptr<ST_TABLE_DUPLICATE_ITEM_DATA>>>();
    auto table = std::make_unique<ST_TABLE_DUPLICATE_ITEM_DATA>();
    table->strTableName = kItemTable;
    set.pTables->push_back(std::move(table));
}

ST_TABLE_DUPLICATE_ITEM_DATA* CDuplicateChecker::FindDuplicateTable(ST_DUPLICATE_TABLE_SET& set,
                                                                    const CString& name) {
    if (!set.pTables) {
        set.pLookupCache = nullptr;
        return nullptr;
    }
    // The pointer is not owned; ClearDuplicateKeys and DeleteDuplicateTables null it before the
    // tables can go away.
    if (set.pLookupCache && set.pLookupCache->strTableName == name) return set.pLookupCache;
    set.pLookupCache = nullptr;
    for (const auto& table : *set.pTables) {
        if (table->strTableName == name) {
            set.pLookupCache = table.get();
            break;
        }
    }
    return set.pLookupCache;
}

void CDuplicateChecker::ClearDuplicateKeys(ST_DUPLICATE_TABLE_SET& set) {
    set.nCount = 0;
    set.pLookupCache = nullptr;
    if (!set.pTables) return;
    for (const auto& table : *set.pTables) {
        table->secondKeys.RemoveAll();
        table->firstKeys.RemoveAll();
    }
}

void CDuplicateChecker::DeleteDuplicateTables(ST_DUPLICATE_TABLE_SET& set) {
    set.nCount = 0;
    set.pLookupCache = nullptr;
    set.pTables.reset();
}

void CDuplicateChecker::AddExistingItem(const VARIANT& row) {
    CString first = RowText(row, 0);
    CString second = RowText(row, 1);
    EscapeSqlValue(first);
    EscapeSqlValue(second);
    // The limit counts keys, not pairs: with the default of 50000, 25000 items that have both keys
    // fill the memory set.
    if (m_nCachedKeyCount < m_nBatchSize) {
        CacheKeys(first, second, kItemTable);
        return;
    }
    // The first pair past the limit goes through InsertKey even in bulk mode, because that call
    // opens the database; later ones find the library loaded and are gathered instead.
    if (!m_bBulkInsert || !m_hLibrary) {
        InsertKey(first, second, kItemTable);
        return;
    }
    if (first.IsEmpty() && second.IsEmpty()) return;
    ST_TABLE_DUPLICATE_ITEM_DATA* table = FindDuplicateTable(m_PendingSet, kItemTable);
    if (!table) return;
    // Noted now although the row is written later. Lookups do not search the pending set, so the
    // pair can be found once its batch has been inserted.
    NoteKeysSent(first, second);
    table->firstKeys.AddTail(first);
    table->secondKeys.AddTail(second);
    if (++m_PendingSet.nCount > PENDING_KEY_FLUSH_COUNT) FlushPendingKeys();
}

void CDuplicateChecker::FlushPendingKeys() {
    if (m_PendingSet.pTables) {
        for (const auto& table : *m_PendingSet.pTables) FlushKeyBatch(*table);
    }
    // Each batch's SQL text has been built and handed to its slot by now, so the keys can go while
    // the inserts still run.
    ClearDuplicateKeys(m_PendingSet);
}

void CDuplicateChecker::CacheKeys(const CString& first, const CString& second, const CString& tableName) {
    ST_TABLE_DUPLICATE_ITEM_DATA* table = FindDuplicateTable(m_CacheSet, tableName);
    if (!table) return;
    // A pair adds up to 2 to the key count but at most 1 to nCount. From 49999 a pair with both
    // keys leads to 50001, one past the default batch size.
    const int before = m_nCachedKeyCount;
    if (!second.IsEmpty()) {
        table->secondKeys.AddTail(second);
        ++m_nCachedKeyCount;
    }
    if (!first.IsEmpty()) {
        table->firstKeys.AddTail(first);
        ++m_nCachedKeyCount;
    }
    if (m_nCachedKeyCount != before) ++m_CacheSet.nCount;
}

bool CDuplicateChecker::IsKeyCached(const CString& first, const CString& second, const CString& tableName) {
    ST_TABLE_DUPLICATE_ITEM_DATA* table = FindDuplicateTable(m_CacheSet, tableName);
    if (!table || (first.IsEmpty() && second.IsEmpty())) return false;
    // The second key alone decides when there is one; the first serves pairs without it.
    // FindKeyInDatabase prefers the first key instead.
    if (!second.IsEmpty()) return table->secondKeys.Contains(second);
    return table->firstKeys.Contains(first);
}

// Keys that clean to nothing are not looked up: "''" would match every row without that key. Nor
// are keys that were never sent into the database: every row there was sent by this checker.
bool CDuplicateChecker::FindKeyInDatabase(const CString& first, const CString& second, const CString& tableName) {
    if ((first.IsEmpty() && second.IsEmpty()) || !m_hLibrary || !m_Entries.pfnIsRowFound) return false;
    if (first.IsEmpty() ? !m_DatabaseSecondKeys.MayHold(second.str()) : !m_DatabaseFirstKeys.MayHold(first.str())) {
        return false;
    }
    CString escaped;
    const std::u16string_view table = QuotableTableName(tableName, escaped);
    const char16_t* sql = first.IsEmpty()
                              ? JoinSql({u"SELECT * FROM '", table, u"' where Subject = '", second.str(), u"' LIMIT 1"})
                              : JoinSql({u"SELECT * FROM '", table, u"' where EID = '", first.str(), u"' LIMIT 1"});
    return m_Entries.pfnIsRowFound(sql, m_strDatabaseKey) != 0;
}

// The texts of single lookups and inserts are written into one buffer that keeps its room.
const char16_t* CDuplicateChecker::JoinSql(std::initializer_list<std::u16string_view> pieces) {
    // The returned text lasts until the next call, and no piece may point into this buffer, which
    // is emptied first. Insert threads carry their SQL in their slots and must not use it.
    m_strSqlText.clear();
    for (std::u16string_view piece : pieces) m_strSqlText.append(piece);
    return m_strSqlText.c_str();
}

// Escaping comes first so that the memory set, the key filters and the SQL text work with the same
// form of a key. A miss is stored, so in mode 0 a second call with the same keys can find it. A
// pair with both keys empty is neither stored nor a duplicate.
bool CDuplicateChecker::IsDuplicate(const CString& firstKey, const CString& secondKey, const CString& tableName) {
    CString first = firstKey, second = secondKey;
    EscapeSqlValue(first);
    EscapeSqlValue(second);
    // Mode 3 finds nothing: its search of the target folder never has a folder to search.
    const bool found = m_nDuplicateMode == 0 &&
                       (IsKeyCached(first, second, tableName) || FindKeyInDatabase(first, second, tableName));
    if (found) return true;
    if (m_nCachedKeyCount < m_nBatchSize) CacheKeys(first, second, tableName);
    else InsertKey(first, second, tableName);
    return false;
}

void CDuplicateChecker::InsertKey(const CString& first, const CString& second, const CString& tableName) {
    OpenDatabase();
    if (!m_hLibrary || !m_Entries.pfnInsertRow || (first.IsEmpty() && second.IsEmpty())) return;
    CString escaped;
    const std::u16string_view table = QuotableTableName(tableName, escaped);
    const char16_t* sql = JoinSql({u"INSERT INTO '", table, u"' (Subject,EID) VALUES ('", second.str(), u"','",
                                   first.str(), u"')"});
    NoteKeysSent(first, second);
    m_Entries.pfnInsertRow(sql, m_strDatabaseKey);
}

// The table is not told apart: a key sent into any table may be found in every one.
void CDuplicateChecker::NoteKeysSent(const CString& first, const CString& second) {
    if (!first.IsEmpty()) m_DatabaseFirstKeys.Add(first.str());
    if (!second.IsEmpty()) m_DatabaseSecondKeys.Add(second.str());
}

void CDuplicateChecker::OpenDatabase() {
    if (m_hLibrary) return;
    DeleteDatabaseFile();
    // A failed load is remembered until the keys are released, so it is not tried again for every
    // further key.
    if (m_bLoadFailed) return;
    BindDll();
    if (!m_hLibrary) return;
    // The GUID is both file name and database key, so each opening gets a file of its own, and the
    // key filters are emptied to match.
    const CString guid = CreateGuidString();
    m_strDatabasePath = EnsureSubFolder(GetUserDataFolder(), u"DupIDF") + PATH_SEPARATOR + guid + u".dat";
    m_strDatabaseKey = guid;
    m_DatabaseFirstKeys.Clear();
    m_DatabaseSecondKeys.Clear();
    if (m_Entries.pfnCreateDataBase) m_Entries.pfnCreateDataBase(m_strDatabasePath, u"", u"", m_strDatabaseKey);
}

void CDuplicateChecker::BindDll() {
    if (m_hLibrary) return;
    m_hLibrary = LoadItemDatabaseLibrary(m_strLoadError);
    if (!m_hLibrary) {
        m_bLoadFailed = true;
        return;
    }
    m_Entries = BindItemDatabaseEntries(m_hLibrary);
}

void CDuplicateChecker::DeleteDatabaseFile() {
    if (!m_strDatabasePath.IsEmpty() && PathExists(m_strDatabasePath)) DeleteFileW(m_strDatabasePath);
}

void CDuplicateChecker::FlushKeyBatch(ST_TABLE_DUPLICATE_ITEM_DATA& table) {
    CString sql = BuildKeyBatchInsertSql(table);
    if (sql.IsEmpty()) return;
    // Waits while all 50 slots are busy, which holds the caller back when inserts are slow; null
    // means there is no pool because BeginRun has not run.
    ST_INSERT_SLOT* slot = GetFreeInsertSlot(m_pInsertPool.get());
    if (!slot) return;
    // The event must be unsignalled before the thread starts, or the slot could pass for free
    // while its insert runs.
    slot->freeEvent.ResetEvent();
    slot->strSQL = std::move(sql);
    slot->pChecker = this;
    // When no thread can be started, the insert runs here rather than being lost.
    if (!AfxBeginThread(InsertRowThreadProc, slot, THREAD_PRIORITY_NORMAL)) InsertRowThreadProc(slot);
}

UINT CDuplicateChecker::InsertRowThreadProc(void* param) {
    auto* slot = static_cast<ST_INSERT_SLOT*>(param);
    if (!slot) return 0;
    const CDuplicateChecker* checker = slot->pChecker;
    if (checker && checker->m_hLibrary && checker->m_Entries.pfnInsertRow) {
        checker->m_Entries.pfnInsertRow(slot->strSQL, checker->m_strDatabaseKey);
    }
    slot->freeEvent.SetEvent();  // the slot is the worker's again from here on
    return 0;
}

void CDuplicateChecker::SetSearchFolder(const COleDispatchDriver& folder) { m_SearchFolder = folder; }

void CDuplicateChecker::Close() {
    // The library is released below: no insert thread may still be inside it.
    WaitForInserts();
    ReleaseKeysAndLibrary();
    m_SearchFolder.ReleaseDispatch();
}

void CDuplicateChecker::ReleaseKeysAndLibrary() {
    m_nCachedKeyCount = 0;
    ClearDuplicateKeys(m_CacheSet);
    ClearDuplicateKeys(m_PendingSet);
    m_bLoadFailed = false;
    // The library goes first in case it still holds the file open, which can block deletion on
    // Windows. The path is kept, so OpenDatabase tries again if the file is still there.
    ReleaseItemDatabaseLibrary(m_hLibrary, m_Entries);
    DeleteDatabaseFile();
    m_DatabaseFirstKeys.Clear();
    m_DatabaseSecondKeys.Clear();
}
