// The byte stream under the IMAP client: a TCP connection that carries TLS from a GnuTLS session
// of our own, with the certificate chain and the host name verified during the handshake
// (against the system's trust store, or against one CA file), SNI sent, and a time-out on every
// connect, read and write. libetpan's own TLS is not used: it verifies no certificate.
//
// Implicit TLS starts the handshake right after the connect. For STARTTLS the stream starts in
// plain text and StartTls() switches it once the server agreed; plain text carries nothing but
// the greeting, CAPABILITY and STARTTLS itself.
#pragma once
#include <libetpan/libetpan.h>

#include <string>

namespace mapi::imap {

struct TlsEndpoint {
    std::string host;
    int port = 993;
    std::string caFile;    // "": the system's trust store
    int timeoutMs = 30000; // every connect, handshake step, read and write
};

// Raised inside the IMAP layer; `refused` marks a server that is not to be trusted (its
// certificate, or bytes slipped in before TLS): a logon failure, never retried. Otherwise the
// network failed and the caller may reconnect.
struct StreamError {
    std::string text;
    bool refused = false;
};

// Connects and, unless `plainUntilStartTls`, runs the verified handshake. Throws StreamError.
// The returned stream belongs to the caller (mailstream_close).
mailstream* OpenStream(const TlsEndpoint& endpoint, bool plainUntilStartTls);

// Runs the verified handshake on a stream that OpenStream made in plain text. Throws StreamError;
// also when the server sent bytes after its STARTTLS answer that would otherwise be taken as
// coming from inside TLS.
void StartTls(mailstream* stream, const TlsEndpoint& endpoint);

// Changes the time-out of every later read and write (a stream of another kind is left alone).
void SetStreamTimeout(mailstream* stream, int timeoutMs);

// Whether the stream runs over verified TLS (only such streams may carry credentials).
bool IsVerifiedTls(mailstream* stream);

}  // namespace mapi::imap
