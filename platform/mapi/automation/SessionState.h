// What a session and every object obtained from it share: the session's lock, its settings, the
// logon and the stores it has open. Objects keep the state alive through shared pointers, so a
// session object may be released before the objects it gave out.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AutomationObject.h"
#include "ImapConnection.h"
#include "MapiSettings.h"
#include "StoreBackend.h"
#include "StoreLocations.h"

namespace mapi {

// What a store is to the session.
enum class StoreRole { DataFile, Mailbox, OtherMailbox, Archive, PublicFolders };

// Store kinds as the store object reports them: 1 ANSI and 2 Unicode data files, 3 the user's
// mailbox and archive, 4 another user's mailbox, 5 public folders.
enum StoreKind : int32_t {
    STORE_KIND_PST_ANSI = 1,
    STORE_KIND_PST_UNICODE = 2,
    STORE_KIND_MAILBOX = 3,
    STORE_KIND_OTHER_MAILBOX = 4,
    STORE_KIND_PUBLIC_FOLDERS = 5,
};

// One store that a session has open.
class OpenStore {
public:
    OpenStore(std::shared_ptr<StoreBackend> backend, std::string location, StoreRole role, std::u16string name);
    ~OpenStore();

    // Raises MapiError once the store was closed (the session logged off).
    StoreBackend& Backend();
    void Close();

    const std::string& Location() const { return location_; }
    StoreRole Role() const { return role_; }
    int32_t Kind() const { return kind_; }
    std::u16string DisplayName();
    // The name behind a store-wide named id; MAPI_E_NOT_FOUND when the store has none.
    const NamedProp& NameOf(PropId id);

private:
    std::shared_ptr<StoreBackend> backend_;
    std::string location_;
    StoreRole role_;
    int32_t kind_;
    std::u16string name_;  // overrides the store's own display name when set
    std::vector<NamedProp> names_;  // cache of the store's name list, which only grows
};

struct SessionState {
    std::recursive_mutex lock;
    MapiSettings settings;
    std::u16string version;
    std::map<DISPID, bool> flags;  // the session options, kept as given
    int32_t parentWindow = 0;

    bool loggedOn = false;
    const AccountSettings* account = nullptr;  // the mail account logged on to, if any
    std::u16string userAddress;
    std::vector<std::shared_ptr<OpenStore>> stores;  // the first one is the default store
    // Accounts that a logon made up from what it was given (a server name, a discovered server).
    std::list<AccountSettings> adHocAccounts;
    // The server that LogonWithConnection greeted, kept for the logon that follows it.
    std::shared_ptr<imap::ImapConnection> pendingConnection;
    std::u16string pendingUser;
    std::string pendingUrl;

    explicit SessionState(MapiSettings s);
    int MajorVersion() const { return MajorVersionOf(version); }
    // Whether the options given so far are those of an Office 365 logon (44 without 30).
    bool Office365Logon() const;
    NewStoreOptions NewStoreDefaults(const std::u16string& displayName) const;

    // The session's store at `location`, opening it first when needed.
    std::shared_ptr<OpenStore> Open(const std::string& location, StoreRole role, const std::u16string& name);
    std::shared_ptr<OpenStore> Add(std::shared_ptr<StoreBackend> backend, const std::string& location,
                                   StoreRole role, const std::u16string& name);
    // Closes every store; objects still holding them fail from then on.
    void Logoff();
};

// Frees the session's lock, which the running call holds, for a stretch that waits on a server or
// a disk and touches no state of the session; takes it again at the end, also when it raised.
class SessionUnlocked {
public:
    explicit SessionUnlocked(SessionState& session) : lock_(session.lock) { lock_.unlock(); }
    ~SessionUnlocked() { lock_.lock(); }
    SessionUnlocked(const SessionUnlocked&) = delete;
    SessionUnlocked& operator=(const SessionUnlocked&) = delete;

private:
    std::recursive_mutex& lock_;
};

}  // namespace mapi
