// Logons to a real IMAP server (a private Dovecot): every logon kind with good and bad
// credentials, certificates that are not trusted or name another host (refused before any
// credential is even looked up), STARTTLS, and the password prompt.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "AutomationTestSupport.h"
#include "Credentials.h"
#include "DovecotServer.h"
#include "ImapConnection.h"
#include "MapiError.h"

using namespace autotest;
using imaptest::AccountSection;
using imaptest::SharedServer;

namespace {
const char16_t kAlice[] = u"alice@test.local";

// The descriptions are UTF-16, so they are converted to UTF-8 before the search.
bool Holds(const std::u16string& text, const std::string& part) {
    return CString(text).ToUtf8().find(part) != std::string::npos;
}

// The names of the session's stores with their kinds, in the collection's order.
std::vector<std::pair<std::u16string, int32_t>> StoresOf(const COleDispatchDriver& session) {
    COleDispatchDriver stores = Object(session, 6, DISPATCH_PROPERTYGET);
    std::vector<std::pair<std::u16string, int32_t>> out;
    // The collection counts from 1, and member 2 gives the number of its items.
    for (int32_t i = 1; i <= Int(stores, 2); ++i) {
        COleDispatchDriver store = Object(stores, 3, DISPATCH_METHOD, {I(i), I(272)});
        out.emplace_back(Text(store, 10), Int(store, 101));
    }
    return out;
}

Result ExchangeLogon(const COleDispatchDriver& session, const char16_t* mailbox, const char16_t* server = u"localhost") {
    // The call carries no password, so it has to come from the account's settings or the prompt.
    // The raw result is returned because many of the tests expect a refusal and read its
    // description.
    return Invoke(session, 5, DISPATCH_METHOD, {T(mailbox), T(server)});
}

// The calls of a hosted (office365 false) or Office 365 logon, as the target session makes them.
Result HostedLogon(const COleDispatchDriver& session, const std::u16string& user, const std::u16string& password,
                   bool office365) {
    Call(session, 0x60020044, DISPATCH_PROPERTYPUT, {B(false)});
    // This property is set for the hosted kind alone, and between the two writes of the other one;
    // the order belongs to the sequence being replayed.
    if (!office365) Call(session, 0x60020030, DISPATCH_PROPERTYPUT, {B(true)});
    Call(session, 0x60020044, DISPATCH_PROPERTYPUT, {B(true)});
    Result discovered = Invoke(session, 0x60020042, DISPATCH_METHOD, {T(user.c_str()), T(user.c_str()), T(password.c_str())});
    // Discovery has to succeed even for a user whose logon is refused afterwards. Finding no
    // server is not an error here but an empty result, for which the next call is left out.
    EXPECT_EQ(discovered.hr, S_OK) << CString(discovered.description).ToUtf8();
    if (discovered.hr == S_OK && discovered.value.vt == VT_BSTR && SysStringLen(discovered.value.bstrVal) > 0) {
        Invoke(session, 0x60020043, DISPATCH_METHOD, {T(user.c_str()), discovered.value});  // its failure only sets the text
    }
    return Invoke(session, 0x6002003E, DISPATCH_METHOD, {T(user.c_str()), T(user.c_str()), T(password.c_str())});
}

class ImapLogonTest : public ::testing::Test {
protected:
    // The prompt is registered for the whole process, and one test's prompt refers to that test's
    // local variables. Clearing it here, even after an ASSERT has left a test early, keeps it from
    // being called in the next one.
    ~ImapLogonTest() override { mapi::imap::RegisterPasswordPrompt({}); }
};
}  // namespace

TEST_F(ImapLogonTest, ExchangeLogonTakesThePasswordFromTheAccountsCommand) {
    auto& server = SharedServer();
    // printf adds no line end, so the command's output is exactly the password.
    SettingsFile good(AccountSection(server, "alice@test.local", "password_command = printf alice-pw\n"));
    COleDispatchDriver session = NewSession();
    Result r = ExchangeLogon(session, kAlice);
    ASSERT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
    auto stores = StoresOf(session);
    // The indexed checks below need three entries, so too short a list must end the test here.
    ASSERT_GE(stores.size(), 3u);
    // The order is part of the expectation: the mailbox comes first, then its archive, both of
    // kind 3, then the public folders with kind 5.
    EXPECT_EQ(stores[0], std::make_pair(std::u16string(kAlice), 3));
    EXPECT_EQ(stores[1], std::make_pair(std::u16string(u"Online Archive - alice@test.local"), 3));
    EXPECT_EQ(stores[2], std::make_pair(std::u16string(u"Public Folders - alice@test.local"), 5));

    // This file is made while the first is still in scope, and the refusal shows that the newer
    // one is in force for the new session.
    SettingsFile bad(AccountSection(server, "alice@test.local", "password_command = printf wrong-pw\n"));
    Result refused = ExchangeLogon(NewSession(), kAlice);
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_TRUE(Holds(refused.description, "MAPI_E_LOGON_FAILED")) << CString(refused.description).ToUtf8();
    // The message has to name the server and port and pass on the server's own response code, so
    // that a user can tell which logon failed and why, yet it must not repeat the password.
    EXPECT_TRUE(Holds(refused.description, "localhost:" + std::to_string(server.Port())));
    EXPECT_TRUE(Holds(refused.description, "AUTHENTICATIONFAILED"));
    EXPECT_FALSE(Holds(refused.description, "wrong-pw"));
}

