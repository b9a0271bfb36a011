// The stores of a mail account on an IMAP server, opened into a session: the mailbox (the
// personal namespace, kind 3), the archive (the folder marked \Archive, or what `archive =`
// names), the public folders (the server's shared namespace, kind 5) and the mailboxes other
// users shared (kind 4). They share one connection, which the last of them closes.
#pragma once
#include <optional>

#include "Credentials.h"
#include "SessionState.h"

namespace mapi {

// How a logon may get the account's secret when it needs one.
struct LogonSecret {
    std::optional<imap::Secret> given;  // the password of the logon call
    bool mayPrompt = false;             // the password prompt may be asked
};

// A connection to the account's server, not connected yet; `given` may hold its secret.
std::shared_ptr<imap::ImapConnection> NewImapConnection(const SessionState& session, const AccountSettings& account,
                                                       LogonSecret secret);

// Signs in (on `connection` when given, with the secret of `secret`, else on a new one) and adds the account's stores to the
// session, the mailbox first. Raises MapiError (MAPI_E_LOGON_FAILED, MAPI_E_NETWORK_ERROR, ...).
void OpenImapAccount(SessionState& session, const AccountSettings& account, LogonSecret secret,
                     std::shared_ptr<imap::ImapConnection> connection = nullptr);

// An account made from a server URL and a user name, kept by the session.
const AccountSettings& AdHocAccount(SessionState& session, const std::string& url, const std::u16string& user);

}  // namespace mapi
