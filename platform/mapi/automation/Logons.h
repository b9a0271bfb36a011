// Logons of a session and the stores they bring: PST files, profiles of the settings file, and
// mail accounts. An account with `imap =` reaches its mail server (ImapAccounts.h); an account
// with `store =` has a local store as its mailbox (tests), with its archive and public folders
// where its settings name them.
#pragma once
#include "ImapAccounts.h"
#include "SessionState.h"

namespace mapi {

// Opens (format 1) or creates (2 Unicode, 3 ANSI) a PST file and adds it to the session's stores.
// `flags`: kPstScratchStore for a scratch file made afresh at every start, whose saves need not
// survive a crash (they skip the durability barriers).
constexpr int32_t kPstScratchStore = 0x1;
std::shared_ptr<OpenStore> LogonPstStore(SessionState& session, const std::u16string& path, int32_t format,
                                         const std::u16string& displayName, const std::u16string& password,
                                         int32_t flags = 0);

// Logs on to the profile of that name ("": the default profile): its data files and accounts.
void LogonProfile(SessionState& session, const std::u16string& profileName);

// The Exchange logon: the mailbox of the account that `name` names on `server` (the account's
// `server`, or the host of its `imap` URL), else the mailbox `name` on imaps://SERVER:993.
void LogonMailbox(SessionState& session, const std::u16string& name, const std::u16string& server);

// The connection text for a hosted or Office 365 logon: the account's server URL, else (no
// account) the Office 365 server for an Office 365 logon or the server that DNS names;
// "" when none is known.
std::u16string DiscoverConnection(SessionState& session, const std::u16string& user);

// Greets the server of a connection text (sending no credentials), for the logon that follows.
void LogonWithConnection(SessionState& session, const std::u16string& user, const std::u16string& connection);

// The hosted and Office 365 logon: signs `user` in with `password`.
void LogonHostedMailbox(SessionState& session, const std::u16string& user, imap::Secret password);

// The account that `name` names, configured or made up by a logon of this session; raises
// MAPI_E_LOGON_FAILED when there is none.
const AccountSettings& AccountNamed(const SessionState& session, const std::u16string& name);

// A store of an account in `role` (OtherMailbox for other users' mailboxes), opened into the
// session; raises when the account does not configure one.
std::shared_ptr<OpenStore> OpenAccountStore(SessionState& session, const AccountSettings& account, StoreRole role);

// The public-folder store: one of the session's stores, else that of the logged-on account.
std::shared_ptr<OpenStore> PublicFolderStore(SessionState& session);

}  // namespace mapi
