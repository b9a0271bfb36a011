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
//   store = memory:me           ; where the mailbox's folders live until server logons exist
//   archive = /srv/me-arch.pst  ; its archive mailbox (optional)
//   public = memory:public      ; the public folders it reaches (optional)
//
// Passwords are never kept in this file: logons accept the password they are given and pass it
// on only to the server connection, which later releases of the library add.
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
    std::string archive;
    std::string publicFolders;

    // Whether logons may name this account by `name` (address, display name or a user name,
    // without regard to case).
    bool Answers(const std::u16string& name) const;
};

struct MapiSettings {
    std::u16string version = u"16.0.0.0";
    bool installed = true;
    uint64_t storeSizeLimit = 0;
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
