/*
 * Stands in for the COM session library in tests: while a Library exists, creating the registered
 * program id yields a Session whose objects answer from the data the test put into that Library. A
 * call enters through FakeObject::Invoke, which passes it to the Answer of the concrete class;
 * that one picks the member by id and kind and records it through Run. Run also decides whether
 * the test asked for this call to fail. Objects hand out further objects, and they share the
 * Library's log, failure set and lock through one pointer.
 */
#include "FakeRdo.h"

#include <fstream>
#include <memory>

#include "ComRuntime.h"
#include "FileSystem.h"

namespace fakerdo {
namespace {
// Registration and unregistration in Library use this same key.
constexpr char16_t kProgId[] = u"Redemption.RDOSession";
constexpr WORD G = DISPATCH_PROPERTYGET, P = DISPATCH_PROPERTYPUT, M = DISPATCH_METHOD;

// Text of an argument as it appears in the log and in failure keys. A null string gives empty
// text, and types not listed here give "?", so such arguments can't be told apart in a log entry.
std::string ArgText(const VARIANT& v) {
    switch (v.vt) {
    case VT_I4: return std::to_string(v.lVal);
    case VT_BOOL: return v.boolVal ? "true" : "false";
    case VT_BSTR: return Utf16ToUtf8(v.bstrVal ? v.bstrVal : u"");
    default: return "?";
    }
}

VARIANT Text(const CString& text) { return MakeVariantText(text); }
VARIANT Int(int value) { return MakeVariantI4(value); }
VARIANT Object(IDispatch* object) {  // takes over the new object's reference
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

// One object of the fake: answers (dispid, kind) pairs, under the library's lock.
class FakeObject : public CDispatchObject {
public:
    // The pointer is not owned, so the Library has to outlive the objects created from it.
    explicit FakeObject(Library* library) : library_(library) {}

    HRESULT Invoke(DISPID id, WORD kind, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info, UINT*) override {
        // The mutex is recursive because Run locks the library again, in Record and Fails, on this
        // same thread.
        std::lock_guard<std::recursive_mutex> guard(library_->Lock());
        std::vector<VARIANT> args;
        // DISPPARAMS holds the arguments last first; this restores the order of the call. For a
        // call (a, b) the array is {b, a}, and the loop visits index 1, then 0. A null params
        // gives an empty list.
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) args.push_back(params->rgvarg[i]);
        VARIANT answer;
        std::string failure;
        // Three outcomes have to be kept apart: false means the member doesn't exist, a failure
        // text becomes a COM exception, and anything else succeeds. An answer left unset still
        // counts as success, as with members that return nothing.
        if (!Answer(id, kind, args, answer, failure)) return DISP_E_MEMBERNOTFOUND;
        if (!failure.empty()) return RaiseDispatchException(info, E_FAIL, CString(failure), u"FakeRdo");
        if (result) *result = std::move(answer);
        return S_OK;
    }

protected:
    // Fills the answer of a known member; names a failed operation in `failure`. False for an
    // unknown member.
    virtual bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer,
                        std::string& failure) = 0;

    // Records the operation; false (with the failure text set) when the test made it fail.
    bool Run(const std::string& name, const std::vector<VARIANT>& args, std::string& failure,
             const std::string& suffix = "") {
        std::string arguments;
        for (size_t i = 0; i < args.size(); ++i) arguments += (i ? "," : "") + ArgText(args[i]);
        std::string entry = name + "(" + arguments + ")";
        // Recorded before the failure check, so the log also shows calls that were made to fail.
        library_->Record(entry + suffix);
        // A test can name the bare operation or one exact call: "StoreItem" fails each lookup,
        // "StoreItem(2)" just the one with argument 2. The suffix goes to the log but is not part
        // of the key.
        if (!library_->Fails(name, entry)) return true;
        failure = name + " failed" + (library_->failuresEchoArguments ? ": " + arguments : "");
        return false;
    }

    // A member that answers `value` unless the test made it fail.
    bool Get(const std::string& name, const std::vector<VARIANT>& args, std::string& f, VARIANT& answer, VARIANT value) {
        if (Run(name, args, f)) answer = std::move(value);
        return true;
    }
    // A member without a result.
    bool Do(const std::string& name, const std::vector<VARIANT>& args, std::string& f) {
        // The result of Run can be ignored, as a failure has already been written to the text that
        // Invoke checks.
        Run(name, args, f);
        return true;
    }

