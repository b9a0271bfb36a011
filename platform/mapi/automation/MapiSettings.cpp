#include "MapiSettings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "CString.h"
#include "SpecialFolders.h"

namespace mapi {

namespace {
const char kFileName[] = "/drevik-mapi.ini";
const char kPathVariable[] = "DREVIK_MAPI_SETTINGS";

bool SameText(const std::u16string& a, const std::u16string& b) { return CString(a).CompareNoCase(CString(b)) == 0; }

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool ParseFlag(const std::string& value, bool& out) {
    std::string v = Lower(value);
    if (v == "yes" || v == "true" || v == "1" || v == "on") return out = true, true;
    if (v == "no" || v == "false" || v == "0" || v == "off") return out = false, true;
    return false;
}

std::string Location(const std::string& value, const std::string& baseFolder) {
    if (value.rfind("memory:", 0) == 0 || value.empty() || value[0] == '/' || baseFolder.empty()) return value;
    if (value.rfind("imap:", 0) == 0 || Lower(value) == "none") return value;
    if (value.find('@') != std::string::npos && value.find('/') == std::string::npos) return value;  // an account
    return baseFolder + "/" + value;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class Parser {
public:
    Parser(MapiSettings& out, const std::string& baseFolder) : out_(out), base_(baseFolder) {}

    void Line(const std::string& raw) {
        std::string line = Trimmed(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') return;
        if (line.front() == '[' && line.back() == ']') return Section(Trimmed(line.substr(1, line.size() - 2)));
        size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        Value(Lower(Trimmed(line.substr(0, eq))), Trimmed(line.substr(eq + 1)));
    }

private:
    enum class In { Nothing, Library, Profile, Account };

    void Section(const std::string& header) {
        size_t blank = header.find_first_of(" \t");
        std::string kind = Lower(header.substr(0, blank));
        std::u16string name = Utf8ToUtf16(blank == std::string::npos ? "" : Trimmed(header.substr(blank)));
        in_ = In::Nothing;
        if (kind == "library") {
            in_ = In::Library;
        } else if (kind == "profile" && !name.empty()) {
            in_ = In::Profile;
            out_.profiles.push_back({});
            out_.profiles.back().name = name;
        } else if (kind == "account" && !name.empty()) {
            in_ = In::Account;
            out_.accounts.push_back({});
            out_.accounts.back().address = name;
        }
    }

    void Value(const std::string& key, const std::string& value) {
        switch (in_) {
        case In::Library: return LibraryValue(key, value);
        case In::Profile: return ProfileValue(out_.profiles.back(), key, value);
        case In::Account: return AccountValue(out_.accounts.back(), key, value);
        case In::Nothing: return;
        }
    }

    void LibraryValue(const std::string& key, const std::string& value) {
        if (key == "version" && !value.empty()) {
            out_.version = Utf8ToUtf16(value);
        } else if (key == "installed") {
            ParseFlag(value, out_.installed);
        } else if (key == "store_size_limit") {
            char* end = nullptr;
            unsigned long long limit = std::strtoull(value.c_str(), &end, 10);
            if (!value.empty() && value[0] != '-' && end && *end == 0) out_.storeSizeLimit = limit;
        } else if (key == "office365_server" && !value.empty()) {
            out_.office365Server = value;
        } else if (key == "network_timeout") {
            char* end = nullptr;
            long seconds = std::strtol(value.c_str(), &end, 10);
            if (!value.empty() && end && *end == 0 && seconds > 0 && seconds <= 3600) out_.networkTimeoutMs = int(seconds * 1000);
        }
    }

    void ProfileValue(ProfileSettings& p, const std::string& key, const std::string& value) {
        if (key == "default") ParseFlag(value, p.isDefault);
        else if (key == "address") p.address = Utf8ToUtf16(value);
        else if (key == "store" && !value.empty()) p.stores.push_back(Location(value, base_));
        else if (key == "account" && !value.empty()) p.accounts.push_back(Utf8ToUtf16(value));
    }

    void AccountValue(AccountSettings& a, const std::string& key, const std::string& value) {
        if (key == "name") a.displayName = Utf8ToUtf16(value);
        else if (key == "user" && !value.empty()) a.userNames.push_back(Utf8ToUtf16(value));
        else if (key == "server") a.server = Utf8ToUtf16(value);
        else if (key == "store") a.store = Location(value, base_);
        else if (key == "archive") a.archive = Location(value, base_);
        else if (key == "public") a.publicFolders = Location(value, base_);
        else if (key == "imap") a.imap = value;
        else if (key == "login") a.login = Utf8ToUtf16(value);
        else if (key == "auth") a.xoauth2 = Lower(value) == "xoauth2";
        else if (key == "password_command") a.passwordCommand = value;
        else if (key == "token_command") a.tokenCommand = value;
        else if (key == "ca_file") a.caFile = Location(value, base_);
    }

    MapiSettings& out_;
    std::string base_;
    In in_ = In::Nothing;
};
}  // namespace

bool AccountSettings::Answers(const std::u16string& name) const {
    if (name.empty()) return false;
    if (SameText(name, address) || (!displayName.empty() && SameText(name, displayName))) return true;
    for (const auto& user : userNames)
        if (SameText(name, user)) return true;
    return false;
}

const ProfileSettings* MapiSettings::DefaultProfile() const {
    for (const auto& p : profiles)
        if (p.isDefault) return &p;
    return profiles.empty() ? nullptr : &profiles.front();
}

const ProfileSettings* MapiSettings::FindProfile(const std::u16string& name) const {
    for (const auto& p : profiles)
        if (SameText(p.name, name)) return &p;
    return nullptr;
}

const AccountSettings* MapiSettings::FindAccount(const std::u16string& name) const {
    for (const auto& a : accounts)
        if (a.Answers(name)) return &a;
    return nullptr;
}

std::string MapiSettingsPath() {
    const char* chosen = std::getenv(kPathVariable);
    if (chosen && *chosen) return chosen;
    return GetUserConfigFolder().ToUtf8() + kFileName;
}

MapiSettings ParseMapiSettings(const std::string& text, const std::string& baseFolder) {
    MapiSettings settings;
    Parser parser(settings, baseFolder);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) parser.Line(line);
    return settings;
}

MapiSettings LoadMapiSettings() {
    std::string path = MapiSettingsPath();
    std::ifstream file(path, std::ios::binary);
    if (!file) return MapiSettings();
    std::ostringstream text;
    text << file.rdbuf();
    return ParseMapiSettings(text.str(), FolderOf(path));
}

int MajorVersionOf(const std::u16string& version) {
    size_t dot = version.find(u'.');
    if (dot == std::u16string::npos || dot == 0) return 0;
    size_t i = 0;
    while (i < dot && (version[i] == u' ' || version[i] == u'\t')) ++i;
    int major = 0;
    for (; i < dot && version[i] >= u'0' && version[i] <= u'9' && major < 100000; ++i) major = major * 10 + (version[i] - u'0');
    return major;
}

}  // namespace mapi
