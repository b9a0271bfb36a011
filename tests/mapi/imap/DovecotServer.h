// A private Dovecot of the tests (tests/fixtures/dovecot), and an independent IMAP client
// (Python's imaplib, imap_peer.py) that reads back and prepares what the tests look at.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace imaptest {

class DovecotServer {
public:
    // Starts a new instance in a folder of its own below `parent` (default: the temporary folder),
    // on free ports. The server's own user must be able to reach `parent`.
    explicit DovecotServer(const std::string& parent = "");
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    int Port() const { return port_; }
    int StartTlsPort() const { return startTlsPort_; }
    const std::string& Dir() const { return dir_; }
    std::string CaFile() const { return dir_ + "/tls/cert.pem"; }
    std::string Url(const char* host = "localhost") const;
    std::string Log() const;
    void Stop();
    // Starts it again after Stop, on the same folder and mail, on new ports.
    void Start();

    // Runs imap_peer.py COMMAND ARGS... as `user` (password or token `secret`); its output lines.
    std::vector<std::string> Peer(const std::string& user, const std::string& secret, const std::vector<std::string>& args) const;

private:
    std::string dir_;
    int port_ = 0;
    int startTlsPort_ = 0;
    bool running_ = false;
};

// The instance that the tests of this binary share, started on first use.
DovecotServer& SharedServer();

// "[account ADDRESS]" with imap, ca_file and the given extra lines.
std::string AccountSection(const DovecotServer& server, const std::string& address, const std::string& extra);

// Fields of one message as imap_peer.py "fetch" prints them ("FLAGS", "DATE", "STAMP", "BODY").
std::vector<std::map<std::string, std::string>> ParseFetched(const std::vector<std::string>& lines);

std::string Base64Decode(const std::string& text);

}  // namespace imaptest
