// Every operation the program performs on the library, one row each: the object, DISPID, kind
// and arguments as the program passes them, and the type of the result. Then the shape errors:
// unknown members, wrong kinds, wrong argument counts and types.
#include <functional>

#include "AutomationTestSupport.h"

using namespace autotest;

namespace {
const char kMessageFile[] = "hiraoka-msgreader/attachmentFiles.msg";

// Every kind of object, reached the way the program reaches it, in a fresh logged-on session.
struct World {
    World() : session(LoggedOnSession()) {
        stores = Object(session, 6, DISPATCH_PROPERTYGET);
        store = Object(stores, 4, DISPATCH_PROPERTYGET);
        root = Object(store, 104, DISPATCH_PROPERTYGET);
        inbox = Object(store, 105, DISPATCH_METHOD, {I(6)});
        folders = Object(root, 18, DISPATCH_PROPERTYGET);
        folderTable = Object(folders, 13, DISPATCH_PROPERTYGET);
        items = Object(inbox, 17, DISPATCH_PROPERTYGET);
        item = ImportedItem(items, kMessageFile);
        Call(item, 6, DISPATCH_METHOD);
        contents = Object(items, 13, DISPATCH_PROPERTYGET);
        attachments = Object(item, 73, DISPATCH_PROPERTYGET);
        attachment = Object(attachments, 0, DISPATCH_PROPERTYGET, {I(1)});
        recipients = Object(item, 77, DISPATCH_PROPERTYGET);
        recipient = Object(recipients, 0, DISPATCH_PROPERTYGET, {I(1)});
        user = Object(session, 13, DISPATCH_PROPERTYGET);
        profiles = Object(session, 0x60020018, DISPATCH_PROPERTYGET);
    }

    const COleDispatchDriver& Get(const std::string& name) const {
        const std::pair<const char*, const COleDispatchDriver*> all[] = {
            {"session", &session}, {"stores", &stores},           {"store", &store},
            {"folder", &inbox},    {"folders", &folders},         {"items", &items},
            {"item", &item},       {"attachments", &attachments}, {"attachment", &attachment},
            {"recipients", &recipients}, {"recipient", &recipient}, {"user", &user},
            {"table", &contents},  {"folderTable", &folderTable}, {"profiles", &profiles},
        };
        for (const auto& [n, object] : all)
            if (name == n) return *object;
        ADD_FAILURE() << "no object " << name;
        return session;
    }

    // The Inbox's entry ID as the program passes it: lower-case hexadecimal.
    std::u16string InboxEntryId() const {
        COleDispatchDriver table = Object(folders, 13, DISPATCH_PROPERTYGET);
        Call(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(0x0FFF0102), I(0x3001001F)})});
        Result rows = Invoke(table, 8, DISPATCH_METHOD, {I(100)});
        for (const VARIANT& row : rows.value.parray->variants) {
            const auto& cells = row.parray->variants;
            if (std::u16string(cells[1].bstrVal) != u"Inbox") continue;
            std::u16string hex;
            for (uint8_t b : cells[0].parray->bytes) {
                const char16_t digits[] = u"0123456789abcdef";
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            return hex;
        }
        return u"";
    }

    ScratchFolder scratch;
    COleDispatchDriver session, stores, store, root, inbox, folders, folderTable, items, item, contents, attachments,
        attachment, recipients, recipient, user, profiles;
};

using ArgsOf = std::function<std::vector<VARIANT>(const World&)>;

ArgsOf Args(std::vector<VARIANT> args = {}) {
    return [args](const World&) { return args; };
}

struct Operation {
    const char* object;
    const char* name;
    DISPID dispid;
    WORD kind;
    ArgsOf args;
    VARTYPE result;
};

const WORD GET = DISPATCH_PROPERTYGET, PUT = DISPATCH_PROPERTYPUT, METHOD = DISPATCH_METHOD;

