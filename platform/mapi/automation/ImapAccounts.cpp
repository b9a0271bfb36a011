#include "ImapAccounts.h"

#include "CString.h"
#include "ImapStore.h"
#include "MailboxNames.h"
#include "ServerUrl.h"

namespace mapi {

namespace {

std::u16string LoginOf(const AccountSettings& account) { return account.login.empty() ? account.address : account.login; }

std::u16string MailboxName(const AccountSettings& account) {
    return account.displayName.empty() ? account.address : account.displayName;
}

// Where the secret comes from: the logon's password, the account's command, the prompt.
imap::SecretSource SourceFor(const SessionState& session, const AccountSettings& account, LogonSecret secret,
                             const std::string& server) {
    std::string who = Utf16ToUtf8(account.address);
    int timeoutMs = session.settings.networkTimeoutMs;
    std::string tokenCommand = account.tokenCommand, passwordCommand = account.passwordCommand;
    bool xoauth2 = account.xoauth2;
    int32_t window = session.parentWindow;
    std::u16string login = LoginOf(account);
    auto given = std::make_shared<std::optional<imap::Secret>>(std::move(secret.given));
    bool mayPrompt = secret.mayPrompt;
    return [=]() -> imap::Secret {
        if (xoauth2 && !tokenCommand.empty()) return imap::RunSecretCommand(tokenCommand, "token_command of " + who, timeoutMs);
        if (*given && !(*given)->Empty()) return std::move(**given);
        if (xoauth2) LogonFailed("no OAuth2 token for " + who + ": give token_command for this account in drevik-mapi.ini");
        if (!passwordCommand.empty()) return imap::RunSecretCommand(passwordCommand, "password_command of " + who, timeoutMs);
        if (mayPrompt) {
            std::optional<imap::Secret> typed = imap::AskPassword({login, Utf8ToUtf16(server), window});
            if (typed && !typed->Empty()) return std::move(*typed);
            if (typed) LogonFailed("no password was given for " + who + " on the server " + server);
        }
        LogonFailed("no password for " + who + " on the server " + server +
                    ": give password_command for this account in drevik-mapi.ini, or sign in where the program asks for it");
    };
}

std::string LocationOf(const imap::ImapConnection& connection, const std::string& part) {
    return "imap:" + connection.Server() + "/" + connection.Settings().login + "#" + part;
}

std::shared_ptr<OpenStore> AddView(SessionState& session, imap::StoreView view, StoreRole role, const std::string& part) {
    std::string location = LocationOf(*view.connection, part);
    for (const auto& store : session.stores)
        if (store->Location() == location) return store;
    view.identity = location;
    std::u16string name = view.displayName;
    return session.Add(std::make_shared<imap::ImapStore>(std::move(view)), location, role, name);
}

std::optional<std::string> ArchiveFolder(imap::ImapConnection& connection, const std::string& setting,
                                         const imap::NamespaceInfo& personal) {
    if (setting.rfind("imap:", 0) == 0 && setting.size() > 5) {
        std::string folder;
        for (const std::string& level : imap::SplitLevels(setting.substr(5), personal.delimiter))
            folder += (folder.empty() ? personal.prefix : std::string(1, personal.delimiter)) +
                      imap::LevelForServer(level, 0);
        return folder;
    }
    for (const imap::ListEntry& entry : connection.List("", personal.prefix + "*"))
        if (!entry.noSelect && entry.attributes.count("Archive")) return entry.name;
    return std::nullopt;
}
}  // namespace

std::shared_ptr<imap::ImapConnection> NewImapConnection(const SessionState& session, const AccountSettings& account,
                                                       LogonSecret secret) {
    std::optional<imap::ServerUrl> url = imap::ParseServerUrl(account.imap);
    if (!url)
        LogonFailed("the account " + Utf16ToUtf8(account.address) + " names no usable server (imap = " + account.imap +
                    "; expected imaps://HOST[:PORT] or imap://HOST[:PORT])");
    imap::ConnectionSettings settings;
    settings.endpoint = {url->host, url->port, account.caFile, session.settings.networkTimeoutMs};
    settings.startTls = url->startTls;
    settings.login = Utf16ToUtf8(LoginOf(account));
    settings.auth = account.xoauth2 ? imap::AuthKind::XOAuth2 : imap::AuthKind::Password;
    std::string server = url->host + ":" + std::to_string(url->port);
    return std::make_shared<imap::ImapConnection>(settings, SourceFor(session, account, std::move(secret), server));
}

void OpenImapAccount(SessionState& session, const AccountSettings& account, LogonSecret secret,
                     std::shared_ptr<imap::ImapConnection> connection) {
    bool mayPrompt = secret.mayPrompt;
    if (connection) connection->SetSecretSource(SourceFor(session, account, std::move(secret), connection->Server()));
    else connection = NewImapConnection(session, account, std::move(secret));
    connection->Logon();
    const imap::Namespaces& spaces = connection->GetNamespaces();
    const imap::NamespaceInfo personal = spaces.personal.front();
    std::vector<std::string> others;
    for (const auto* group : {&spaces.otherUsers, &spaces.shared})
        for (const imap::NamespaceInfo& ns : *group)
            if (!ns.prefix.empty()) others.push_back(ns.prefix);

    imap::StoreView mailbox{connection, personal.prefix, true, personal.delimiter, MailboxName(account), "", true, others};
    AddView(session, mailbox, StoreRole::Mailbox, "mailbox");

    const std::string& archive = account.archive;
    if (archive.empty() || archive.rfind("imap:", 0) == 0) {
        if (std::optional<std::string> folder = ArchiveFolder(*connection, archive, personal))
            AddView(session, {connection, *folder, false, personal.delimiter, u"Online Archive - " + MailboxName(account), "", false, {}},
                    StoreRole::Archive, "archive");
    } else if (CString(Utf8ToUtf16(archive)).CompareNoCase(CString(u"none")) != 0) {
        if (const AccountSettings* other = session.settings.FindAccount(Utf8ToUtf16(archive)); other && !other->imap.empty()) {
            auto archiveConnection = NewImapConnection(session, *other, {std::nullopt, mayPrompt});
            archiveConnection->Logon();
            const imap::NamespaceInfo& top = archiveConnection->GetNamespaces().personal.front();
            AddView(session, {archiveConnection, top.prefix, true, top.delimiter, u"Online Archive - " + MailboxName(account), "", true, {}},
                    StoreRole::Archive, "archive");
        } else {
            session.Open(archive, StoreRole::Archive, u"Online Archive - " + MailboxName(account));
        }
    }

    const std::string& publicFolders = account.publicFolders;
    if (publicFolders.empty() || publicFolders == "imap:") {
        for (const imap::NamespaceInfo& ns : spaces.shared) {
            AddView(session, {connection, ns.prefix, true, ns.delimiter, u"Public Folders - " + account.address, "", false, {}},
                    StoreRole::PublicFolders, "public");
            break;
        }
    } else if (CString(Utf8ToUtf16(publicFolders)).CompareNoCase(CString(u"none")) != 0) {
        session.Open(publicFolders, StoreRole::PublicFolders, u"Public Folders - " + account.address);
    }

    for (const imap::NamespaceInfo& ns : spaces.otherUsers) {
        for (const imap::ListEntry& user : connection->List("", ns.prefix + "%")) {
            if (user.name.size() <= ns.prefix.size() || user.nonExistent) continue;
            std::string name = imap::DisplayLevel(user.name.substr(ns.prefix.size()));
            AddView(session, {connection, user.name + ns.delimiter, true, ns.delimiter, Utf8ToUtf16(name), "", false, {}},
                    StoreRole::OtherMailbox, "user:" + user.name);
        }
    }
}

const AccountSettings& AdHocAccount(SessionState& session, const std::string& url, const std::u16string& user) {
    for (const AccountSettings& account : session.adHocAccounts)
        if (account.imap == url && CString(account.address).CompareNoCase(CString(user)) == 0) return account;
    AccountSettings account;
    account.address = user;
    account.imap = url;
    if (std::optional<imap::ServerUrl> parsed = imap::ParseServerUrl(url)) account.server = Utf8ToUtf16(parsed->host);
    session.adHocAccounts.push_back(std::move(account));
    return session.adHocAccounts.back();
}

}  // namespace mapi
