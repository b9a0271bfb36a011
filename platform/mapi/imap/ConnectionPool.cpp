#include "ConnectionPool.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "MapiError.h"

namespace mapi::imap {

namespace {
const size_t kGroupMessages = 32;
const size_t kGroupBytes = 16u << 20;
}  // namespace

struct ConnectionPool::Waiting {
    explicit Waiting(const AppendRequest* r) : request(r) {}
    const AppendRequest* request;
    bool sending = false;  // in a group that a thread sends
    bool done = false;
    uint32_t uid = 0, uidValidity = 0;
    std::exception_ptr error;
};

ConnectionPool::ConnectionPool(Factory factory, std::string server, size_t size, int waitMs)
    : factory_(std::move(factory)), server_(std::move(server)), size_(size ? size : 1), waitMs_(waitMs) {}

void ConnectionPool::NoneFree() const {
    throw MapiError(MAPI_E_NETWORK_ERROR, "MAPI_E_NETWORK_ERROR (0x80040115): no connection to the server " + server_ +
                                              " became free within " + std::to_string(waitMs_ / 1000) + " s");
}

std::unique_ptr<ImapConnection> ConnectionPool::Take(std::unique_lock<std::mutex>& guard) {
    if (!idle_.empty()) {
        std::unique_ptr<ImapConnection> connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    ++open_;
    guard.unlock();
    try {
        std::unique_ptr<ImapConnection> connection = factory_();
        guard.lock();
        return connection;
    } catch (...) {
        guard.lock();
        --open_;
        throw;
    }
}

// A connection that failed is kept: it reconnects on its next call.
void ConnectionPool::Give(std::unique_ptr<ImapConnection> connection) {
    idle_.push_back(std::move(connection));
    freed_.notify_all();
}

void ConnectionPool::With(const std::function<void(ImapConnection&)>& call) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!freed_.wait_for(guard, std::chrono::milliseconds(waitMs_), [&] { return CanTake(); })) NoneFree();
    std::unique_ptr<ImapConnection> connection = Take(guard);
    guard.unlock();
    std::exception_ptr error;
    try {
        call(*connection);
    } catch (...) {
        error = std::current_exception();
    }
    guard.lock();
    Give(std::move(connection));
    if (error) std::rethrow_exception(error);
}

// `first` and the messages waiting for its folder, in the order they came, within the limits.
std::vector<ConnectionPool::Waiting*> ConnectionPool::GroupOf(Waiting& first) {
    std::vector<Waiting*> group;
    size_t bytes = 0;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        Waiting* w = *it;
        bool fits = w == &first || (w->request->mailbox == first.request->mailbox && group.size() < kGroupMessages &&
                                    bytes + w->request->bytes.size() <= kGroupBytes);
        if (!fits) {
            ++it;
            continue;
        }
        w->sending = true;
        bytes += w->request->bytes.size();
        group.push_back(w);
        it = waiting_.erase(it);
    }
    return group;
}

void ConnectionPool::Send(ImapConnection& connection, const std::vector<Waiting*>& group) {
    auto alone = [&](Waiting* w) {
        try {
            w->uid = connection.Append(*w->request, w->uidValidity);
        } catch (...) {
            w->error = std::current_exception();
        }
    };
    if (group.size() == 1) return alone(group.front());
    std::vector<const AppendRequest*> requests;
    for (Waiting* w : group) requests.push_back(w->request);
    try {
        uint32_t uidValidity = 0;
        std::vector<uint32_t> uids = connection.AppendAll(requests, uidValidity);
        for (size_t i = 0; i < group.size(); ++i) {
            group[i]->uid = uids[i];
            group[i]->uidValidity = uidValidity;
        }
    } catch (const MapiError& e) {
        // Nothing of the group was stored. A lost connection or a refused sign-in holds for each
        // message; any other refusal may be one message's (too big, over quota): each goes alone.
        if (e.hr() == MAPI_E_NETWORK_ERROR || e.hr() == MAPI_E_LOGON_FAILED) {
            for (Waiting* w : group) w->error = std::current_exception();
        } else {
            for (Waiting* w : group) alone(w);
        }
    } catch (...) {
        for (Waiting* w : group) w->error = std::current_exception();
    }
}

uint32_t ConnectionPool::Append(const AppendRequest& request, uint32_t& uidValidity) {
    Waiting me{&request};
    std::unique_lock<std::mutex> guard(lock_);
    waiting_.push_back(&me);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs_);
    while (!me.done) {
        if (!me.sending && CanTake()) {
            std::vector<Waiting*> group = GroupOf(me);
            std::unique_ptr<ImapConnection> connection;
            try {
                connection = Take(guard);
            } catch (...) {
                for (Waiting* w : group) w->error = std::current_exception();
            }
            if (connection) {
                guard.unlock();
                Send(*connection, group);
                guard.lock();
                Give(std::move(connection));
            }
            for (Waiting* w : group) w->done = true;
            freed_.notify_all();
        } else if (me.sending) {
            freed_.wait(guard);  // the thread that sends it is bounded by the connection's time-outs
        } else if (freed_.wait_until(guard, deadline) == std::cv_status::timeout && !me.sending && !CanTake()) {
            waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &me));
            NoneFree();
        }
    }
    if (me.error) std::rethrow_exception(me.error);
    uidValidity = me.uidValidity;
    return me.uid;
}

}  // namespace mapi::imap
