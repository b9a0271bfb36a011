/*
 * Gives libEtPan's mailstream a non-blocking TCP socket, in clear or under GnuTLS, through a table
 * of callbacks. OpenStream connects and does the handshake at once, unless the caller wants to
 * begin in clear and call StartTls later. The state of a connection is its Channel, which belongs
 * to the low-level stream once that exists and is deleted by Free. Read and Write choose between
 * TLS and the bare socket by the Channel's session pointer. Set-up failures throw StreamError,
 * while Read and Write report theirs as -1.
 */
#include "TlsStream.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace mapi::imap {

namespace {
struct Channel {
    int fd = -1;
    int timeoutMs = 30000;
    gnutls_session_t tls = nullptr;  // set once the handshake succeeded
    gnutls_certificate_credentials_t credentials = nullptr;

    // The session goes before the credentials because it refers to them. The socket may already be
    // closed by Close, which leaves fd at -1.
    ~Channel() {
        if (tls) gnutls_deinit(tls);
        if (credentials) gnutls_certificate_free_credentials(credentials);
        if (fd >= 0) close(fd);
    }
};

void InitGnuTls() {
    static std::once_flag once;
    std::call_once(once, [] { gnutls_global_init(); });
}

Channel* ChannelOf(mailstream_low* low) { return static_cast<Channel*>(low->data); }

// True also when poll reports an error or a hang-up, so the read or write that follows gets the
// real result. False means the time ran out or poll itself failed.
bool Wait(const Channel& c, short events) {
    pollfd p{c.fd, events, 0};
    int r;
    do r = poll(&p, 1, c.timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

ssize_t Read(mailstream_low* low, void* buf, size_t count) {
    Channel& c = *ChannelOf(low);
    if (c.fd < 0) return -1;
    for (;;) {
        if (c.tls) {
            // GnuTLS may hold decrypted bytes from an earlier record that poll cannot see; waiting
            // for the socket then could time out although data is there.
            if (gnutls_record_check_pending(c.tls) == 0 && !Wait(c, POLLIN)) return -1;
            ssize_t r = gnutls_record_recv(c.tls, buf, count);
            if (r > 0) return r;
            // The end of the stream (0) is reported as -1, like an error. The two retry codes mean
            // that no whole record has arrived yet, so the loop waits again.
            if (r == 0 || (r != GNUTLS_E_AGAIN && r != GNUTLS_E_INTERRUPTED)) return -1;
        } else {
            if (!Wait(c, POLLIN)) return -1;
            ssize_t r = recv(c.fd, buf, count, 0);
            if (r > 0) return r;
            if (r == 0 || (errno != EAGAIN && errno != EINTR)) return -1;
        }
    }
}

// Tries to send first and waits only when the socket is full. The same buffer and count are used
// for each retry, as GnuTLS requires after GNUTLS_E_AGAIN. The result may be less than count.
ssize_t Write(mailstream_low* low, const void* buf, size_t count) {
    Channel& c = *ChannelOf(low);
    if (c.fd < 0) return -1;
    for (;;) {
        if (c.tls) {
            ssize_t r = gnutls_record_send(c.tls, buf, count);
            if (r >= 0) return r;
            if (r != GNUTLS_E_AGAIN && r != GNUTLS_E_INTERRUPTED) return -1;
        } else {
            ssize_t r = send(c.fd, buf, count, MSG_NOSIGNAL);
            if (r >= 0) return r;
            if (errno != EAGAIN && errno != EINTR) return -1;
        }
        if (!Wait(c, POLLOUT)) return -1;
    }
}

int Close(mailstream_low* low) {
    Channel& c = *ChannelOf(low);
    if (c.tls && c.fd >= 0) {
        // A polite close that never waits: the socket is non-blocking.
        gnutls_bye(c.tls, GNUTLS_SHUT_WR);
    }
    if (c.fd >= 0) close(c.fd);
    // Makes later reads and writes fail at once and keeps the destructor from closing a descriptor
    // number that may be in use again. The session itself lives on until Free.
    c.fd = -1;
    return 0;
}

int Fd(mailstream_low* low) { return ChannelOf(low)->fd; }
void Free(mailstream_low* low) {
    delete ChannelOf(low);
    free(low);
}
void Cancel(mailstream_low*) {}
struct mailstream_cancel* GetCancel(mailstream_low*) { return nullptr; }
carray* Chain(mailstream_low*) { return nullptr; }

// The address of this table also marks a stream as ours: the functions below compare it before
// they treat the stream's data as a Channel.
mailstream_low_driver kDriver = {Read, Write, Close, Fd, Free, Cancel, GetCancel, Chain, nullptr, nullptr, nullptr};

// GnuTLS's own transport writes with send(), which raises SIGPIPE on a connection the server
// closed; ours does not.
ssize_t Push(gnutls_transport_ptr_t fd, const void* data, size_t size) {
    return send(int(reinterpret_cast<intptr_t>(fd)), data, size, MSG_NOSIGNAL);
}
ssize_t Pull(gnutls_transport_ptr_t fd, void* data, size_t size) {
    return recv(int(reinterpret_cast<intptr_t>(fd)), data, size, 0);
}

std::string Where(const TlsEndpoint& e) { return e.host + ":" + std::to_string(e.port); }

int ConnectSocket(const TlsEndpoint& endpoint) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(endpoint.host.c_str(), std::to_string(endpoint.port).c_str(), &hints, &list);
    if (rc != 0) throw StreamError{"cannot find the server " + endpoint.host + ": " + gai_strerror(rc)};
    std::string why = "no address";
    int fd = -1;
    // Tries the addresses in the resolver's order until one connects. Each gets the full timeout,
    // so two silent addresses at 30000 ms take about a minute.
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int error = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        // A non-blocking connect goes on in the background. The socket turns writable on success
        // and on failure alike, so SO_ERROR has to tell which it was.
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            socklen_t len = sizeof error;
            if (poll(&p, 1, endpoint.timeoutMs) <= 0) error = ETIMEDOUT;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        }
        if (error == 0) {
            int on = 1;  // commands are small writes that wait for an answer: no Nagle delay
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            break;
        }
        why = strerror(error);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    if (fd < 0) throw StreamError{"cannot connect to " + Where(endpoint) + ": " + why};
    return fd;
}

std::string VerificationText(gnutls_session_t session) {
    gnutls_datum_t text{};
    unsigned status = gnutls_session_get_verify_cert_status(session);
    if (gnutls_certificate_verification_status_print(status, gnutls_certificate_type_get(session), &text, 0) < 0)
        return "the certificate is not trusted";
    std::string out(reinterpret_cast<char*>(text.data), text.size);
    gnutls_free(text.data);
    return out;
}

void Handshake(Channel& c, const TlsEndpoint& endpoint) {
    InitGnuTls();
    // Drops the session, so that a Channel never keeps one whose handshake failed; the credentials
    // stay for the destructor. `refused` marks trouble with certificates, as opposed to time-outs
    // and other errors.
    auto fail = [&](const std::string& why, bool refused) {
        if (c.tls) gnutls_deinit(c.tls);
        c.tls = nullptr;
        throw StreamError{"TLS with " + Where(endpoint) + " failed: " + why, refused};
    };
    if (gnutls_certificate_allocate_credentials(&c.credentials) < 0) fail("out of memory", false);
    if (endpoint.caFile.empty()) {
        // The call returns the number of certificates loaded, so an empty trust store fails here
        // too.
        if (gnutls_certificate_set_x509_system_trust(c.credentials) <= 0) fail("the system has no trusted certificates", true);
    } else if (gnutls_certificate_set_x509_trust_file(c.credentials, endpoint.caFile.c_str(), GNUTLS_X509_FMT_PEM) <= 0) {
        fail("cannot read the CA file " + endpoint.caFile, true);
    }
    gnutls_session_t session = nullptr;
    if (gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NONBLOCK) < 0) fail("out of memory", false);
    // Stored before the handshake so that fail can free it.
    c.tls = session;
    gnutls_set_default_priority(session);
    gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, c.credentials);
    gnutls_server_name_set(session, GNUTLS_NAME_DNS, endpoint.host.data(), endpoint.host.size());
    // Makes the handshake itself check the certificate chain and the host name; without this call
    // it would succeed with any certificate.
    gnutls_session_set_verify_cert(session, endpoint.host.c_str(), 0);
    // The descriptor travels as the pointer's value, not as an address; Push and Pull cast it
    // back.
    gnutls_transport_set_ptr(session, reinterpret_cast<gnutls_transport_ptr_t>(intptr_t(c.fd)));
    gnutls_transport_set_push_function(session, Push);
    gnutls_transport_set_pull_function(session, Pull);
    // Wait limits one pause only, so a server that sends a little at a time needs this overall
    // limit. It is checked between rounds: at 30000 ms, a last wait begun just before it can bring
    // the total to about 60 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.timeoutMs);
    int r;
    while ((r = gnutls_handshake(session)) == GNUTLS_E_AGAIN || r == GNUTLS_E_INTERRUPTED) {
        if (std::chrono::steady_clock::now() > deadline) fail("the server did not finish the handshake in time", false);
        // The direction is 1 when GnuTLS was stopped while writing and 0 while reading; waiting
        // for the other event could stall until the timeout.
        if (!Wait(c, gnutls_record_get_direction(session) ? POLLOUT : POLLIN))
            fail("the server did not finish the handshake in time", false);
    }
    // The text is built before fail runs and frees the session it is read from.
    if (r == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) fail("its certificate was refused: " + VerificationText(session), true);
    if (r < 0) fail(gnutls_strerror(r), false);
}
}  // namespace

