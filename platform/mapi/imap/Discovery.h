// Finding the mail server of an e-mail address from DNS alone: the SRV records
// _imaps._tcp.DOMAIN, then _imap._tcp.DOMAIN (RFC 6186), then an MX under
// mail.protection.outlook.com (the Office 365 server), then imap.DOMAIN and mail.DOMAIN when they
// greet as IMAP servers over verified TLS on port 993. Probing sends nothing: it reads the
// greeting and closes. Every lookup and probe is bounded by `timeoutMs`.
#pragma once
#include <string>

namespace mapi::imap {

// The server URL (ServerUrl form), or "" when none was found.
std::string DiscoverServer(const std::string& address, const std::string& office365Server, int timeoutMs);

}  // namespace mapi::imap