std::vector<Operation> Operations() {
    return {
        {"session", "Version", 0x6002001D, GET, Args(), VT_BSTR},
        {"session", "OpenPstStore", 0x6002001F, METHOD,
         [](const World& w) {
             return std::vector<VARIANT>{T(w.scratch.File("new.pst")), I(2), T(u"New PST"), T(u""), I(0)};
         },
         VT_DISPATCH},
        {"session", "LogonProfile", 4, METHOD, Args({T(u"Test"), T(u""), I(1), I(1), I(0), I(1)}), VT_EMPTY},
        {"session", "LogonExchangeMailbox", 5, METHOD, Args({T(u"me@example.com"), T(u"mail.example.com")}), VT_EMPTY},
        {"session", "LogonHostedMailbox", 0x6002003E, METHOD, Args({T(u"me"), T(u"me"), T(u"secret")}), VT_EMPTY},
        {"session", "DiscoverConnection", 0x60020042, METHOD, Args({T(u"me"), T(u"me"), T(u"secret")}), VT_BSTR},
        {"session", "LogonWithConnection", 0x60020043, METHOD, Args({T(u"me"), T(u"me@example.com")}), VT_EMPTY},
        {"session", "GetLoggedOn", 2, GET, Args(), VT_BOOL},
        {"session", "Logoff", 18, METHOD, Args(), VT_EMPTY},
        {"session", "GetStores", 6, GET, Args(), VT_DISPATCH},
        {"session", "GetCurrentUser", 13, GET, Args(), VT_DISPATCH},
        {"session", "GetProfiles", 0x60020018, GET, Args(), VT_DISPATCH},
        {"session", "OpenArchiveStore", 0x6002003B, METHOD, Args({T(u"me@example.com"), I(12), I(177)}), VT_DISPATCH},
        {"session", "OpenUserPublicStore", 0x6002002F, METHOD,
         [](const World& w) { return std::vector<VARIANT>{MakeVariantDispatch(w.user.m_lpDispatch), I(14), I(177)}; },
         VT_DISPATCH},
        {"session", "SetParentWindow", 0x6002002B, PUT, Args({I(0)}), VT_EMPTY},
        {"session", "SetSessionFlag30", 0x60020030, PUT, Args({B(true)}), VT_EMPTY},
        {"session", "SetSessionFlag2D", 0x6002002D, PUT, Args({B(false)}), VT_EMPTY},
        {"session", "SetSessionFlag29", 0x60020029, PUT, Args({B(true)}), VT_EMPTY},
        {"session", "SetSessionFlag44", 0x60020044, PUT, Args({B(true)}), VT_EMPTY},
        {"stores", "GetDefaultStore", 4, GET, Args(), VT_DISPATCH},
        {"stores", "GetStoreCount", 2, GET, Args(), VT_I4},
        {"stores", "GetStoreItem", 3, METHOD, Args({I(1), I(272)}), VT_DISPATCH},
        {"stores", "GetStoreItem by name", 3, METHOD, Args({T(u"test store"), I(272)}), VT_DISPATCH},
        {"stores", "GetStoreByName", 0, GET, Args({T(u"Mailbox - Me")}), VT_DISPATCH},
        {"stores", "OpenMailboxStore", 0x6002000F, METHOD, Args({T(u"me@example.com"), I(12), I(177)}), VT_DISPATCH},
        {"stores", "OpenMailboxArchive", 0x60020011, METHOD, Args({T(u"me@example.com"), I(12), I(177)}), VT_DISPATCH},
        {"stores", "GetPublicFolderStore", 7, METHOD, Args(), VT_DISPATCH},
        {"store", "GetStoreName", 10, GET, Args(), VT_BSTR},
        {"store", "GetStoreKind", 101, GET, Args(), VT_I4},
        {"store", "GetRootFolder", 103, GET, Args(), VT_DISPATCH},
        {"store", "GetIpmRootFolder", 104, GET, Args(), VT_DISPATCH},
        {"store", "GetInboxFolder", 105, METHOD, Args({I(6)}), VT_DISPATCH},
        {"store", "OpenFolderByEntryId", 8, METHOD,
         [](const World& w) { return std::vector<VARIANT>{MakeVariantText(CString(w.InboxEntryId())), I(16)}; },
         VT_DISPATCH},
        {"folder", "GetSubjectOrName", 0, GET, Args(), VT_BSTR},
        {"folder", "GetParentFolder", 11, GET, Args(), VT_DISPATCH},
        {"folder", "GetFolderStore", 14, GET, Args(), VT_DISPATCH},
        {"folder", "GetItems", 17, GET, Args(), VT_DISPATCH},
        {"folder", "GetFolders", 18, GET, Args(), VT_DISPATCH},
        {"folder", "Save", 6, METHOD, Args(), VT_EMPTY},
        {"folders", "GetFolderCount", 1, GET, Args(), VT_I4},
        {"folders", "AddFolder", 4, METHOD, Args({T(u"Imported"), T(u"IPF.Note")}), VT_DISPATCH},
        {"folders", "GetFirstFolder", 5, METHOD, Args(), VT_DISPATCH},
        {"folders", "GetNextFolder", 7, METHOD, Args(), VT_DISPATCH},
        {"folders", "GetFolderAt", 9, METHOD, Args({I(1)}), VT_DISPATCH},
        {"folders", "GetFoldersTable", 13, GET, Args(), VT_DISPATCH},
        {"items", "GetItemCount", 1, GET, Args(), VT_I4},
        {"items", "AddItem", 4, METHOD, Args({T(u"IPM.NOTE")}), VT_DISPATCH},
        {"items", "GetContentsTable", 13, GET, Args(), VT_DISPATCH},
        {"table", "SetColumns", 3, PUT, Args({MakeVariantArray({I(0x1035001F), I(0x00390040)})}), VT_EMPTY},
        {"table", "GetRowCount", 2, GET, Args(), VT_I4},
        {"table", "GoToFirstRow", 4, METHOD, Args(), VT_EMPTY},
        {"table", "GetRows", 8, METHOD, Args({I(5285)}), VT_ARRAY | VT_VARIANT},
        {"table", "SeekRow", 6, METHOD, Args({I(0)}), VT_EMPTY},
        {"folderTable", "GetRows", 8, METHOD, Args({I(3486)}), VT_ARRAY | VT_VARIANT},
        {"item", "ImportFile", 71, METHOD, Args({T(CorpusFile(kMessageFile)), I(3)}), VT_EMPTY},
        {"item", "SaveAs", 72, METHOD,
         [](const World& w) { return std::vector<VARIANT>{T(w.scratch.File("out.eml")), I(1024)}; }, VT_EMPTY},
        {"item", "DeleteItem", 55, METHOD, Args({I(0)}), VT_EMPTY},
        {"item", "SetNoteFlag", 56, PUT, Args({B(true)}), VT_EMPTY},
        {"item", "GetSubjectOrName", 0, GET, Args(), VT_BSTR},
        {"item", "GetHtmlBody", 26, GET, Args(), VT_BSTR},
        {"item", "GetMessageClass", 30, GET, Args(), VT_BSTR},
        {"item", "GetFromText", 52, GET, Args(), VT_BSTR},
        {"item", "GetFromAltText", 50, GET, Args(), VT_BSTR},
        {"item", "GetToText", 64, GET, Args(), VT_BSTR},
        {"item", "GetImportance", 27, GET, Args(), VT_I4},
        {"item", "GetItemDate", 41, GET, Args(), VT_DATE},
        {"item", "GetAttachments", 73, GET, Args(), VT_DISPATCH},
        {"item", "GetRecipients", 77, GET, Args(), VT_DISPATCH},
        {"item", "GetNamedPropTag", 2, METHOD, Args({T(u"{00062008-0000-0000-C000-000000000046}"), T(u"DrevikID")}),
         VT_I4},
        {"item", "SetField", 3, PUT, Args({I(0x0037001F), T(u"a new subject")}), VT_EMPTY},
        {"item", "GetField", 3, GET, Args({T(u"http://schemas.microsoft.com/mapi/proptag/0x1035001F")}), VT_BSTR},
        {"item", "Save", 6, METHOD, Args(), VT_EMPTY},
        {"attachments", "GetCollectionCount", 80, GET, Args(), VT_I4},
        {"attachments", "GetCollectionItem", 0, GET, Args({I(1)}), VT_DISPATCH},
        {"recipients", "GetCollectionCount", 80, GET, Args(), VT_I4},
        {"recipients", "GetCollectionItem", 0, GET, Args({I(1)}), VT_DISPATCH},
        {"attachment", "GetAttachmentFileName", 104, GET, Args(), VT_BSTR},
        {"recipient", "GetAddress", 7, GET, Args(), VT_BSTR},
        {"recipient", "GetSmtpAddress", 0x6002001B, GET, Args(), VT_BSTR},
        {"recipient", "GetRecipientType", 3093, GET, Args(), VT_I4},
        {"user", "GetAddress", 7, GET, Args(), VT_BSTR},
        {"profiles", "GetProfileCount", 0x60020000, GET, Args(), VT_I4},
        {"profiles", "GetProfileNameAt", 0x60020002, METHOD, Args({I(1)}), VT_BSTR},
        {"profiles", "GetDefaultProfileName", 0x60020004, GET, Args(), VT_BSTR},
    };
}

