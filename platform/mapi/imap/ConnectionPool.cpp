#include "ConnectionPool.h"

#include <chrono>

#include "MapiError.h"

namespace mapi::imap {

ConnectionPool::ConnectionPool(Factory factory, std::string server, size_t size, int waitMs)
    : factory_(std::move(factory)), server_(std::move(server)), size_(size ? size : 1), waitMs_(waitMs) {}

std::unique_ptr<ImapConnection> ConnectionPool::Take() {
    std::unique_lock<std::mutex> guard(lock_);
    bool free = freed_.wait_for(guard, std::chrono::milliseconds(waitMs_),
                                [&] { return !idle_.empty() || open_ < size_; });
    if (!free)
        throw MapiError(MAPI_E_NETWORK_ERROR, "MAPI_E_NETWORK_ERROR (0x80040115): no connection to the server " + server_ +
                                                  " became free within " + std::to_string(waitMs_ / 1000) + " s");
    if (!idle_.empty()) {
        std::unique_ptr<ImapConnection> connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    ++open_;
    guard.unlock();
    try {
        return factory_();
    } catch (...) {
        Give(nullptr);
        throw;
    }
}

// A connection that failed is kept: it reconnects on its next call.
void ConnectionPool::Give(std::unique_ptr<ImapConnection> connection) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (connection) idle_.push_back(std::move(connection));
        else --open_;
    }
    freed_.notify_one();
}

void ConnectionPool::With(const std::function<void(ImapConnection&)>& call) {
    std::unique_ptr<ImapConnection> connection = Take();
    try {
        call(*connection);
        Give(std::move(connection));
    } catch (...) {
        Give(std::move(connection));
        throw;
    }
}

}  // namespace mapi::imap