TEST_F(ImapLogonTest, WithoutAPasswordTheRegisteredPromptIsAskedElseTheTextSaysWhatToConfigure) {
    auto& server = SharedServer();
    // The section names a login but no source for a password, which leaves the prompt. As none is
    // registered yet, the first logon has to fail with the name of the missing setting.
    SettingsFile settings(AccountSection(server, "alice@test.local", "login = alice@test.local\n"));
    Result unprompted = ExchangeLogon(NewSession(), kAlice);
    EXPECT_EQ(unprompted.hr, DISP_E_EXCEPTION);
    EXPECT_TRUE(Holds(unprompted.description, "password_command")) << CString(unprompted.description).ToUtf8();

    std::vector<mapi::imap::PasswordRequest> asked;
    // The requests are copied into the local vector, so they can be examined once the logon is
    // over.
    mapi::imap::RegisterPasswordPrompt([&](const mapi::imap::PasswordRequest& request) {
        asked.push_back(request);
        return std::optional<mapi::imap::Secret>(mapi::imap::Secret("alice-pw"));
    });
    COleDispatchDriver session = NewSession();
    // The number set here has to come back as the request's parentWindow, which lets a dialog open
    // above the caller's window.
    Call(session, 0x6002002B, DISPATCH_PROPERTYPUT, {I(4711)});
    Result r = ExchangeLogon(session, kAlice);
    ASSERT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
    // One question has to do for the whole logon, however many stores and connections it opens.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].account, kAlice);
    EXPECT_EQ(asked[0].parentWindow, 4711);

    // An empty optional means that the prompt gave no password. The logon then fails.
    mapi::imap::RegisterPasswordPrompt([](const mapi::imap::PasswordRequest&) { return std::optional<mapi::imap::Secret>(); });
    EXPECT_EQ(ExchangeLogon(NewSession(), kAlice).hr, DISP_E_EXCEPTION);
}

TEST_F(ImapLogonTest, HostedLogonSignsInWithTheGivenPassword) {
    auto& server = SharedServer();
    // The section holds no password command and no prompt is registered, so the password in the
    // logon call is the one that can work.
    SettingsFile settings(AccountSection(server, "alice@test.local", ""));
    COleDispatchDriver session = NewSession();
    Result r = HostedLogon(session, kAlice, u"alice-pw", false);
    ASSERT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
    EXPECT_EQ(StoresOf(session).front().first, kAlice);
    EXPECT_EQ(Text(Object(session, 13, DISPATCH_PROPERTYGET), 7), kAlice);

    Result refused = HostedLogon(NewSession(), kAlice, u"not-her-password", false);
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_TRUE(Holds(refused.description, "MAPI_E_LOGON_FAILED")) << CString(refused.description).ToUtf8();
    EXPECT_FALSE(Holds(refused.description, "not-her-password"));
}

