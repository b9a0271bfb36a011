#include "Logons.h"

#include <filesystem>

#include "CString.h"

namespace mapi {

namespace {
const int32_t MAPI_E_LOGON_FAILED = int32_t(0x80040111);

std::string Quoted(const std::u16string& text) { return "\"" + Utf16ToUtf8(text) + "\""; }

[[noreturn]] void LogonFailed(const std::string& reason) {
    throw MapiError(MAPI_E_LOGON_FAILED, "MAPI_E_LOGON_FAILED (0x80040111): " + reason);
}

std::u16string MailboxName(const AccountSettings& account) {
    return account.displayName.empty() ? account.address : account.displayName;
}

const std::string& LocationFor(const AccountSettings& account, StoreRole role) {
    switch (role) {
    case StoreRole::Archive: return account.archive;
    case StoreRole::PublicFolders: return account.publicFolders;
    default: return account.store;
    }
}

// The mailbox of `account` with its archive and public folders, when it configures them.
void OpenAccount(SessionState& session, const AccountSettings& account) {
    OpenAccountStore(session, account, StoreRole::Mailbox);
    for (StoreRole role : {StoreRole::Archive, StoreRole::PublicFolders})
        if (!LocationFor(account, role).empty()) OpenAccountStore(session, account, role);
}

// Runs a logon from a logged-off session; a failure leaves it logged off.
template <class Steps>
void FreshLogon(SessionState& session, const std::string& what, Steps steps) {
    session.Logoff();
    try {
        steps();
    } catch (const MapiError& e) {
        session.Logoff();
        throw MapiError(e.hr(), "cannot log on to " + what + ": " + e.what());
    }
}

std::string CanonicalPath(const std::u16string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(Utf16ToUtf8(path), error);
    return error ? Utf16ToUtf8(path) : canonical.string();
}
}  // namespace

std::shared_ptr<OpenStore> LogonPstStore(SessionState& session, const std::u16string& path, int32_t format,
                                         const std::u16string& displayName, const std::u16string& password,
                                         int32_t flags) {
    if (format < int32_t(PstFormat::Existing) || format > int32_t(PstFormat::NewAnsi))
        throw MapiError(MAPI_E_INVALID_PARAMETER, "MAPI_E_INVALID_PARAMETER (0x80070057): " + std::to_string(format) +
                                                      " is not a PST format (1 existing, 2 new Unicode, 3 new ANSI)");
    std::string location = CanonicalPath(path);
    for (const auto& store : session.stores)
        if (store->Location() == location) return store;
    NewStoreOptions options = session.NewStoreDefaults(displayName);
    options.password = password;
    options.durable = (flags & kPstScratchStore) == 0;
    return session.Add(OpenPstFile(location, PstFormat(format), options), location, StoreRole::DataFile, u"");
}

void LogonProfile(SessionState& session, const std::u16string& profileName) {
    const ProfileSettings* profile =
        profileName.empty() ? session.settings.DefaultProfile() : session.settings.FindProfile(profileName);
    if (!profile) {
        if (profileName.empty()) LogonFailed("no MAPI profile is configured");
        LogonFailed("there is no MAPI profile named " + Quoted(profileName));
    }
    FreshLogon(session, "the profile " + Quoted(profile->name), [&] {
        for (const auto& name : profile->accounts) OpenAccount(session, AccountNamed(session, name));
        for (const auto& location : profile->stores) session.Open(location, StoreRole::DataFile, u"");
        session.loggedOn = true;
        session.userAddress = profile->address;
        if (session.userAddress.empty() && !profile->accounts.empty())
            session.userAddress = AccountNamed(session, profile->accounts.front()).address;
    });
}

void LogonMailbox(SessionState& session, const std::u16string& name, const std::u16string& server) {
    const AccountSettings& account = AccountNamed(session, name);
    if (!server.empty() && !account.server.empty() && CString(server).CompareNoCase(CString(account.server)) != 0)
        LogonFailed("the mailbox " + Quoted(name) + " is not on the server " + Quoted(server));
    if (session.loggedOn && session.account == &account) return;
    FreshLogon(session, Quoted(name), [&] {
        OpenAccount(session, account);
        session.account = &account;
        session.userAddress = account.address;
    });
}

std::u16string DiscoverConnection(const SessionState& session, const std::u16string& name) {
    return AccountNamed(session, name).address;
}

const AccountSettings& AccountNamed(const SessionState& session, const std::u16string& name) {
    const AccountSettings* account = session.settings.FindAccount(name);
    if (!account) LogonFailed("no mail account named " + Quoted(name) + " is configured for this MAPI library");
    return *account;
}

std::shared_ptr<OpenStore> OpenAccountStore(SessionState& session, const AccountSettings& account, StoreRole role) {
    const std::string& location = LocationFor(account, role);
    if (location.empty()) {
        if (role == StoreRole::Archive) LogonFailed("the account " + Quoted(account.address) + " has no archive mailbox");
        if (role == StoreRole::PublicFolders)
            LogonFailed("the account " + Quoted(account.address) + " reaches no public folders");
        LogonFailed("the mailbox of " + Quoted(account.address) +
                    " is on a mail server, and server connections are not available yet (the account names no local store)");
    }
    std::u16string name = MailboxName(account);
    if (role == StoreRole::Archive) name = u"Online Archive - " + name;
    if (role == StoreRole::PublicFolders) name = u"Public Folders - " + account.address;
    return session.Open(location, role, name);
}

std::shared_ptr<OpenStore> PublicFolderStore(SessionState& session) {
    for (const auto& store : session.stores)
        if (store->Role() == StoreRole::PublicFolders) return store;
    if (session.account) return OpenAccountStore(session, *session.account, StoreRole::PublicFolders);
    throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): this session reaches no public folder store");
}

}  // namespace mapi
