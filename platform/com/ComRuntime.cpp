#include "ComRuntime.h"

#include <map>
#include <mutex>

namespace {
thread_local int t_initCount = 0;

struct FactoryTable {
    std::mutex lock;
    std::map<std::u16string, ClassFactory> factories;
};

FactoryTable& Table() {
    static FactoryTable table;
    return table;
}

// ProgIDs are matched without regard to case, as the registry does.
std::u16string Key(const CString& progId) {
    CString k = progId;
    return k.MakeLower().str();
}
}  // namespace

HRESULT CoInitialize(void*) { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (t_initCount > 0) --t_initCount;
}

bool IsComInitialized() { return t_initCount > 0; }

void RegisterClassFactory(const CString& progId, ClassFactory factory) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Table().factories[Key(progId)] = std::move(factory);
}

void UnregisterClassFactory(const CString& progId) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Table().factories.erase(Key(progId));
}

HRESULT CreateInstanceByProgId(const CString& progId, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    ClassFactory factory;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        auto it = Table().factories.find(Key(progId));
        if (it == Table().factories.end()) return REGDB_E_CLASSNOTREG;
        factory = it->second;
    }
    HRESULT hr = factory(object);
    if (FAILED(hr) && *object) {
        (*object)->Release();
        *object = nullptr;
    }
    return hr;
}