    Library* library_;
};

// Has the same name as the data struct it wraps, so that struct is written with its namespace,
// fakerdo::Recipient, throughout these classes.
class Recipient : public FakeObject {
public:
    Recipient(Library* library, const fakerdo::Recipient& data) : FakeObject(library), data_(data) {}

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        if (kind != G) return false;
        if (id == 7) return Get("Address", args, f, answer, Text(data_.address));
        if (id == 0x6002001B) return Get("SmtpAddress", args, f, answer, Text(data_.smtp));
        if (id == 3093) return Get("RecipientType", args, f, answer, Int(data_.type));
        return false;
    }

private:
    // A copy, so the object stays usable after the item it came from is gone.
    fakerdo::Recipient data_;
};

class Attachment : public FakeObject {
public:
    Attachment(Library* library, const CString& name) : FakeObject(library), name_(name) {}

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        if (id != 104 || kind != G) return false;
        return Get("AttachmentFileName", args, f, answer, Text(name_));
    }

private:
    CString name_;
};

// The recipients or attachments of an item.
template <class Element, class Data>
class Collection : public FakeObject {
public:
    // The name becomes the prefix of the logged operations, so "Recipients" gives
    // "RecipientsCount" and "RecipientsItem", and the two kinds of collection can be failed
    // separately.
    Collection(Library* library, std::vector<Data> elements, std::string name)
        : FakeObject(library), elements_(std::move(elements)), name_(std::move(name)) {}

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        if (id == 80 && kind == G) return Get(name_ + "Count", args, f, answer, Int(int(elements_.size())));
        // An index that is not a VT_I4, or a wrong number of arguments, falls through to the
        // unknown-member result and leaves no log entry.
        if (id == 0 && kind == G && args.size() == 1 && args[0].vt == VT_I4) {
            int index = args[0].lVal;
            if (!Run(name_ + "Item", args, f)) return true;
            // Indexes start at 1: with two elements, 1 and 2 are valid, while 0 and 3 fail. The
            // call has been recorded by then either way.
            if (index < 1 || index > int(elements_.size())) {
                f = "index out of range";
                return true;
            }
            // Each request makes a new object, so asking twice for one index gives two separate
            // objects with equal data.
            answer = Object(new Element(library_, elements_[size_t(index - 1)]));
            return true;
        }
        return false;
    }

private:
    std::vector<Data> elements_;
    std::string name_;
};

// A mail item. It starts with an empty message, and a successful Import replaces that with one the
// test registered; until then the property reads answer from the empty one.
class Item : public FakeObject {
public:
    using FakeObject::FakeObject;

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        if (kind == M && id == 71) return Import(args, f);
        if (kind == M && id == 72) return SaveAs(args, f);
        if (kind == M && id == 55) return Do("DeleteItem", args, f);
        if (kind == M && id == 6) return Do("Save", args, f);
        if (kind == P && id == 56) return Do("SetNoteFlag", args, f);
        if (kind == G && id == 3) return Field(args, answer, f);
        if (kind != G) return false;
        const Message& m = message_;
        switch (id) {
        case 0: return Get("Subject", args, f, answer, Text(m.subject));
        case 26: return Get("HtmlBody", args, f, answer, Text(m.html));
        case 30: return Get("MessageClass", args, f, answer, Text(m.messageClass));
        case 52: return Get("From", args, f, answer, Text(m.from));
        case 50: return Get("FromAlt", args, f, answer, Text(m.fromAlt));
        case 64: return Get("To", args, f, answer, Text(m.to));
        case 27: return Get("Importance", args, f, answer, Int(m.importance));
        case 41: return Get("Date", args, f, answer, MakeVariantDate(m.date));
        case 73:
            // The collection gets its own copy of the list, so a later import doesn't change a
            // collection already handed out.
            return Get("Attachments", args, f, answer,
                       Object(new Collection<Attachment, CString>(library_, m.attachments, "Attachments")));
        case 77:
            return Get("Recipients", args, f, answer,
                       Object(new Collection<Recipient, fakerdo::Recipient>(library_, m.recipients, "Recipients")));
        default: return false;
        }
    }

