// Mail server URLs of the settings: imaps://HOST[:PORT] (implicit TLS, port 993) or
// imap://HOST[:PORT] (STARTTLS required, port 143). A path after the host is ignored.
#pragma once
#include <optional>
#include <string>

namespace mapi::imap {

struct ServerUrl {
    std::string host;
    int port = 993;
    bool startTls = false;

    std::string Text() const;  // the canonical form, e.g. "imaps://mail.example.com:993"
};

std::optional<ServerUrl> ParseServerUrl(const std::string& text);

}  // namespace mapi::imap
