// A few more connections of one account, signed in as its main connection is: for the messages
// that saves store while the session's lock is free, and for the parts of a large folder read at
// once, so that several threads wait on the server together instead of one after the other.
// Thread-safe; each connection serves one call at a time.
//
// At most `size` connections are opened, each when first needed; a call that finds them all busy
// waits at most `waitMs` for one, then fails with MAPI_E_NETWORK_ERROR. A connection keeps its
// own reconnect-once rule and its own copy of the secret, which it wipes when it goes.
//
// Messages that wait for a connection are stored together: the thread that gets one sends its own
// message with those waiting for the same folder in one APPEND (all stored or none), so the server
// commits them at once. Each returns when the server said OK for it; when the server refuses the
// group, each message is sent again alone and gets its own answer.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ImapConnection.h"

namespace mapi::imap {

class ConnectionPool {
public:
    // Makes a connection that is not connected yet.
    using Factory = std::function<std::unique_ptr<ImapConnection>()>;

    ConnectionPool(Factory factory, std::string server, size_t size, int waitMs);
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Runs `call` on a free connection; raises what it raises.
    void With(const std::function<void(ImapConnection&)>& call);
    // ImapConnection::Append, maybe with other threads' messages; raises what that raises.
    uint32_t Append(const AppendRequest& request, uint32_t& uidValidity);

private:
    struct Waiting;
    // With the lock held: whether a connection is free, taking it (idle or new), giving it back.
    bool CanTake() const { return !idle_.empty() || open_ < size_; }
    std::unique_ptr<ImapConnection> Take(std::unique_lock<std::mutex>& guard);
    void Give(std::unique_ptr<ImapConnection> connection);
    std::vector<Waiting*> GroupOf(Waiting& first);
    static void Send(ImapConnection& connection, const std::vector<Waiting*>& group);
    [[noreturn]] void NoneFree() const;

    Factory factory_;
    std::string server_;
    size_t size_;
    int waitMs_;
    std::mutex lock_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<ImapConnection>> idle_;
    size_t open_ = 0;  // idle and busy
    std::deque<Waiting*> waiting_;  // messages no thread sends yet
};

}  // namespace mapi::imap
