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

// The entry point of that name, or null when the library does not export it.
template <typename Function>
void BindItemDatabaseEntry(HMODULE module, Function& entry, const char* name) {
    entry = reinterpret_cast<Function>(GetProcAddress(module, name));
}
