// Mailbox names as IMAP servers spell them: modified UTF-7 (RFC 3501 section 5.1.3) and the
// server's hierarchy delimiter.
#pragma once
#include <string>
#include <vector>

namespace mapi::imap {

// UTF-8 text to modified UTF-7 and back. A malformed name does not decode: DecodeMailboxName
// then returns false and gives the raw name in `out`.
std::string EncodeMailboxName(const std::string& utf8);
bool DecodeMailboxName(const std::string& mutf7, std::string& out);

// One folder level as a name part: a delimiter inside it would split the level in two, so it is
// replaced by a look-alike ("/" by U+2215, "." by U+2024, "\\" by U+2216, any other by "_").
std::string LevelForServer(const std::string& utf8Level, char delimiter);

// The levels of a full mailbox name (in server form) split at `delimiter` (none: one level).
std::vector<std::string> SplitLevels(const std::string& name, char delimiter);

// The display name of a server-form level: decoded, "INBOX" (any case) shown as "Inbox".
std::string DisplayLevel(const std::string& level);

}  // namespace mapi::imap
