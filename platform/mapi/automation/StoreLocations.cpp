#include "StoreLocations.h"

#include <map>
#include <mutex>
#include <sys/stat.h>

#include "CString.h"
#include "MemoryStore.h"
#ifdef DP_HAVE_MAPI_PST
#include "PstStore.h"
#endif

namespace mapi {

namespace {
const char kMemoryScheme[] = "memory:";

struct MemoryStores {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<MemoryStore>> byName;
};

MemoryStores& Registry() {
    static MemoryStores stores;
    return stores;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::shared_ptr<StoreBackend> MemoryStoreNamed(const std::string& name, const NewStoreOptions& options) {
    std::lock_guard<std::mutex> guard(Registry().lock);
    auto& store = Registry().byName[name];
    if (!store) {
        std::u16string display = options.displayName.empty() ? Utf8ToUtf16(name) : options.displayName;
        store = std::make_shared<MemoryStore>(display, options.unicode, options.sizeLimit);
    }
    return store;
}
}  // namespace

bool IsMemoryLocation(const std::string& location) { return location.rfind(kMemoryScheme, 0) == 0; }

std::shared_ptr<StoreBackend> OpenPstFile(const std::string& path, PstFormat format, const NewStoreOptions& options) {
    if (path.empty())
        throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): no PST file path was given");
    bool exists = FileExists(path);
    if (format == PstFormat::Existing && !exists)
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the PST file \"" + path + "\" does not exist");
#ifdef DP_HAVE_MAPI_PST
    PstOptions pst;
    pst.sizeLimit = options.sizeLimit;
    pst.durable = options.durable;
    if (exists) return std::shared_ptr<StoreBackend>(OpenPstStore(path, pst));
    return std::shared_ptr<StoreBackend>(
        CreatePstStore(path, format == PstFormat::NewUnicode, options.displayName, options.password, pst));
#else
    (void)options;
    throw MapiError(MAPI_E_NO_SUPPORT, "MAPI_E_NO_SUPPORT (0x80040102): cannot open the PST file \"" + path +
                                           "\": this build of the MAPI library has no PST engine");
#endif
}

std::shared_ptr<StoreBackend> OpenStoreLocation(const std::string& location, const NewStoreOptions& options) {
    if (IsMemoryLocation(location)) return MemoryStoreNamed(location.substr(sizeof kMemoryScheme - 1), options);
    NewStoreOptions pst = options;
    if (pst.displayName.empty()) {
        size_t slash = location.rfind('/');
        std::string file = location.substr(slash == std::string::npos ? 0 : slash + 1);
        pst.displayName = Utf8ToUtf16(file.substr(0, file.rfind('.')));
    }
    PstFormat format = FileExists(location) ? PstFormat::Existing
                       : options.unicode    ? PstFormat::NewUnicode
                                            : PstFormat::NewAnsi;
    return OpenPstFile(location, format, pst);
}

void ForgetMemoryStores() {
    std::lock_guard<std::mutex> guard(Registry().lock);
    Registry().byName.clear();
}

}  // namespace mapi