class DispatchSurfaceTest : public AutomationTest {};
}  // namespace

TEST_F(DispatchSurfaceTest, EveryOperationAnswersWithItsResultType) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(std::string(op.object) + " " + op.name);
        World world;
        Result r = Invoke(world.Get(op.object), op.dispid, op.kind, op.args(world));
        EXPECT_EQ(r.hr, S_OK) << CString(r.description).ToUtf8();
        EXPECT_EQ(r.value.vt, op.result);
        if (op.result == VT_DISPATCH) {
            EXPECT_NE(r.value.pdispVal, nullptr);
        }
    }
}

TEST_F(DispatchSurfaceTest, CallsOfTheWrongShapeFailAsComDoes) {
    struct Case {
        const char* object;
        DISPID dispid;
        WORD kind;
        std::vector<VARIANT> args;
        HRESULT expected;
        UINT argError;  // for DISP_E_TYPEMISMATCH: the rgvarg index
    };
    const Case cases[] = {
        {"session", 0x7777, GET, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"session", 0x6002001D, PUT, {T(u"1.0")}, DISP_E_MEMBERNOTFOUND, 0},
        {"session", 2, GET, {I(1)}, DISP_E_BADPARAMCOUNT, 0},
        {"stores", 4, METHOD, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"store", 105, METHOD, {}, DISP_E_BADPARAMCOUNT, 0},
        {"store", 105, METHOD, {T(u"six")}, DISP_E_TYPEMISMATCH, 0},
        {"folder", 19, GET, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"folders", 4, METHOD, {T(u"a"), T(u"IPF.Note"), T(u"extra")}, DISP_E_BADPARAMCOUNT, 0},
        {"items", 4, METHOD, {MakeVariantArray({})}, DISP_E_TYPEMISMATCH, 0},
        {"table", 8, METHOD, {T(u"many")}, DISP_E_TYPEMISMATCH, 0},
        {"table", 3, PUT, {MakeVariantArray({T(u"not a tag")})}, DISP_E_TYPEMISMATCH, 0},
        {"item", 71, METHOD, {T(u"/x.msg"), T(u"nine")}, DISP_E_TYPEMISMATCH, 0},
        {"item", 3, PUT, {I(0x00370003), T(u"not a number")}, DISP_E_TYPEMISMATCH, 0},
        {"item", 56, PUT, {MakeVariantArray({})}, DISP_E_TYPEMISMATCH, 0},
        {"attachments", 0, GET, {}, DISP_E_BADPARAMCOUNT, 0},
        {"recipient", 3094, GET, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"profiles", 0x60020002, METHOD, {T(u"first")}, DISP_E_TYPEMISMATCH, 0},
        {"session", 0x6002002F, METHOD, {T(u"not an entry"), I(14), I(177)}, DISP_E_TYPEMISMATCH, 2},
    };
    World world;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.dispid));
        Result r = Invoke(world.Get(c.object), c.dispid, c.kind, c.args);
        EXPECT_EQ(r.hr, c.expected);
        if (c.expected == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(r.argError, c.argError);
        }
    }
}