private:
    bool Import(const std::vector<VARIANT>& args, std::string& f) {
        std::string format = args.size() > 1 ? ArgText(args[1]) : "";
        // Logs two entries, for example "ImportFile(a.msg,9)" and then "ImportFile9()". The second
        // lets a test fail one format for any path by naming "ImportFile9". If the first is made
        // to fail, the second is not recorded.
        if (!Run("ImportFile", args, f) || !Run("ImportFile" + format, {}, f)) return true;
        const Message* message = args.empty() ? nullptr : library_->FindMessage(CString(args[0].bstrVal));
        // The path is a key into the messages given to AddMessage; the file itself is not read.
        // Even a registered path fails unless the format argument reads "9". The first argument
        // has to be a string, as its type is not checked here.
        if (!message || format != "9") {
            f = "not a message file";
            return true;
        }
        message_ = *message;
        return true;
    }

    bool SaveAs(const std::vector<VARIANT>& args, std::string& f) {
        // A call made to fail, or one without a path, writes no file.
        if (!Run("SaveAs", args, f) || args.empty()) return true;
        // Writes just the subject line, enough to tell which message was saved. Further arguments,
        // such as a format, show up in the log but don't change the output.
        std::ofstream(Utf16ToUtf8(args[0].bstrVal ? args[0].bstrVal : u"")) << "Subject: " << message_.subject.ToUtf8();
        return true;
    }

    bool Field(const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) {
        std::string name = args.empty() ? "" : ArgText(args[0]);
        if (!Run("GetField", args, f)) return true;
        // Only the end of the name is compared, so any namespace prefix before the tag is
        // accepted. The two tags differ in their last digit and select separate test values.
        const CString& value = name.ends_with("0x1035001F") ? message_.messageId
                               : name.ends_with("0x1035001E") ? message_.messageIdAnsi
                                                              : CString();
        // An absent value leaves the answer unset and the call still succeeds, so the caller sees
        // an empty variant and not an error.
        if (!value.IsEmpty()) answer = Text(value);
        return true;
    }

    Message message_;
};

// The items of a folder. An added item belongs to the caller alone: it isn't kept here, so adding
// twice gives two unrelated items.
class Items : public FakeObject {
public:
    using FakeObject::FakeObject;

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        if (id != 4 || kind != M) return false;
        return Get("AddItem", args, f, answer, Object(new Item(library_)));
    }
};

// A folder of a store: `name` is its display name.
class Folder : public FakeObject {
public:
    // The folder carries a copy of its store, from which it answers for its sub-folders and its
    // owning store.
    Folder(Library* library, fakerdo::Store store, CString name)
        : FakeObject(library), store_(std::move(store)), name_(std::move(name)) {}

protected:
    // Defined after StoreObject, because a folder creates store objects and a store creates
    // folders.
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override;

private:
    fakerdo::Store store_;
    CString name_;
};

// The sub-folders of a folder.
class Folders : public FakeObject {
public:
    // The list comes from the store and not from the folder that was asked, so each folder of a
    // store shows the same sub-folders.
    Folders(Library* library, fakerdo::Store store) : FakeObject(library), store_(std::move(store)) {}

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        if (id == 1 && kind == G) return Get("FolderCount", args, f, answer, Int(int(store_.folders.size())));
        // The new folder is returned but not added to the store's list, so FolderCount stays as it
        // was.
        if (id == 4 && kind == M) {
            CString name(ArgText(args.empty() ? VARIANT() : args[0]));
            return Get("AddFolder", args, f, answer, Object(new Folder(library_, store_, name)));
        }
        if (id != 9 || kind != M) return false;
        if (!Run("FolderAt", args, f)) return true;
        // A missing argument becomes 0, which the range check below rejects.
        int index = args.empty() ? 0 : args[0].lVal;
        if (index < 1 || index > int(store_.folders.size())) f = "index out of range";
        else answer = Object(new Folder(library_, store_, store_.folders[size_t(index - 1)]));
        return true;
    }

private:
    fakerdo::Store store_;
};

