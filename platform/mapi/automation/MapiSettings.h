// The settings of the MAPI library: what it reports, whether it counts as installed, the store
// size limit, and the profiles and mail accounts that logons use (the counterpart of the MAPI
// profile store on Windows).
//
// The file is GetUserConfigFolder() + "/drevik-mapi.ini", or the file that the environment
// variable DREVIK_MAPI_SETTINGS names. A missing or unreadable file gives the defaults. It is read
// afresh each time a session object is created.
//
// Format: UTF-8 text, one "key = value" a line, grouped in [sections]. Blank lines and lines that
// begin with "#" or ";" are ignored, and so are unknown sections, unknown keys and values that do
// not parse (the default stays). Keys and section kinds are matched without regard to case;
// values are taken as they stand after trimming blanks. Store locations are either
// "memory:NAME" (an in-memory store shared by every session of the process under that name, used
// by tests) or the path of a PST file (a relative path is taken from the settings file's folder;
// a file that does not exist yet is created on first logon).
//
//   [library]
//   version = 16.0.0.0          ; the version text sessions report (default "16.0.0.0"); a major
//                               ; number below 11 makes new PST files and property types ANSI
//   installed = yes             ; "no" makes creating a session fail with REGDB_E_CLASSNOTREG
//   store_size_limit = 0        ; bytes; 0 or missing: each store format's own limit
//   office365_server = imaps://outlook.office365.com:993   ; where Office 365 logons go
//   network_timeout = 30        ; seconds that any wait on a mail server may last (1 to 3600)
//
//   [profile Outlook]           ; one section per profile, in the order profiles are listed
//   default = yes               ; the default profile (else the first one)
//   address = me@example.com    ; the current user's address in this profile (optional)
//   store = /home/me/Mail.pst   ; a data file of the profile (repeatable)
//   account = me@example.com    ; a mail account of the profile: its mailbox, archive and public
//                               ; folder stores join the profile's stores (repeatable)
//                               ; The stores are listed accounts first, then data files; the
//                               ; first one listed is the default store.
//
//   [account me@example.com]    ; a mail account; the section name is its e-mail address
//   name = Mailbox - Me         ; the display name of its mailbox store (default: the address)
//   user = me                   ; another name that logons accept for it (repeatable)
//   server = mail.example.com   ; the server that Exchange logons name (optional: any server)
//   imap = imaps://mail.example.com:993   ; its mail server; imap://host:143 means STARTTLS
//   login = me                  ; the IMAP login name (default: the address)
//   auth = password             ; password or xoauth2
//   password_command = secret-tool lookup service drevik account me@example.com
//   token_command = oama access me@example.com   ; prints an OAuth2 access token (xoauth2)
//   ca_file = test-ca.pem       ; trust only this CA for the server (test servers)
//   archive = imap:Archive      ; its archive: imap:FOLDER, the address of another account, a
//                               ; store location, or none (default: the folder marked \Archive)
//   public = imap:              ; its public folders: imap: (the server's shared namespace, the
//                               ; default), none, or a store location
//   store = memory:me           ; a local store as its mailbox instead of a server (tests)
//
// Passwords and tokens are never kept in this file: a logon uses the password it is given, else
// the account's password_command (token_command for xoauth2), else the password prompt that the
// program registers; they live in memory for the session only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mapi {

struct ProfileSettings {
    std::u16string name;
    bool isDefault = false;
    std::u16string address;
    std::vector<std::string> stores;      // locations
    std::vector<std::u16string> accounts;  // addresses of [account] sections
};

struct AccountSettings {
    std::u16string address;
    std::u16string displayName;
    std::vector<std::u16string> userNames;
    std::u16string server;
    std::string store;  // locations; "" when not configured
    std::string archive;        // a location, "imap:FOLDER", an account address or "none"
    std::string publicFolders;  // a location, "imap:" or "none"
    std::string imap;           // the server URL; "" for accounts of local stores
    std::u16string login;       // "" : the address
    bool xoauth2 = false;
    std::string passwordCommand;
    std::string tokenCommand;
    std::string caFile;

    // Whether logons may name this account by `name` (address, display name or a user name,
    // without regard to case).
    bool Answers(const std::u16string& name) const;
};

struct MapiSettings {
    std::u16string version = u"16.0.0.0";
    bool installed = true;
    uint64_t storeSizeLimit = 0;
    std::string office365Server = "imaps://outlook.office365.com:993";
    int networkTimeoutMs = 30000;
    std::vector<ProfileSettings> profiles;
    std::vector<AccountSettings> accounts;

    const ProfileSettings* DefaultProfile() const;
    const ProfileSettings* FindProfile(const std::u16string& name) const;  // without regard to case
    const AccountSettings* FindAccount(const std::u16string& name) const;
};

// The path of the settings file in effect.
std::string MapiSettingsPath();
// The settings in effect (defaults when the file is missing or unreadable).
MapiSettings LoadMapiSettings();
// Parses the text of a settings file; relative store paths are taken from `baseFolder`.
MapiSettings ParseMapiSettings(const std::string& text, const std::string& baseFolder);

// The major number of a version text: the digits before the first ".", 0 when there are none.
int MajorVersionOf(const std::u16string& version);

}  // namespace mapi