TEST_F(DispatchSurfaceTest, FailuresOfTheLibraryAreDispatchExceptionsWithDescriptions) {
    struct Case {
        const char* object;
        DISPID dispid;
        WORD kind;
        std::vector<VARIANT> args;
        const char16_t* descriptionHolds;
    };
    const Case cases[] = {
        {"item", 71, METHOD, {T(u"/no/such/file.msg"), I(9)}, u"/no/such/file.msg"},
        {"item", 71, METHOD, {T(CorpusFile(kMessageFile)), I(1024)}, u"formats 9 and 3"},
        {"item", 72, METHOD, {T(u"/tmp/x.msg"), I(3)}, u"format 1024"},
        {"item", 2, METHOD, {T(u"not a guid"), T(u"DrevikID")}, u"not a property set GUID"},
        {"item", 3, GET, {T(u"urn:schemas:httpmail:subject")}, u"not a property name"},
        {"store", 105, METHOD, {I(99)}, u"no default folder 99"},
        {"store", 8, METHOD, {T(u"00zz"), I(16)}, u"not an entry ID"},
        {"store", 8, METHOD, {T(u"0000000000"), I(528)}, u"no folder with the entry ID"},
        {"stores", 3, METHOD, {I(40), I(272)}, u"there is no store 40"},
        {"stores", 0, GET, {T(u"Nobody's Mailbox")}, u"no store named"},
        {"folders", 4, METHOD, {T(u"inbox"), T(u"IPF.Note")}, u"MAPI_E_COLLISION"},
        {"folders", 4, METHOD, {T(u"  "), T(u"IPF.Note")}, u"needs a name"},
        {"folders", 9, METHOD, {I(0)}, u"there is no folder 0"},
        {"attachments", 0, GET, {I(4)}, u"there is no attachment 4"},
        {"table", 8, METHOD, {I(0)}, u"must be positive"},
        {"table", 0x6002000E, METHOD, {T(u"SELECT TOP 1 \"DAV:id\" from Folder")}, u"not supported"},
        {"session", 5, METHOD, {T(u"nobody@example.com"), T(u"mail.invalid")}, u"cannot find the server mail.invalid"},
        {"session", 5, METHOD, {T(u"me@example.com"), T(u"other.example.com")}, u"not on the server"},
        {"session", 4, METHOD, {T(u"Missing"), T(u""), I(1), I(1), I(0), I(1)}, u"no MAPI profile named \"Missing\""},
        {"session", 0x6002001F, METHOD, {T(u"/no/such/folder/a.pst"), I(1), T(u""), T(u""), I(0)}, u"does not exist"},
        {"session", 0x6002001F, METHOD, {T(u"/tmp/a.pst"), I(7), T(u""), T(u""), I(0)}, u"not a PST format"},
        {"profiles", 0x60020002, METHOD, {I(5)}, u"there is no profile 5"},
    };
    World world;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.dispid));
        Result r = Invoke(world.Get(c.object), c.dispid, c.kind, c.args);
        EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
        EXPECT_NE(r.description.find(c.descriptionHolds), std::u16string::npos) << CString(r.description).ToUtf8();
        EXPECT_LT(r.scode, 0);
    }
}