// A store as seen by the caller, working on its own copy of the test data.
class StoreObject : public FakeObject {
public:
    StoreObject(Library* library, fakerdo::Store store) : FakeObject(library), store_(std::move(store)) {}

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        if (id == 10 && kind == G) return Get("StoreName", args, f, answer, Text(store_.name));
        if (id == 101 && kind == G) return Get("StoreKind", args, f, answer, Int(store_.kind));
        if (id == 103 && kind == G)
            return Get("RootFolder", args, f, answer, Object(new Folder(library_, store_, u"Root")));
        if (id == 104 && kind == G) {
            // Either switch can take the root away: the library's for all stores, the store's for
            // one. The call then succeeds with a null object, so callers must check the object and
            // not just the result code.
            bool has = library_->hasIpmRoot && store_.hasIpmRoot;
            return Get("IpmRootFolder", args, f, answer, Object(has ? new Folder(library_, store_, u"Top") : nullptr));
        }
        if (id == 105 && kind == M) {
            // Run is called directly, since the call can also fail for a store without a default
            // folder, and the object should be made only when there is one.
            if (!Run("DefaultFolder", args, f)) return true;
            if (store_.hasDefaultFolder) answer = Object(new Folder(library_, store_, u"Inbox"));
            else f = "no default folder";
            return true;
        }
        return false;
    }

private:
    fakerdo::Store store_;
};

bool Folder::Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) {
    if (id == 6 && kind == M) return Do("Save", args, f);
    if (kind != G) return false;
    switch (id) {
    case 17: return Get("Items", args, f, answer, Object(new Items(library_)));
    case 0: return Get("FolderName", args, f, answer, Text(name_));
    // The parent is named "Top" whichever folder is asked, so walking upwards doesn't come to an
    // end by itself.
    case 11: return Get("ParentFolder", args, f, answer, Object(new Folder(library_, store_, u"Top")));
    case 14: {
        fakerdo::Store holder = store_;
        // When a holder is set, the folder reports a different store from the one it was reached
        // through. That store is built from the holder's name alone and has default values
        // otherwise.
        if (!store_.holder.IsEmpty()) holder = fakerdo::Store(store_.holder);
        return Get("FolderStore", args, f, answer, Object(new StoreObject(library_, holder)));
    }
    case 18: return Get("Folders", args, f, answer, Object(new Folders(library_, store_)));
    default: return false;
    }
}

class Stores : public FakeObject {
public:
    // The flag is copied when the object is made: a Stores object fetched before logon stays empty
    // even after the session is opened.
    Stores(Library* library, bool hasStore) : FakeObject(library), hasStore_(hasStore) {}

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        // An empty list to bind the reference to, so that the members below treat a session
        // without logon like one without stores.
        const std::vector<fakerdo::Store> none;
        const std::vector<fakerdo::Store>& stores = hasStore_ ? library_->stores : none;
        if (id == 4 && kind == G) {
            if (!Run("DefaultStore", args, f)) return true;
            // The first store in the test's list acts as the default.
            if (!stores.empty()) answer = Object(new StoreObject(library_, stores.front()));
            else f = "no default store";
            return true;
        }
        if (id == 2 && kind == G) return Get("StoreCount", args, f, answer, Int(int(stores.size())));
        if (id == 3 && kind == M) return Find("StoreItem", stores, args, answer, f);
        if (id == 0 && kind == G) return Find("StoreByName", stores, args, answer, f);
        // The last argument of Named is the kind given to a store that has to be made up. A listed
        // store with that name keeps its own kind.
        if (id == 0x6002000F && kind == M) return Open("OpenMailboxStore", Named(stores, args, 4), args, answer, f);
        if (id == 0x60020011 && kind == M) return Open("OpenMailboxArchive", Named(stores, args, 3), args, answer, f);
        if (id == 7 && kind == M) return Open("PublicFolderStore", library_->publicStore, args, answer, f);
        return false;
    }

