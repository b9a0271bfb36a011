/*
 * Loads a library at run time and finds its functions by name. A client loads, binds, calls and
 * finally releases, keeping the handle and the entry table together. A function that the library
 * lacks shows only as a null entry, so a client has to test an entry before calling it.
 */
#include "ItemDatabaseBinding.h"

#include "FileHelpers.h"
#include "FileSystem.h"
#include "MessageBox.h"
#include "SystemError.h"

CString GetItemDatabaseLibraryPath() {
    return GetApplicationFolder() + PATH_SEPARATOR + ITEM_DB_LIBRARY_FILE_NAME;
}

HMODULE LoadItemDatabaseLibrary(CString& loadError) {
    HMODULE module = LoadLibraryW(GetItemDatabaseLibraryPath());
    if (module) return module;
    // Read straight after the failed load, before another system call can replace the error code.
    loadError = GetSystemErrorText(GetLastError());
    if (loadError.IsEmpty()) {
        loadError = u"Failed to load \"<<Dll_NAME>>\" because the specified file could not be found.";
    }
    loadError = loadError + u" " + u"(Please verify \"<<Dll_NAME>>\" in program file or reinstall the software)";
    // Done once both sentences are joined, so a single call fills in the file name wherever it
    // occurs.
    loadError.Replace(u"<<Dll_NAME>>", ITEM_DB_LIBRARY_FILE_NAME);
    ShowMessageBox(loadError, u"Drevik Parvello", MB_OK);
    return nullptr;
}

namespace {
template <typename Function>
void BindEntry(HMODULE module, Function& entry, const char* name) {
    // The function type comes from the field, and only the name ties it to the library: a declared
    // signature that differs from the library's would go unnoticed here.
    entry = reinterpret_cast<Function>(GetProcAddress(module, name));
}
}  // namespace

ST_ITEM_DATABASE_ENTRIES BindItemDatabaseEntries(HMODULE module) {
    ST_ITEM_DATABASE_ENTRIES entries;
    BindEntry(module, entries.pfnCreateDataBase, "CreateDataBase");
    BindEntry(module, entries.pfnCreateTable, "CreateTable");
    BindEntry(module, entries.pfnIsRowFound, "IsRowFound");
    BindEntry(module, entries.pfnInsertRow, "InsertRow");
    BindEntry(module, entries.pfnInsertMultiRow, "InsertMultiRow");
    BindEntry(module, entries.pfnCheckDatabaseConnection, "CheckDatabaseConnection");
    BindEntry(module, entries.pfnGetPSTError, "GetPSTError");
    BindEntry(module, entries.pfnDisconnectDataBase, "DisconnectDataBase");
    BindEntry(module, entries.pfnDisConnectAllDatabase, "DisConnectAllDatabase");
    return entries;
}

void ReleaseItemDatabaseLibrary(HMODULE& module, const ST_ITEM_DATABASE_ENTRIES& entries) {
    if (!module) return;
    // The databases are closed while the library's code is still loaded. The table is const and
    // keeps its old pointers, so a client must test the handle before using an entry again.
    if (entries.pfnDisConnectAllDatabase) entries.pfnDisConnectAllDatabase();
    FreeLibrary(module);
    module = nullptr;
}
