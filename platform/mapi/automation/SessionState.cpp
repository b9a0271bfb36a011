#include "SessionState.h"

#include <cstdio>

namespace mapi {

namespace {
int32_t KindOf(StoreRole role, const StoreBackend& backend) {
    switch (role) {
    case StoreRole::DataFile: return backend.IsUnicode() ? STORE_KIND_PST_UNICODE : STORE_KIND_PST_ANSI;
    case StoreRole::Mailbox:
    case StoreRole::Archive: return STORE_KIND_MAILBOX;
    case StoreRole::OtherMailbox: return STORE_KIND_OTHER_MAILBOX;
    case StoreRole::PublicFolders: return STORE_KIND_PUBLIC_FOLDERS;
    }
    return STORE_KIND_PST_UNICODE;
}
}  // namespace

OpenStore::OpenStore(std::shared_ptr<StoreBackend> backend, std::string location, StoreRole role, std::u16string name)
    : backend_(std::move(backend)),
      location_(std::move(location)),
      role_(role),
      kind_(KindOf(role, *backend_)),
      name_(std::move(name)) {}

OpenStore::~OpenStore() {
    try {
        Close();
    } catch (...) {
        // A store that fails to close has nothing left to lose: every save of a durable store was
        // durable already, and a scratch store promises nothing beyond its session.
    }
}

StoreBackend& OpenStore::Backend() {
    if (!backend_)
        throw MapiError(MAPI_E_CALL_FAILED,
                        "MAPI_E_CALL_FAILED (0x80004005): the store is closed; the session has logged off");
    return *backend_;
}

void OpenStore::Close() {
    std::shared_ptr<StoreBackend> backend = std::move(backend_);
    if (backend) backend->Close();
}

std::u16string OpenStore::DisplayName() {
    if (!name_.empty()) return name_;
    return Backend().StoreProperties().GetText(PID_DISPLAY_NAME);
}

const NamedProp& OpenStore::NameOf(PropId id) {
    size_t index = size_t(id) - 0x8000u;
    if (IsNamedId(id) && index >= names_.size()) names_ = Backend().NamedProps();
    if (!IsNamedId(id) || index >= names_.size()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unsigned(id));
        throw MapiError(MAPI_E_NOT_FOUND, std::string("MAPI_E_NOT_FOUND (0x8004010F): the store knows no named property 0x") + hex);
    }
    return names_[index];
}

bool SessionState::Office365Logon() const {
    auto option44 = flags.find(0x60020044);
    auto option30 = flags.find(0x60020030);
    return option44 != flags.end() && (option30 == flags.end() || !option30->second);
}

SessionState::SessionState(MapiSettings s) : settings(std::move(s)), version(settings.version) {}

NewStoreOptions SessionState::NewStoreDefaults(const std::u16string& displayName) const {
    NewStoreOptions options;
    options.unicode = MajorVersion() >= 11;
    options.displayName = displayName;
    options.sizeLimit = settings.storeSizeLimit;
    return options;
}

std::shared_ptr<OpenStore> SessionState::Open(const std::string& location, StoreRole role, const std::u16string& name) {
    for (const auto& store : stores)
        if (store->Location() == location) return store;
    return Add(OpenStoreLocation(location, NewStoreDefaults(name)), location, role, name);
}

std::shared_ptr<OpenStore> SessionState::Add(std::shared_ptr<StoreBackend> backend, const std::string& location,
                                             StoreRole role, const std::u16string& name) {
    stores.push_back(std::make_shared<OpenStore>(std::move(backend), location, role, name));
    loggedOn = true;
    return stores.back();
}

void SessionState::Logoff() {
    std::vector<std::shared_ptr<OpenStore>> closing = std::move(stores);
    stores.clear();
    loggedOn = false;
    account = nullptr;
    userAddress.clear();
    pendingConnection.reset();
    pendingUser.clear();
    pendingUrl.clear();
    for (const auto& store : closing) store->Close();
}

}  // namespace mapi