private:
    static CString ArgText0(const std::vector<VARIANT>& args) {
        return CString(ArgText(args.empty() ? VARIANT() : args[0]));
    }

    // The store of the session named by the first argument, else a new one of that name.
    static fakerdo::Store Named(const std::vector<fakerdo::Store>& stores, const std::vector<VARIANT>& args, int kind) {
        for (const fakerdo::Store& store : stores)
            if (store.name == ArgText0(args)) return store;
        // The made-up store is not added to the session's list, so StoreCount is unchanged and
        // Find won't see it.
        return fakerdo::Store(ArgText0(args), kind);
    }

    // By 1-based index or by exact display name.
    bool Find(const std::string& name, const std::vector<fakerdo::Store>& stores, const std::vector<VARIANT>& args,
              VARIANT& answer, std::string& f) {
        if (!Run(name, args, f)) return true;
        for (size_t i = 0; i < stores.size(); ++i) {
            // A number matches by position, so 2 selects stores[1]; a string matches by name.
            // Without arguments, or with another type, nothing matches and the lookup fails.
            bool byIndex = !args.empty() && args[0].vt == VT_I4 && args[0].lVal == int(i + 1);
            if (byIndex || (!args.empty() && args[0].vt == VT_BSTR && stores[i].name == ArgText0(args))) {
                answer = Object(new StoreObject(library_, stores[i]));
                return true;
            }
        }
        f = "no such store";
        return true;
    }

    // The store was chosen before the call, so an unknown mailbox name still opens; a test that
    // wants an error has to ask for it with Fail.
    bool Open(const std::string& name, const fakerdo::Store& store, const std::vector<VARIANT>& args, VARIANT& answer,
              std::string& f) {
        return Get(name, args, f, answer, Object(new StoreObject(library_, store)));
    }

    bool hasStore_;
};

class AddressEntry : public FakeObject {
public:
    using FakeObject::FakeObject;

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        if (id != 7 || kind != G) return false;
        // Read from the library at the time of the call, so a test can change the address after
        // the entry was fetched.
        return Get("Address", args, f, answer, Text(library_->userAddress));
    }
};

class Profiles : public FakeObject {
public:
    using FakeObject::FakeObject;

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        // Holding a reference is enough here, as the whole call runs under the lock taken in
        // Invoke.
        const std::vector<CString>& names = library_->profiles;
        if (id == 0x60020000 && kind == G) return Get("ProfileCount", args, f, answer, Int(int(names.size())));
        if (id == 0x60020004 && kind == G)
            return Get("DefaultProfileName", args, f, answer, Text(library_->defaultProfile));
        if (id != 0x60020002 || kind != M) return false;
        if (!Run("ProfileNameAt", args, f)) return true;
        // As with folders, positions start at 1 and a missing argument counts as 0, which is out
        // of range.
        int index = args.empty() ? 0 : args[0].lVal;
        if (index < 1 || index > int(names.size())) f = "index out of range";
        else answer = Text(names[size_t(index - 1)]);
        return true;
    }
};

// The root object that client code creates. It remembers whether a logon or an opened file
// succeeded, and LoggedOn and Stores answer from that.
class Session : public FakeObject {
public:
    using FakeObject::FakeObject;

protected:
    bool Answer(DISPID id, WORD kind, const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) override {
        // Ids are looked up here just for property writes; for other kinds the switch gets 0,
        // which matches no case. A write to an id not listed reaches the end and is reported as
        // unknown.
        switch (kind == P ? id : 0) {
        case 0x6002002B: return Do("SetParentWindow", args, f);
        case 0x60020030: return Do("SetFlag30", args, f);
        case 0x6002002D: return Do("SetFlag2D", args, f);
        case 0x60020029: return Do("SetFlag29", args, f);
        case 0x60020044: return Do("SetFlag44", args, f);
        default: break;
        }
        if (kind == M) {
            switch (id) {
            case 4: return Logon("LogonProfile", args, f);
            case 5: return Logon("LogonExchangeMailbox", args, f);
            case 0x6002003E: return Logon("LogonHostedMailbox", args, f);
            // Goes through Do and not Logon, so it is recorded without changing what LoggedOn
            // answers.
            case 0x60020043: return Do("LogonWithConnection", args, f);
            case 0x60020042: return Get("DiscoverConnection", args, f, answer, Text(library_->connection));
            case 0x6002003B:
                return Get("OpenArchiveStore", args, f, answer,
                           Object(new StoreObject(library_, library_->archiveStore)));
            case 0x6002002F:
                return Get("OpenUserPublicStore", args, f, answer,
                           Object(new StoreObject(library_, library_->publicStore)));
            // Not the end for methods: OpenPstStore and Logoff are also methods and are matched
            // further down.
            default: break;
            }
        }
        if (id == 13 && kind == G) return Get("CurrentUser", args, f, answer, Object(new AddressEntry(library_)));
        if (id == 0x60020018 && kind == G) return Get("Profiles", args, f, answer, Object(new Profiles(library_)));
        if (id == 0x6002001D && kind == G) return Get("Version", args, f, answer, Text(library_->version));
        if (id == 0x6002001F && kind == M) return Open(args, answer, f);
        if (id == 2 && kind == G) return Get("LoggedOn", args, f, answer, MakeVariantBool(opened_));
        // Just recorded; opened_ keeps its value, so LoggedOn answers the same before and after.
        if (id == 18 && kind == M) return Do("Logoff", args, f);
        if (id == 6 && kind == G) return Get("Stores", args, f, answer, Object(new Stores(library_, opened_)));
        return false;
    }

private:
    bool Logon(const std::string& name, const std::vector<VARIANT>& args, std::string& f) {
        // A logon made to fail leaves the state as it was, so a session that was already open
        // stays open.
        if (Run(name, args, f)) opened_ = true;
        return true;
    }

