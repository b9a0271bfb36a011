// Logons of a session and the stores they bring: PST files, profiles of the settings file, and
// mail accounts. Until server logons exist, a mail account's mailbox, archive and public folders
// are the local stores that its settings name; an account that is not configured, or has no
// local store, cannot be logged on to.
#pragma once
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

// Logs on to the mailbox of the account that `name` names; an Exchange logon also names the
// server, which must be the account's when the account gives one.
void LogonMailbox(SessionState& session, const std::u16string& name, const std::u16string& server);

// The connection text of the account that `name` names: its address.
std::u16string DiscoverConnection(const SessionState& session, const std::u16string& name);

// The account that `name` names; raises MAPI_E_LOGON_FAILED when there is none.
const AccountSettings& AccountNamed(const SessionState& session, const std::u16string& name);

// A store of an account in `role` (OtherMailbox for other users' mailboxes), opened into the
// session; raises when the account does not configure one.
std::shared_ptr<OpenStore> OpenAccountStore(SessionState& session, const AccountSettings& account, StoreRole role);

// The public-folder store: one of the session's stores, else that of the logged-on account.
std::shared_ptr<OpenStore> PublicFolderStore(SessionState& session);

}  // namespace mapi
