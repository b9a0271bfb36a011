// A scripted stand-in for the MAPI automation library, for tests of the code that drives it: it
// answers the calls of the PST session, the target session and the message reader from the
// messages, stores and profiles the test describes, records every call in order, and fails the
// operations the test names.
#pragma once
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CString.h"
#include "Dispatch.h"

namespace fakerdo {

struct Recipient {
    CString address;
    CString smtp;
    int type = 1;  // 1 To, 2 Cc
};

// What a message file holds, as the fake imports it.
struct Message {
    CString subject, to, from, fromAlt, messageClass = u"IPM.Note", html;
    CString messageId;      // the Unicode property
    CString messageIdAnsi;  // the 8-bit property
    DATE date = 0;
    int importance = 1;
    std::vector<CString> attachments;
    std::vector<Recipient> recipients;
};

// A store as the fake reports it.
struct Store {
    explicit Store(CString storeName = CString(), int storeKind = 2) : name(std::move(storeName)), kind(storeKind) {}
    CString name;
    int kind;
    bool hasIpmRoot = true;
    bool hasDefaultFolder = true;   // default folder 6, whose parent is the top folder
    CString holder;                 // the store its folders say they lie in; "" for itself
    std::vector<CString> folders;   // the folders directly below each of its folders
};

// Registers itself as "Redemption.RDOSession" for its lifetime. Every call takes one lock, as the
// real library's session lock does, so it can be used from several threads.
class Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Set before use.
    CString version = u"16.0.0.0";
    bool hasIpmRoot = true;  // for every store
    // The stores of the session once a PST is opened or a logon made, the default one first.
    std::vector<Store> stores{Store{u"Fake Store"}};
    Store archiveStore{u"Online Archive - Fake", 3};  // what the session's archive open gives
    Store publicStore{u"Public Folders - Fake", 5};   // what the public-folder opens give
    CString connection;                               // what discovery answers
    CString userAddress{u"user@fake.example"};        // the current user's address
    std::vector<CString> profiles;
    CString defaultProfile;
    bool failuresEchoArguments = false;  // failure texts go on with the call's arguments
    // Import succeeds for these paths only (format 9); other paths fail both formats.
    void AddMessage(const CString& path, const Message& message);
    // Operations that fail with the dispatch description "<name> failed": every call of that
    // name, or only the call logged exactly so ("OpenArchiveStore(a@b,12,177)").
    void Fail(const std::string& operation);

    // Calls made, as "Name(arg,arg)"; OpenPstStore adds " file" when a file existed at its path.
    std::vector<std::string> Log() const;
    bool Logged(const std::string& entry) const;
    int Count(const std::string& prefix) const;  // entries beginning with the prefix

    // Used by the fake's objects.
    std::recursive_mutex& Lock() const { return lock_; }
    void Record(const std::string& entry);
    bool Fails(const std::string& operation, const std::string& entry) const;
    const Message* FindMessage(const CString& path) const;

private:
    mutable std::recursive_mutex lock_;
    std::map<std::u16string, Message> messages_;
    std::set<std::string> failing_;
    std::vector<std::string> log_;
};

}  // namespace fakerdo
