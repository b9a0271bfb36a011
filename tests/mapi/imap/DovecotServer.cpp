/*
 * Runs a private Dovecot through the fixture's shell scripts and questions it with a Python IMAP
 * client, both started by popen. The constructor makes a unique folder and calls Start, which runs
 * start.sh and then reads the ports from files in that folder; Url, Peer and AccountSection use
 * what it found. Stop and Start may alternate on the same folder, and running_ turns a repeated
 * call into a no-op. ParseFetched and Base64Decode turn the client's printed lines back into
 * values.
 */
#include "DovecotServer.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace imaptest {

namespace {
// A file that cannot be opened reads as empty text without an error; for a port file, std::stoi in
// Start then throws.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Inside single quotes the shell leaves everything alone but the quote itself, which has to close
// the string, appear escaped and open it again: it's becomes 'it'\''s'. Empty text becomes '', so
// it still counts as an argument.
std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> Lines(const std::string& command, int& status) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The output is read to its end first, so the command cannot block on a full pipe while pclose
    // waits for it. The status is the raw wait status, zero for a clean exit.
    status = pclose(pipe);
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
}  // namespace

DovecotServer::DovecotServer(const std::string& parent) {
    const std::filesystem::path below = parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
    std::string pattern = (below / "drevik-dovecot-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the IMAP server");
    dir_ = pattern;
    // If this throws, the destructor does not run, so the folder stays and with it the log that
    // the message names.
    Start();
}

void DovecotServer::Start() {
    if (running_) return;
    // A stopped master may linger as a zombie, which its pid file would take for a live server.
    std::error_code ignored;
    std::filesystem::remove(dir_ + "/run/master.pid", ignored);
    int status = 0;
    // With the output sent away from the pipe, a server process that outlives the script cannot
    // hold the pipe open and keep Lines reading.
    Lines(std::string(DP_DOVECOT_FIXTURE) + "/start.sh " + ShellQuoted(dir_) + " >/dev/null", status);
    if (status != 0) throw std::runtime_error("the test IMAP server did not start; see " + dir_ + "/dovecot.log");
    running_ = true;
    port_ = std::stoi(ReadFile(dir_ + "/port"));
    startTlsPort_ = std::stoi(ReadFile(dir_ + "/starttls_port"));
}

DovecotServer::~DovecotServer() {
    // The server has to be down before its folder goes, or it could still write there.
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void DovecotServer::Stop() {
    if (!running_) return;
    running_ = false;
    int status = 0;
    Lines(std::string(DP_DOVECOT_FIXTURE) + "/stop.sh " + ShellQuoted(dir_), status);
}

std::string DovecotServer::Url(const char* host) const { return "imaps://" + std::string(host) + ":" + std::to_string(port_); }

std::string DovecotServer::Log() const { return ReadFile(dir_ + "/dovecot.log"); }

std::vector<std::string> DovecotServer::Peer(const std::string& user, const std::string& secret,
                                             const std::vector<std::string>& args) const {
    std::string command = "python3 " + ShellQuoted(std::string(DP_IMAP_PEER)) + " " + std::to_string(port_) + " " +
                          ShellQuoted(CaFile()) + " " + ShellQuoted(user) + " " + ShellQuoted(secret);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    int status = 0;
    std::vector<std::string> lines = Lines(command, status);
    if (status != 0) throw std::runtime_error("imap_peer.py failed: " + command);
    return lines;
}

DovecotServer& SharedServer() {
    // Built on the first call and destroyed at normal program exit, which stops the server and
    // deletes its folder.
    static DovecotServer server;
    return server;
}

std::string AccountSection(const DovecotServer& server, const std::string& address, const std::string& extra) {
    return "[account " + address + "]\nimap = " + server.Url() + "\nca_file = " + server.CaFile() + "\n" + extra;
}

std::vector<std::map<std::string, std::string>> ParseFetched(const std::vector<std::string>& lines) {
    std::vector<std::map<std::string, std::string>> messages;
    for (const std::string& line : lines) {
        size_t blank = line.find(' ');
        std::string key = line.substr(0, blank);
        std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        // A UID line opens a new message and is stored in it as well. Lines before the first UID
        // are dropped, a line without a blank gets an empty value, and a repeated key keeps its
        // last value.
        if (key == "UID") messages.emplace_back();
        if (!messages.empty()) messages.back()[key] = value;
    }
    return messages;
}

std::string Base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        size_t v = alphabet.find(c);
        // Padding and line breaks are skipped. "QUI=" brings in 18 bits: 8 go out as A, 8 as B,
        // and the last 2 are dropped.
        if (v == std::string::npos) continue;
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace imaptest