TEST_F(ImapLogonTest, Office365LogonUsesXoauth2WithTheTokenCommand) {
    auto& server = SharedServer();
    // The password handed to the logon below is not what signs in: the account asks for XOAUTH2,
    // so the output of token_command goes to the server.
    SettingsFile settings(AccountSection(server, "carol@test.local", "auth = xoauth2\ntoken_command = printf carol-token-1234\n"));
    COleDispatchDriver session = NewSession();
    Result r = HostedLogon(session, u"carol@test.local", u"her-password", true);
    ASSERT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
    EXPECT_EQ(StoresOf(session).front().first, u"carol@test.local");

    // The same account with a token that the server does not accept has to end as a failed logon,
    // although a password was given too.
    SettingsFile stale(AccountSection(server, "carol@test.local", "auth = xoauth2\ntoken_command = printf expired\n"));
    Result refused = HostedLogon(NewSession(), u"carol@test.local", u"her-password", true);
    EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_TRUE(Holds(refused.description, "MAPI_E_LOGON_FAILED")) << CString(refused.description).ToUtf8();

    // No account: the Office 365 server with the password, and the advice to configure OAuth2.
    SettingsFile none("[library]\noffice365_server = " + server.Url() + "\n");
    Result unconfigured = HostedLogon(NewSession(), u"dave@test.local", u"pw", true);
    EXPECT_EQ(unconfigured.hr, DISP_E_EXCEPTION);
    EXPECT_TRUE(Holds(unconfigured.description, "give token_command")) << CString(unconfigured.description).ToUtf8();
}

TEST_F(ImapLogonTest, ProfileLogonOpensItsAccountsAndDataFiles) {
    auto& server = SharedServer();
    ScratchFolder folder;
    // The profile lists one account and one data file by path; the account's details stand in a
    // section of their own, found by its address.
    SettingsFile settings("[profile Work]\naccount = alice@test.local\nstore = " + folder.File("Local.pst") + "\n" +
                          AccountSection(server, "alice@test.local", "name = Alice\npassword_command = printf alice-pw\n"));
    COleDispatchDriver session = NewSession();
    Result r = Invoke(session, 4, DISPATCH_METHOD, {T(u"Work"), T(u""), I(1), I(1), I(0), I(1)});
    ASSERT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
    auto stores = StoresOf(session);
    // The name setting replaces the address as the store's name. The data file comes last, has
    // kind 2 and is named after its file without the extension.
    EXPECT_EQ(stores.front(), std::make_pair(std::u16string(u"Alice"), 3));
    EXPECT_EQ(stores.back(), std::make_pair(std::u16string(u"Local"), 2));
    // The test itself never creates this file, so the logon must have done it.
    EXPECT_TRUE(std::filesystem::exists(folder.File("Local.pst")));
}

