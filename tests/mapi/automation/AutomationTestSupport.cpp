#include "AutomationTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AutomationClasses.h"
#include "ComRuntime.h"
#include "TestingHooks.h"

namespace autotest {

const char kMemoryProfile[] =
    "[library]\n"
    "version = 16.0.0.0\n"
    "[profile Test]\n"
    "default = yes\n"
    "address = me@example.com\n"
    "account = me@example.com\n"
    "store = memory:Test Store\n"
    "[account me@example.com]\n"
    "name = Mailbox - Me\n"
    "user = me\n"
    "server = mail.example.com\n"
    "store = memory:me-mailbox\n"
    "archive = memory:me-archive\n"
    "public = memory:public\n";

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mapi-automation-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

SettingsFile::SettingsFile(const std::string& text) {
    std::string path = folder_.File("drevik-mapi.ini");
    std::ofstream(path) << text;
    setenv("DREVIK_MAPI_SETTINGS", path.c_str(), 1);
}

SettingsFile::~SettingsFile() { unsetenv("DREVIK_MAPI_SETTINGS"); }

Result Invoke(IDispatch* object, DISPID dispid, WORD kind, std::vector<VARIANT> args) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.data();
    params.cArgs = UINT(reversed.size());
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    Result r;
    EXCEPINFO info;
    r.hr = object->Invoke(dispid, kind, &params, &r.value, &info, &r.argError);
    if (info.bstrDescription) r.description.assign(info.bstrDescription, SysStringLen(info.bstrDescription));
    r.scode = info.scode;
    ClearExcepInfo(&info);
    return r;
}

namespace {
Result Succeeded(const COleDispatchDriver& on, DISPID dispid, WORD kind, std::vector<VARIANT> args) {
    Result r = Invoke(on, dispid, kind, std::move(args));
    EXPECT_EQ(r.hr, S_OK) << "DISPID " << dispid << ": " << CString(r.description).ToUtf8();
    return r;
}
}  // namespace

COleDispatchDriver Object(const COleDispatchDriver& from, DISPID dispid, WORD kind, std::vector<VARIANT> args) {
    Result r = Succeeded(from, dispid, kind, std::move(args));
    COleDispatchDriver object;
    if (r.value.vt == VT_DISPATCH && r.value.pdispVal) {
        object.AttachDispatch(r.value.pdispVal);
        r.value.pdispVal = nullptr;
        r.value.vt = VT_EMPTY;
    }
    return object;
}

std::u16string Text(const COleDispatchDriver& from, DISPID dispid, std::vector<VARIANT> args, WORD kind) {
    Result r = Succeeded(from, dispid, kind, std::move(args));
    EXPECT_EQ(r.value.vt, VT_BSTR);
    return r.value.bstrVal ? std::u16string(r.value.bstrVal, SysStringLen(r.value.bstrVal)) : std::u16string();
}

int32_t Int(const COleDispatchDriver& from, DISPID dispid, std::vector<VARIANT> args) {
    Result r = Succeeded(from, dispid, DISPATCH_PROPERTYGET, std::move(args));
    EXPECT_EQ(r.value.vt, VT_I4);
    return r.value.lVal;
}

void Call(const COleDispatchDriver& on, DISPID dispid, WORD kind, std::vector<VARIANT> args) {
    Succeeded(on, dispid, kind, std::move(args));
}

std::string CorpusFile(const std::string& relative) { return std::string(DP_CORPUS_DIR) + "/" + relative; }

std::u16string Utf16(const std::string& utf8) { return CString(utf8).str(); }

COleDispatchDriver NewSession() {
    mapi::RegisterAutomationClasses();
    COleDispatchDriver session;
    COleException error;
    EXPECT_TRUE(session.CreateDispatch(CString(mapi::kSessionProgId), &error)) << std::hex << error.m_sc;
    return session;
}

AutomationTest::AutomationTest() : settings_(kMemoryProfile) { mapi::testing::ResetTestingHooks(); }

AutomationTest::~AutomationTest() { mapi::testing::ResetTestingHooks(); }

COleDispatchDriver LoggedOnSession() {
    COleDispatchDriver session = NewSession();
    Call(session, 4, DISPATCH_METHOD, {T(u"Test"), T(u""), I(1), I(1), I(0), I(1)});
    return session;
}

COleDispatchDriver Inbox(const COleDispatchDriver& session) {
    COleDispatchDriver stores = Object(session, 6, DISPATCH_PROPERTYGET);
    COleDispatchDriver store = Object(stores, 4, DISPATCH_PROPERTYGET);
    return Object(store, 105, DISPATCH_METHOD, {I(6)});
}

COleDispatchDriver ImportedItem(const COleDispatchDriver& items, const std::string& relative) {
    COleDispatchDriver item = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
    Call(item, 71, DISPATCH_METHOD, {T(CorpusFile(relative)), I(9)});
    return item;
}

int ImportFromThreads(const COleDispatchDriver& folder, int threads, int itemsEach) {
    std::atomic<int> failures{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            for (int i = 0; i < itemsEach; ++i) {
                COleDispatchDriver items = Object(folder, 17, DISPATCH_PROPERTYGET);
                COleDispatchDriver item = Object(items, 4, DISPATCH_METHOD, {T(u"IPM.NOTE")});
                Result tag = Invoke(item, 2, DISPATCH_METHOD, {T(u"{00062008-0000-0000-C000-000000000046}"), T(u"DrevikID")});
                int32_t stampTag = (tag.value.lVal & ~0xFFFF) | 0x1F;
                Result imported = Invoke(item, 71, DISPATCH_METHOD, {T(CorpusFile("hiraoka-msgreader/test1.msg")), I(9)});
                Invoke(item, 3, DISPATCH_PROPERTYPUT, {I(stampTag), T("/t" + std::to_string(t) + "/" + std::to_string(i) + ".msg")});
                Result saved = Invoke(item, 6, DISPATCH_METHOD);
                if (tag.hr != S_OK || imported.hr != S_OK || saved.hr != S_OK) ++failures;
                COleDispatchDriver table = Object(items, 13, DISPATCH_PROPERTYGET);
                Invoke(table, 3, DISPATCH_PROPERTYPUT, {MakeVariantArray({I(stampTag)})});
                Result rows = Invoke(table, 8, DISPATCH_METHOD, {I(5285)});
                if (rows.hr != S_OK) ++failures;
                VariantClear(&rows.value);
            }
        });
    }
    for (auto& thread : running) thread.join();
    return failures.load();
}

}  // namespace autotest
