#include "Logons.h"

#include <filesystem>

#include "CString.h"
#include "Discovery.h"
#include "ServerUrl.h"

namespace mapi {

namespace {

std::string Quoted(const std::u16string& text) {
    std::string quoted = Utf16ToUtf8(text);
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    return quoted;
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

const char kOffice365Advice[] =
    "; Exchange Online accepts only OAuth2 sign-in over IMAP: give token_command for this account in drevik-mapi.ini";

// The mailbox of `account` with its archive and public folders, when it configures them.
void OpenAccount(SessionState& session, const AccountSettings& account, LogonSecret secret) {
    if (!account.imap.empty()) return OpenImapAccount(session, account, std::move(secret));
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
        for (const auto& name : profile->accounts) OpenAccount(session, AccountNamed(session, name), {std::nullopt, true});
        for (const auto& location : profile->stores) session.Open(location, StoreRole::DataFile, u"");
        session.loggedOn = true;
        session.userAddress = profile->address;
        if (session.userAddress.empty() && !profile->accounts.empty())
            session.userAddress = AccountNamed(session, profile->accounts.front()).address;
    });
}

namespace {
bool OnServer(const AccountSettings& account, const std::u16string& server) {
    if (server.empty()) return true;
    if (!account.server.empty()) return CString(server).CompareNoCase(CString(account.server)) == 0;
    std::optional<imap::ServerUrl> url = imap::ParseServerUrl(account.imap);
    return !url || CString(server).CompareNoCase(CString(Utf8ToUtf16(url->host))) == 0;
}

void LogOnTo(SessionState& session, const AccountSettings& account, const std::u16string& name, LogonSecret secret,
             std::shared_ptr<imap::ImapConnection> connection = nullptr) {
    if (session.loggedOn && session.account == &account) return;
    FreshLogon(session, Quoted(name), [&] {
        if (connection) OpenImapAccount(session, account, std::move(secret), connection);
        else OpenAccount(session, account, std::move(secret));
        session.account = &account;
        session.userAddress = account.address;
    });
}
}  // namespace

void LogonMailbox(SessionState& session, const std::u16string& name, const std::u16string& server) {
    const AccountSettings* account = session.settings.FindAccount(name);
    if (account && !OnServer(*account, server)) {
        if (account->imap.empty()) LogonFailed("the mailbox " + Quoted(name) + " is not on the server " + Quoted(server));
        account = nullptr;
    }
    if (!account) {
        if (server.empty()) AccountNamed(session, name);
        account = &AdHocAccount(session, imap::ServerUrl{Utf16ToUtf8(server), 993, false}.Text(), name);
    }
    LogOnTo(session, *account, name, {std::nullopt, true});
}

std::u16string DiscoverConnection(SessionState& session, const std::u16string& user) {
    if (const AccountSettings* account = session.settings.FindAccount(user))
        return account->imap.empty() ? account->address : Utf8ToUtf16(account->imap);
    if (session.Office365Logon()) return Utf8ToUtf16(session.settings.office365Server);
    return Utf8ToUtf16(imap::DiscoverServer(Utf16ToUtf8(user), session.settings.office365Server,
                                            session.settings.networkTimeoutMs));
}

void LogonWithConnection(SessionState& session, const std::u16string& user, const std::u16string& connection) {
    std::string url = Utf16ToUtf8(connection);
    if (!imap::ParseServerUrl(url)) return LogonMailbox(session, connection.empty() ? user : connection, u"");
    const AccountSettings* account = session.settings.FindAccount(user);
    if (!account || account->imap != url) account = &AdHocAccount(session, url, user);
    auto greeted = NewImapConnection(session, *account, {});
    greeted->Greet();
    session.pendingConnection = std::move(greeted);
    session.pendingUser = user;
    session.pendingUrl = url;
}

void LogonHostedMailbox(SessionState& session, const std::u16string& user, imap::Secret password) {
    bool office365 = session.Office365Logon();
    std::shared_ptr<imap::ImapConnection> greeted = std::move(session.pendingConnection);
    if (greeted && CString(session.pendingUser).CompareNoCase(CString(user)) != 0) greeted.reset();
    std::string greetedUrl = session.pendingUrl;
    const AccountSettings* account = session.settings.FindAccount(user);
    if (account && account->imap.empty()) return LogOnTo(session, *account, user, {});
    if (!account && greeted) account = &AdHocAccount(session, greetedUrl, user);
    if (!account && office365) account = &AdHocAccount(session, session.settings.office365Server, user);
    if (!account) {
        std::string address = Utf16ToUtf8(user);
        size_t at = address.rfind('@');
        LogonFailed("no mail server is known for " + Quoted(user) +
                    (at == std::string::npos ? std::string() : " (DNS names none for " + address.substr(at + 1) + ")") +
                    ": give its server as imap = in an [account] section of drevik-mapi.ini");
    }
    if (greeted && greetedUrl != account->imap) greeted.reset();
    try {
        LogOnTo(session, *account, user, {std::move(password), false}, greeted);
    } catch (const MapiError& e) {
        bool exchangeOnline = account->imap == session.settings.office365Server;
        if (e.hr() == MAPI_E_LOGON_FAILED && (office365 || exchangeOnline) && !account->xoauth2)
            throw MapiError(e.hr(), e.what() + std::string(kOffice365Advice));
        throw;
    }
}

const AccountSettings& AccountNamed(const SessionState& session, const std::u16string& name) {
    const AccountSettings* account = session.settings.FindAccount(name);
    for (auto it = session.adHocAccounts.begin(); !account && it != session.adHocAccounts.end(); ++it)
        if (it->Answers(name)) account = &*it;  // the account a logon made up from a server name
    if (!account) LogonFailed("no mail account named " + Quoted(name) + " is configured for this MAPI library");
    return *account;
}

namespace {
// The store of an IMAP account in `role`, among the session's stores; the account's stores are
// opened first when none of them is.
std::shared_ptr<OpenStore> ImapAccountStore(SessionState& session, const AccountSettings& account, StoreRole role) {
    std::u16string mailbox = MailboxName(account);
    std::u16string name = role == StoreRole::Archive         ? u"Online Archive - " + mailbox
                          : role == StoreRole::PublicFolders ? u"Public Folders - " + account.address
                                                             : mailbox;
    if (role == StoreRole::OtherMailbox) role = StoreRole::Mailbox;
    auto find = [&](StoreRole wanted, const std::u16string& display) -> std::shared_ptr<OpenStore> {
        for (const auto& store : session.stores)
            if (store->Role() == wanted && CString(store->DisplayName()).CompareNoCase(CString(display)) == 0) return store;
        return nullptr;
    };
    if (auto store = find(role, name)) return store;
    if (!find(StoreRole::Mailbox, mailbox)) {
        OpenImapAccount(session, account, {std::nullopt, false});
        if (auto store = find(role, name)) return store;
    }
    std::string server = account.imap;
    if (role == StoreRole::Archive)
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the mailbox " + Quoted(account.address) + " on " +
                                              server + " has no archive (no folder marked \\Archive)");
    if (role == StoreRole::PublicFolders)
        throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the server " + server +
                                              " offers no public folders (its NAMESPACE answer names no shared namespace)");
    throw MapiError(MAPI_E_NOT_FOUND, "MAPI_E_NOT_FOUND (0x8004010F): the session has no store of " + Quoted(account.address));
}
}  // namespace

std::shared_ptr<OpenStore> OpenAccountStore(SessionState& session, const AccountSettings& account, StoreRole role) {
    if (!account.imap.empty()) return ImapAccountStore(session, account, role);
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
