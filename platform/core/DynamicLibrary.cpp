#include "DynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include "SystemError.h"

namespace {
thread_local CString t_loadError;
}

HMODULE LoadLibraryW(const CString& path) {
    std::string file = path.ToUtf8();
    if (access(file.c_str(), F_OK) != 0) {
        SetLastError(DWORD(errno));
        t_loadError = CString(file + ": cannot be found");
        return nullptr;
    }
    HMODULE module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        t_loadError = CString(why ? why : "cannot be loaded");
        SetLastError(DWORD(ELIBBAD));
        return nullptr;
    }
    SetLastError(0);
    return module;
}

void* GetProcAddress(HMODULE module, const char* name) { return module ? dlsym(module, name) : nullptr; }

bool FreeLibrary(HMODULE module) { return module && dlclose(module) == 0; }

CString GetLastLoadErrorText() { return t_loadError; }
