// Loading the item database library from the program's folder and binding its entry points by
// name. Each client keeps its own module handle and entry points.
#pragma once
#include "CString.h"
#include "DrevikDBManagementApi.h"
#include "DynamicLibrary.h"

// The library's path: the program's folder and the library's file name.
CString GetItemDatabaseLibraryPath();

// Loads the library. On failure, `loadError` receives the failure text, which is also shown in a
// message box on the calling thread (the call returns once it is closed), and the result is null.
HMODULE LoadItemDatabaseLibrary(CString& loadError);

// The library's entry points; each is null when the library does not export it.
struct ST_ITEM_DATABASE_ENTRIES {
    PFN_CreateDataBase pfnCreateDataBase = nullptr;
    PFN_CreateTable pfnCreateTable = nullptr;
    PFN_IsRowFound pfnIsRowFound = nullptr;
    PFN_InsertRow pfnInsertRow = nullptr;
    PFN_InsertMultiRow pfnInsertMultiRow = nullptr;
    PFN_CheckDatabaseConnection pfnCheckDatabaseConnection = nullptr;
    PFN_GetPSTError pfnGetPSTError = nullptr;
    PFN_DisconnectDataBase pfnDisconnectDataBase = nullptr;
    PFN_DisConnectAllDatabase pfnDisConnectAllDatabase = nullptr;
};

// The entry points of `module`; all null for a null module.
ST_ITEM_DATABASE_ENTRIES BindItemDatabaseEntries(HMODULE module);

// The end of a run: closes every database of the library and releases it; `module` becomes null.
// Nothing happens when it is null already.
void ReleaseItemDatabaseLibrary(HMODULE& module, const ST_ITEM_DATABASE_ENTRIES& entries);
