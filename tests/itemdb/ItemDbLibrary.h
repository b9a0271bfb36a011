// The item database library as the tests load it: from the folder of the test executable, with
// every entry point bound, and a private folder for database files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CString.h"
#include "DrevikDBManagementApi.h"
#include "DynamicLibrary.h"
#include "SpecialFolders.h"

// Texts in test messages.
inline void PrintTo(const CString& text, std::ostream* out) { *out << '"' << text.ToUtf8() << '"'; }

struct ItemDbLibrary {
    HMODULE module = nullptr;
    PFN_CreateDataBase CreateDataBase = nullptr;
    PFN_CreateTable CreateTable = nullptr;
    PFN_IsRowFound IsRowFound = nullptr;
    PFN_InsertRow InsertRow = nullptr;
    PFN_InsertMultiRow InsertMultiRow = nullptr;
    PFN_CheckDatabaseConnection CheckDatabaseConnection = nullptr;
    PFN_GetPSTError GetPSTError = nullptr;
    PFN_DisconnectDataBase DisconnectDataBase = nullptr;
    PFN_DisConnectAllDatabase DisConnectAllDatabase = nullptr;

    ItemDbLibrary() {
        CString program = GetModuleFileNameW();
        module = LoadLibraryW(program.Left(program.ReverseFind(u'/') + 1) + ITEM_DB_LIBRARY_FILE_NAME);
        Bind(CreateDataBase, "CreateDataBase");
        Bind(CreateTable, "CreateTable");
        Bind(IsRowFound, "IsRowFound");
        Bind(InsertRow, "InsertRow");
        Bind(InsertMultiRow, "InsertMultiRow");
        Bind(CheckDatabaseConnection, "CheckDatabaseConnection");
        Bind(GetPSTError, "GetPSTError");
        Bind(DisconnectDataBase, "DisconnectDataBase");
        Bind(DisConnectAllDatabase, "DisConnectAllDatabase");
    }
    ~ItemDbLibrary() {
        if (DisConnectAllDatabase) DisConnectAllDatabase();
        FreeLibrary(module);
    }
    bool Bound() const { return module && CreateDataBase && DisConnectAllDatabase; }

    // True when table ItemLog of the key's database has exactly `expected` rows.
    bool HasRowCount(const char16_t* key, long expected) const {
        std::u16string sql =
            u"SELECT 1 WHERE (SELECT COUNT(*) FROM ItemLog) = " + Utf8ToUtf16(std::to_string(expected));
        return IsRowFound(sql.c_str(), key) == 1;
    }

private:
    template <typename F>
    void Bind(F& entry, const char* name) {
        entry = reinterpret_cast<F>(GetProcAddress(module, name));
    }
};

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "itemdb-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::u16string File(const std::string& name) const { return Utf8ToUtf16(path_ + "/" + name); }

private:
    std::string path_;
};
