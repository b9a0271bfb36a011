// Run-time loading of a shared library. A failed load sets the thread's last error (ENOENT when
// the file is missing, ELIBBAD when it cannot be loaded) and keeps the loader's own words for logs.
#pragma once
#include "CString.h"

using HMODULE = void*;

HMODULE LoadLibraryW(const CString& path);
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
CString GetLastLoadErrorText();  // the loader's message of this thread's last failed load