TEST_F(ImapLogonTest, CertificatesThatAreNotTrustedOrNameAnotherHostAreRefusedBeforeAnyCredential) {
    auto& server = SharedServer();
    ScratchFolder folder;
    // The password command leaves this file behind when it runs. Its absence after a refused logon
    // proves that the command was not even started, which the error text alone could not show.
    std::string marker = folder.File("asked");
    std::string command = "password_command = touch " + marker + "; printf alice-pw\n";
    struct Case {
        const char* what;
        std::string section;
        const char* refusal;
    };
    const Case cases[] = {
        {"system trust only", "[account alice@test.local]\nimap = " + server.Url() + "\n" + command, "NOT trusted"},
        {"another host's name", "[account alice@test.local]\nimap = " + server.Url("127.0.0.2") + "\nca_file = " +
                                     server.CaFile() + "\n" + command, "does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsFile settings(c.section);
        Result r = ExchangeLogon(NewSession(), kAlice, u"");
        EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
        EXPECT_TRUE(Holds(r.description, "MAPI_E_LOGON_FAILED")) << CString(r.description).ToUtf8();
        EXPECT_TRUE(Holds(r.description, c.refusal)) << CString(r.description).ToUtf8();
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

TEST_F(ImapLogonTest, StartTlsIsUsedOnlyWhenTheUrlAsksForIt) {
    auto& server = SharedServer();
    // The imap scheme opens the connection in plain text and upgrades it by STARTTLS, while imaps
    // expects TLS from the first byte. The certificate is checked in both, hence the ca_file.
    SettingsFile settings("[account alice@test.local]\nimap = imap://localhost:" + std::to_string(server.StartTlsPort()) +
                          "\nca_file = " + server.CaFile() + "\npassword_command = printf alice-pw\n");
    COleDispatchDriver session = NewSession();
    Result r = ExchangeLogon(session, kAlice);
    ASSERT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
    EXPECT_EQ(StoresOf(session).front().first, kAlice);

    // The plain-text port with implicit TLS: the handshake fails and nothing is sent in the clear.
    SettingsFile wrong("[account alice@test.local]\nimap = imaps://localhost:" + std::to_string(server.StartTlsPort()) +
                       "\nca_file = " + server.CaFile() + "\npassword_command = printf alice-pw\n");
    EXPECT_EQ(ExchangeLogon(NewSession(), kAlice).hr, DISP_E_EXCEPTION);
}

namespace {
// A peer that offers STARTTLS and slips a line in behind its go-ahead, in the same packet: a
// man in the middle's way of answering from inside the TLS session to come.
class InjectingPeer {
public:
    InjectingPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        socklen_t length = sizeof address;
        // The port in the address was left at zero, so bind picked a free one; it has to be asked
        // for before a client can be told where to connect.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The thread starts once the socket is listening and the port is known. A client that
        // connects before accept runs waits in the queue.
        thread_ = std::thread([this] { Serve(); });
    }
    ~InjectingPeer() {
        // Serve waits in accept without a time limit, so a test has to connect once or this join
        // never returns. The listener is closed afterwards because Serve still uses it.
        thread_.join();
        close(listener_);
    }
    int Port() const { return port_; }

private:
    void Serve() {
        int peer = accept(listener_, nullptr, nullptr);
        if (peer < 0) return;
        // A client that falls silent makes recv fail after five seconds, which ReadLine reports as
        // an empty line and which ends the loop, so the join cannot hang on an open connection.
        timeval wait{5, 0};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // LOGINDISABLED leaves the client no way to log on before STARTTLS, which steers it to the
        // reply under test.
        Send(peer, "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready\r\n");
        for (std::string line; !(line = ReadLine(peer)).empty();) {
            // A reply has to repeat the command's tag: for "a1 STARTTLS" this is "a1".
            std::string tag = line.substr(0, line.find(' '));
            if (line.find("CAPABILITY") != std::string::npos)
                Send(peer, "* CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED\r\n" + tag + " OK done\r\n");
            else if (line.find("STARTTLS") != std::string::npos)
                Send(peer, tag + " OK Begin TLS negotiation now\r\n* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] injected\r\n");
            else
                Send(peer, tag + " BAD unexpected\r\n");
        }
        close(peer);
    }
    // The client is expected to hang up early. Without MSG_NOSIGNAL, a send to the closed socket
    // would raise SIGPIPE and end the whole test program.
    static void Send(int fd, const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
    static std::string ReadLine(int fd) {
        std::string line;
        char c;
        // Reading single bytes takes nothing beyond the line end. A returned line keeps its \n, so
        // even a blank one is not empty; the empty string is left to mean a closed connection, an
        // error or a timeout, and a half-read line is dropped.
        while (recv(fd, &c, 1, 0) == 1) {
            line += c;
            if (c == '\n') return line;
        }
        return "";
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};
}  // namespace

TEST_F(ImapLogonTest, BytesSentBeforeTlsBeganAreRefusedAsALogonFailure) {
    // Declared before the connection and so destroyed after it: the client's side is gone by the
    // time the peer's destructor waits for its thread.
    InjectingPeer peer;
    mapi::imap::ConnectionSettings settings;
    settings.endpoint = {"localhost", peer.Port(), SharedServer().CaFile(), 3000};
    settings.startTls = true;
    settings.login = "alice@test.local";
    bool asked = false;
    mapi::imap::ImapConnection connection(settings, [&] {
        // Records that the secret was asked for. The injected line offers a plain logon, so a
        // client that believed it would come here.
        asked = true;
        return mapi::imap::Secret("alice-pw");
    });
    try {
        connection.Logon();
        // Reached when Logon returns normally; without it, a logon that succeeds would pass the
        // test unnoticed.
        ADD_FAILURE() << "the logon went through";
    } catch (const mapi::MapiError& e) {
        // This is MAPI_E_LOGON_FAILED. The cast is needed because hr() is compared as a signed
        // number and the literal is unsigned.
        EXPECT_EQ(e.hr(), int32_t(0x80040111)) << e.what();
        EXPECT_NE(std::string(e.what()).find("before TLS began"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(asked);
}

TEST_F(ImapLogonTest, AHostedLogonWithoutAccountOrDiscoverableServerSaysWhatToConfigure) {
    SettingsFile settings("[library]\nnetwork_timeout = 5\n");
    COleDispatchDriver session = NewSession();
    // The steady clock is not moved by changes of the system time. The measured span takes in
    // discovery as well as the logon.
    auto started = std::chrono::steady_clock::now();
    // The .invalid domain is reserved and never resolves, so discovery finds no server whatever
    // network the test runs on.
    Result r = HostedLogon(session, u"nobody@drevik-test.invalid", u"pw", false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    // The text has to give both the reason and the setting that would cure it.
    EXPECT_TRUE(Holds(r.description, "no mail server is known")) << CString(r.description).ToUtf8();
    EXPECT_TRUE(Holds(r.description, "imap =")) << CString(r.description).ToUtf8();
}