mailstream* OpenStream(const TlsEndpoint& endpoint, bool plainUntilStartTls) {
    auto* channel = new Channel;
    channel->timeoutMs = endpoint.timeoutMs;
    try {
        channel->fd = ConnectSocket(endpoint);
        if (!plainUntilStartTls) Handshake(*channel, endpoint);
    } catch (...) {
        delete channel;
        throw;
    }
    mailstream_low* low = mailstream_low_new(channel, &kDriver);
    if (!low) {
        delete channel;
        throw StreamError{"out of memory"};
    }
    mailstream* stream = mailstream_new(low, 8192);
    if (!stream) {
        // This ends in Free, which deletes the Channel and so closes the socket; deleting it here
        // as well would free it twice.
        mailstream_low_free(low);
        throw StreamError{"out of memory"};
    }
    return stream;
}

void StartTls(mailstream* stream, const TlsEndpoint& endpoint) {
    mailstream_low* low = mailstream_get_low(stream);
    if (!low || low->driver != &kDriver) throw StreamError{"the connection cannot start TLS"};
    // Bytes already buffered came in clear, but would later be read as if they had come through
    // TLS.
    if (stream->read_buffer_len != 0)
        throw StreamError{"the server " + Where(endpoint) + " sent data after its STARTTLS answer, before TLS began; refused", true};
    Channel& c = *ChannelOf(low);
    // Under TLS already, there is nothing to start, and the probe below could take encrypted
    // records for early data.
    if (c.tls) return;
    // Bytes already in the socket would also have been sent before TLS.
    char probe;
    if (recv(c.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
        throw StreamError{"the server " + Where(endpoint) + " sent data after its STARTTLS answer, before TLS began; refused", true};
    Handshake(c, endpoint);
}

// Takes effect from the next wait on. A null stream or one with another driver is left as it is.
void SetStreamTimeout(mailstream* stream, int timeoutMs) {
    mailstream_low* low = stream ? mailstream_get_low(stream) : nullptr;
    if (low && low->driver == &kDriver) ChannelOf(low)->timeoutMs = timeoutMs;
}

// A session pointer is enough as proof: Handshake checks the certificate and clears the pointer
// when it fails.
bool IsVerifiedTls(mailstream* stream) {
    mailstream_low* low = stream ? mailstream_get_low(stream) : nullptr;
    return low && low->driver == &kDriver && ChannelOf(low)->tls != nullptr;
}

}  // namespace mapi::imap
