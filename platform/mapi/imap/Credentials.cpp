#include "Credentials.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "MapiError.h"

extern char** environ;

namespace mapi::imap {

namespace {
const size_t kMaxSecretBytes = 64 * 1024;

[[noreturn]] void CommandFailed(const std::string& purpose, const std::string& why) {
    LogonFailed("the " + purpose + " " + why);
}

struct PromptSlot {
    std::mutex lock;
    PasswordPrompt prompt;
};

PromptSlot& Slot() {
    static PromptSlot slot;
    return slot;
}
}  // namespace

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        Wipe();
        value_ = std::move(other.value_);
        other.Wipe();
    }
    return *this;
}

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        Wipe();
        value_ = other.value_;
    }
    return *this;
}

void Secret::Wipe() {
    if (!value_.empty()) explicit_bzero(value_.data(), value_.size());
    value_.clear();
    value_.shrink_to_fit();
}

Secret RunSecretCommand(const std::string& command, const std::string& purpose, int timeoutMs) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) CommandFailed(purpose, "cannot run: " + std::string(strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        CommandFailed(purpose, "cannot run: " + std::string(strerror(spawned)));
    }
    std::string buffer;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{pipeFds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) == 0) {
            timedOut = true;
            break;
        }
        char chunk[512];
        ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (buffer.size() + size_t(n) <= kMaxSecretBytes) buffer.append(chunk, size_t(n));
        explicit_bzero(chunk, sizeof chunk);
    }
    close(pipeFds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!buffer.empty() && (buffer.back() == '\n' || buffer.back() == '\r')) {
        buffer.back() = 0;
        buffer.pop_back();
    }
    Secret result(std::move(buffer));
    if (timedOut) CommandFailed(purpose, "did not finish within " + std::to_string(timeoutMs / 1000) + " s");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        CommandFailed(purpose, "failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    if (result.Empty()) CommandFailed(purpose, "printed nothing");
    return result;
}

void RegisterPasswordPrompt(PasswordPrompt prompt) {
    std::lock_guard<std::mutex> guard(Slot().lock);
    Slot().prompt = std::move(prompt);
}

std::optional<Secret> AskPassword(const PasswordRequest& request) {
    PasswordPrompt prompt;
    {
        std::lock_guard<std::mutex> guard(Slot().lock);
        prompt = Slot().prompt;
    }
    if (!prompt) return std::nullopt;
    return prompt(request);
}

}  // namespace mapi::imap
