// Passwords and tokens of mail accounts: where they come from (the logon call, the account's
// password_command or token_command, the password prompt that the program registers) and how
// they are held (only in memory, wiped when dropped; never in a text that leaves the library).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mapi::imap {

// A secret in memory; its bytes are wiped when it is dropped or replaced.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) : value_(std::move(value)) {}
    Secret(Secret&& other) noexcept : value_(std::move(other.value_)) { other.Wipe(); }
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret& other) : value_(other.value_) {}
    Secret& operator=(const Secret& other);
    ~Secret() { Wipe(); }

    const std::string& Value() const { return value_; }
    bool Empty() const { return value_.empty(); }
    void Wipe();

private:
    std::string value_;
};

// Runs `command` through /bin/sh and returns what it printed, without the final line break.
// Waits at most `timeoutMs`; raises MapiError MAPI_E_LOGON_FAILED naming `purpose` (e.g.
// "password_command of alice@example.com") when the command fails, times out or prints nothing.
// What the command printed never enters the error text.
Secret RunSecretCommand(const std::string& command, const std::string& purpose, int timeoutMs);

// What the password prompt is told.
struct PasswordRequest {
    std::u16string account;  // the account's address or login
    std::u16string server;   // host:port
    int32_t parentWindow = 0;  // the window the session was given (RdoSetParentWindow)
};

// The prompt answers with the password, or nullopt when the user cancelled. The program
// registers it once; it is called on the thread that runs the logon and must itself show the
// dialog on the GUI thread and wait for it.
using PasswordPrompt = std::function<std::optional<Secret>(const PasswordRequest&)>;

void RegisterPasswordPrompt(PasswordPrompt prompt);  // an empty function removes it
// Asks the registered prompt; nullopt when none is registered or the user cancelled.
std::optional<Secret> AskPassword(const PasswordRequest& request);

}  // namespace mapi::imap
