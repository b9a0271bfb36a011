// One authenticated IMAP connection of a mail account, over the verified TLS stream, on libetpan.
// It connects on first use, and after a lost connection reconnects once within the call that
// found it lost; every failure leaves as MapiError with the server named and the server's text:
//   lost or timed-out connection      MAPI_E_NETWORK_ERROR (0x80040115)
//   certificate or sign-in refused    MAPI_E_LOGON_FAILED  (0x80040111), never retried
//   [OVERQUOTA]                       MAPI_E_STORE_FULL    (0x8004060C)
//   [NONEXISTENT], [TRYCREATE]        MAPI_E_NOT_FOUND     (0x8004010F)
//   [NOPERM]                          MAPI_E_NO_ACCESS     (0x80070005)
//   [TOOBIG], [LIMIT]                 MAPI_E_TOO_BIG       (0x80040305)
//   any other refusal                 MAPI_E_CALL_FAILED   (0x80004005)
// The password or token stays in memory for reconnects and is wiped with the connection;
// credentials travel only over verified TLS. Not thread-safe: the session lock serialises calls;
// Pool() gives the connections that serve calls made without it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Credentials.h"
#include "TlsStream.h"

struct mailimap;

namespace mapi::imap {

class ConnectionPool;

enum class AuthKind { Password, XOAuth2 };

struct ConnectionSettings {
    TlsEndpoint endpoint;
    bool startTls = false;  // imap:// URLs; imaps:// is implicit TLS
    std::string login;
    AuthKind auth = AuthKind::Password;
};

// Where the secret comes from when the connection first needs it (asked at most once).
using SecretSource = std::function<Secret()>;

// Opens the byte stream (the verified TLS stream; tests hand in a scripted peer).
using StreamOpener = std::function<mailstream*(const TlsEndpoint&, bool plainUntilStartTls)>;

struct NamespaceInfo {
    std::string prefix;  // server form, e.g. "" or "Public/"
    char delimiter = 0;
};

struct Namespaces {
    std::vector<NamespaceInfo> personal, otherUsers, shared;
};

struct ListEntry {
    std::string name;  // server form
    char delimiter = 0;
    bool noSelect = false;
    bool hasChildren = false;
    bool nonExistent = false;
    std::set<std::string> attributes;  // the other flags without "\", e.g. "Archive", "Sent"
};

struct MailboxStatus {
    uint32_t messages = 0;
    uint32_t uidNext = 0;
    uint32_t uidValidity = 0;
};

struct FetchedMessage {
    uint32_t uid = 0;
    std::string headerFields;  // the raw header lines asked for
};

struct AppendRequest {
    std::string mailbox;
    std::string bytes;
    std::vector<std::string> flags;  // system flags, e.g. "\Seen"
    int64_t internalDate = 0;        // seconds since 1970; 0: the server's time
};

class ImapConnection {
public:
    ImapConnection(ConnectionSettings settings, SecretSource secret, StreamOpener opener = {});
    ~ImapConnection();
    ImapConnection(const ImapConnection&) = delete;
    ImapConnection& operator=(const ImapConnection&) = delete;

    // "host:port", the name descriptions give the server.
    const std::string& Server() const { return server_; }
    const ConnectionSettings& Settings() const { return settings_; }
    // Replaces where the secret comes from (a greeted connection that a logon takes over).
    void SetSecretSource(SecretSource source) { source_ = std::move(source); }

    // Connects and reads the greeting and capabilities, sending nothing else (no credentials).
    void Greet();
    // Connects, authenticates and reads the namespaces (when not done yet).
    void Logon();
    void Disconnect();
    // The account's other connections, which sign in with the secret this one signed in with
    // (signing in here first); made on first use, shared by every store of the account.
    std::shared_ptr<ConnectionPool> Pool();

    bool Has(const char* capability);
    const Namespaces& GetNamespaces();

    std::vector<ListEntry> List(const std::string& reference, const std::string& pattern);
    // false when the server answered [ALREADYEXISTS].
    bool Create(const std::string& mailbox);
    void Subscribe(const std::string& mailbox);
    void Delete(const std::string& mailbox);
    void Rename(const std::string& from, const std::string& to);
    MailboxStatus Status(const std::string& mailbox);
    // The new message's UID (0 when the server does not report it) and the mailbox's UIDVALIDITY.
    uint32_t Append(const AppendRequest& request, uint32_t& uidValidity);
    // Several messages of one mailbox in one APPEND (MULTIAPPEND), which stores all or none: their
    // UIDs in order (0 when not reported). MAPI_E_NO_SUPPORT when the server does not take them so.
    std::vector<uint32_t> AppendAll(const std::vector<const AppendRequest*>& requests, uint32_t& uidValidity);
    // The UID and the named header fields of every message with a UID from `firstUid` to `lastUid`
    // (0: the last message), what a duplicate check reads; the less asked, the sooner a folder of
    // 100,000 messages is read. A range past the last UID may still give the last message.
    std::vector<FetchedMessage> FetchHeaders(const std::string& mailbox, const std::vector<std::string>& fields,
                                             uint32_t& uidValidity, uint32_t firstUid = 1, uint32_t lastUid = 0);
    // The whole message (BODY.PEEK[]).
    std::string FetchMessage(const std::string& mailbox, uint32_t uid);
    void DeleteMessage(const std::string& mailbox, uint32_t uid);

private:
    template <class Call>
    void Run(const std::string& what, const std::string& mailbox, Call call);
    void Connect(bool authenticate);
    void Authenticate();
    void ReadNamespaces();
    [[noreturn]] void Refused(const std::string& what, const std::string& mailbox, int code);
    [[noreturn]] void NetworkFailed(const std::string& what, const std::string& why);
    std::string ServerText() const;
    std::string ResponseCode() const;

    ConnectionSettings settings_;
    SecretSource source_;
    StreamOpener opener_;
    std::string server_;
    std::optional<Secret> secret_;
    mailimap* session_ = nullptr;
    bool authenticated_ = false;
    std::optional<Namespaces> namespaces_;
    std::string selected_;
    bool selectedReadOnly_ = false;
    std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace mapi::imap