    bool Open(const std::vector<VARIANT>& args, VARIANT& answer, std::string& f) {
        CString path(args.empty() ? u"" : args[0].bstrVal);
        // Has to be checked before the file is created below, or each open would look like one of
        // an existing file.
        bool existed = PathExists(path);
        // The log tells the two cases apart: "OpenPstStore(a.pst)" for a new path and
        // "OpenPstStore(a.pst) file" for one that existed. A failed call creates no file.
        if (!Run("OpenPstStore", args, f, existed ? " file" : "")) return true;
        // Leaves a real file behind, so a second open of the same path finds it.
        if (!existed) std::ofstream(path.ToUtf8()) << "PST";
        opened_ = true;
        // The first store stands for the opened file whatever the path, so the test's list must
        // hold at least one store.
        answer = Object(new StoreObject(library_, library_->stores.front()));
        return true;
    }

    bool opened_ = false;
};
}  // namespace

Library::Library() {
    // The factory captures this object's address, so the Library must stay in place while it is
    // registered. Each creation is logged and gives a new session with its own logon state.
    RegisterClassFactory(kProgId, [this](IDispatch** object) {
        Record("CreateSession()");
        *object = new Session(this);
        return S_OK;
    });
}

// Runs before the members are destroyed, so the factory is withdrawn while the log and lock it
// uses still exist.
Library::~Library() { UnregisterClassFactory(kProgId); }

void Library::AddMessage(const CString& path, const Message& message) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The exact path text is the key; adding a message under the same path replaces the earlier
    // one.
    messages_[path.str()] = message;
}

// Takes an operation name or a full entry with its arguments, the two forms that Fails looks up.
void Library::Fail(const std::string& operation) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    failing_.insert(operation);
}

std::vector<std::string> Library::Log() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A copy made under the lock, so the test can go through it while other threads still record.
    return log_;
}

// The whole entry has to match, including arguments and any suffix, so "OpenPstStore(a.pst)"
// doesn't match the entry ending in " file".
bool Library::Logged(const std::string& entry) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const std::string& e : log_) {
        if (e == entry) return true;
    }
    return false;
}

// Counts by prefix, so related names are included: one import of format 9 adds 2 to the count of
// "ImportFile" but 1 to that of "ImportFile(".
int Library::Count(const std::string& prefix) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int n = 0;
    for (const std::string& e : log_) n += e.starts_with(prefix) ? 1 : 0;
    return n;
}

void Library::Record(const std::string& entry) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    log_.push_back(entry);
}

bool Library::Fails(const std::string& operation, const std::string& entry) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return failing_.count(operation) > 0 || failing_.count(entry) > 0;
}

// The pointer refers to the stored message and outlives the lock taken here. Import copies the
// message while Invoke still holds the library's lock, so AddMessage can't change it in between.
const Message* Library::FindMessage(const CString& path) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto found = messages_.find(path.str());
    return found == messages_.end() ? nullptr : &found->second;
}

}  // namespace fakerdo
