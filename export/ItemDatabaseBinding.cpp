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
    loadError = GetSystemErrorText(GetLastError());
    if (loadError.IsEmpty()) {
        loadError = u"Failed to load \"<<Dll_NAME>>\" because the specified file could not be found.";
    }
    loadError = loadError + u" " + u"(Please verify \"<<Dll_NAME>>\" in program file or reinstall the software)";
    loadError.Replace(u"<<Dll_NAME>>", ITEM_DB_LIBRARY_FILE_NAME);
    ShowMessageBox(loadError, u"Drevik Parvello", MB_OK);
    return nullptr;
}
