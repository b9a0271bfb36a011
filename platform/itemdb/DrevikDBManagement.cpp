// The exported functions of the item database library. Keys address open databases until they
// are disconnected; a call under a key that addresses none answers false.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "DrevikDBManagementApi.h"
#include "ItemDatabase.h"

#define ITEMDB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Keys by length, then by their bytes: one memcmp instead of a loop over the characters.
struct KeyOrder {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) < 0;
    }
};

std::mutex g_lock;  // guards g_databases; each database guards itself
using DatabaseMap = std::map<std::u16string, std::shared_ptr<ItemDatabase>, KeyOrder>;
DatabaseMap g_databases;

std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The database stays open while a call uses it, even when another thread disconnects its key.
std::shared_ptr<ItemDatabase> Find(const char16_t* key) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_databases.find(std::u16string_view(key ? key : u""));
    return it == g_databases.end() ? nullptr : it->second;
}

std::shared_ptr<ItemDatabase> Take(const char16_t* key) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_databases.find(Text(key));
    if (it == g_databases.end()) return nullptr;
    std::shared_ptr<ItemDatabase> database = std::move(it->second);
    g_databases.erase(it);
    return database;
}
}  // namespace

// A key that is open already is closed first and then addresses the new database.
ITEMDB_EXPORT int CreateDataBase(const char16_t* path, const char16_t*, const char16_t*, const char16_t* key) {
    Take(key).reset();
    std::shared_ptr<ItemDatabase> database = ItemDatabase::Open(Text(path));
    if (!database) return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    g_databases[Text(key)] = std::move(database);
    return 1;
}

ITEMDB_EXPORT int CreateTable(const char16_t* table, const char16_t* key) {
    std::shared_ptr<ItemDatabase> database = Find(key);
    return database && database->CreateKeyTable(Text(table)) ? 1 : 0;
}

ITEMDB_EXPORT int IsRowFound(const char16_t* sql, const char16_t* key) {
    std::shared_ptr<ItemDatabase> database = Find(key);
    return database && database->HasRow(sql) ? 1 : 0;
}

ITEMDB_EXPORT int InsertRow(const char16_t* sql, const char16_t* key) {
    std::shared_ptr<ItemDatabase> database = Find(key);
    return database && database->Execute(sql) ? 1 : 0;
}

ITEMDB_EXPORT int InsertMultiRow(const char16_t* sql, const char16_t* key) {
    std::shared_ptr<ItemDatabase> database = Find(key);
    return database && database->ExecuteAll(sql) ? 1 : 0;
}

ITEMDB_EXPORT int CheckDatabaseConnection(const char16_t* key) {
    std::shared_ptr<ItemDatabase> database = Find(key);
    return database && database->Answers() ? 1 : 0;
}

ITEMDB_EXPORT int GetPSTError(const char16_t* key) {
    std::shared_ptr<ItemDatabase> database = Find(key);
    return database && database->LastFailed() ? 1 : 0;
}

ITEMDB_EXPORT int DisconnectDataBase(const char16_t* key) { return Take(key) ? 1 : 0; }

ITEMDB_EXPORT int DisConnectAllDatabase() {
    DatabaseMap closing;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        closing.swap(g_databases);
    }
    return 1;
}

// The function types of the shared header must fit the definitions above.
static_assert(std::is_same_v<PFN_CreateDataBase, decltype(&CreateDataBase)>);
static_assert(std::is_same_v<PFN_CreateTable, decltype(&CreateTable)>);
static_assert(std::is_same_v<PFN_IsRowFound, decltype(&IsRowFound)>);
static_assert(std::is_same_v<PFN_InsertRow, decltype(&InsertRow)>);
static_assert(std::is_same_v<PFN_InsertMultiRow, decltype(&InsertMultiRow)>);
static_assert(std::is_same_v<PFN_CheckDatabaseConnection, decltype(&CheckDatabaseConnection)>);
static_assert(std::is_same_v<PFN_GetPSTError, decltype(&GetPSTError)>);
static_assert(std::is_same_v<PFN_DisconnectDataBase, decltype(&DisconnectDataBase)>);
static_assert(std::is_same_v<PFN_DisConnectAllDatabase, decltype(&DisConnectAllDatabase)>);
