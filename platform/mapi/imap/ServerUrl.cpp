/*
 * Turns a server URL into host, port and TLS mode, and back into one canonical text. The scheme
 * picks the TLS mode and the default port, the path is cut off, and then host and port are split;
 * the first part that does not fit ends the parse with nullopt.
 */
#include "ServerUrl.h"

#include <cstdlib>

namespace mapi::imap {

std::string ServerUrl::Text() const {
    bool bare = host.find(':') != std::string::npos;  // an IPv6 address
    return std::string(startTls ? "imap://" : "imaps://") + (bare ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<ServerUrl> ParseServerUrl(const std::string& text) {
    ServerUrl url;
    std::string rest;
    std::string lower;
    for (char c : text) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower.rfind("imaps://", 0) == 0) {
        rest = text.substr(8);
    } else if (lower.rfind("imap://", 0) == 0) {
        rest = text.substr(7);
        url.startTls = true;
        url.port = 143;
    } else {
        return std::nullopt;
    }
    rest = rest.substr(0, rest.find('/'));
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        url.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') return std::nullopt;
            port = rest.substr(close + 2);
        }
    } else {
        // Without brackets the first colon ends the host, so an IPv6 address is accepted only in
        // brackets.
        size_t colon = rest.find(':');
        url.host = rest.substr(0, colon);
        if (colon != std::string::npos) port = rest.substr(colon + 1);
    }
    if (url.host.empty()) return std::nullopt;
    if (!port.empty()) {
        char* end = nullptr;
        long value = std::strtol(port.c_str(), &end, 10);
        if (!end || *end || value < 1 || value > 65535) return std::nullopt;
        url.port = int(value);
    }
    return url;
}

}  // namespace mapi::imap
