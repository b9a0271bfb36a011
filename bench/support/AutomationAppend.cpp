#include "AutomationAppend.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "AutomationClasses.h"
#include "MsgReader.h"
#include "SmallCorpus.h"

namespace bench {
namespace {
VARIANT Text(const std::string& s) { return MakeVariantText(CString(s)); }
VARIANT Int(int32_t n) { return MakeVariantI4(n); }
}  // namespace

std::vector<std::string> ReadableSmallCorpusFiles() {
    std::vector<std::string> files;
    for (const std::string& path : SmallCorpusFiles()) {
        try {
            mapi::ReadMsgFile(path);
            files.push_back(path);
        } catch (...) {
        }
    }
    return files;
}

void UseAliceOn(const imaptest::DovecotServer& server, const std::string& settingsPath) {
    std::ofstream(settingsPath) << imaptest::AccountSection(server, "alice@test.local",
                                                            "password_command = printf alice-pw\n");
    setenv("DREVIK_MAPI_SETTINGS", settingsPath.c_str(), 1);
}

COleDispatchDriver Object(const COleDispatchDriver& on, DISPID id, WORD kind, std::vector<VARIANT> args) {
    LPDISPATCH object = nullptr;
    on.InvokeHelper(id, kind, VT_DISPATCH, &object, std::move(args));
    return COleDispatchDriver(object);
}

int32_t IntOf(const COleDispatchDriver& on, DISPID id, WORD kind, std::vector<VARIANT> args) {
    int32_t value = 0;
    on.InvokeHelper(id, kind, VT_I4, &value, std::move(args));
    return value;
}

COleDispatchDriver LoggedOnRoot(COleDispatchDriver& session) {
    mapi::RegisterAutomationClasses();
    COleException error;
    session.CreateDispatch(CString(mapi::kSessionProgId), &error);
    session.InvokeHelper(5, DISPATCH_METHOD, VT_EMPTY, nullptr, {Text("alice@test.local"), Text("localhost")});
    COleDispatchDriver store = Object(Object(session, 6, DISPATCH_PROPERTYGET), 4, DISPATCH_PROPERTYGET);
    return Object(store, 104, DISPATCH_PROPERTYGET);
}

COleDispatchDriver SubFolder(const COleDispatchDriver& root, const std::string& name, bool create) {
    COleDispatchDriver folders = Object(root, 18, DISPATCH_PROPERTYGET);
    if (create) {
        COleDispatchDriver folder = Object(folders, 4, DISPATCH_METHOD, {Text(name), Text("IPF.Note")});
        folder.InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, {});
        return folder;
    }
    for (int32_t i = 1; i <= IntOf(folders, 1); ++i) {
        COleDispatchDriver folder = Object(folders, 9, DISPATCH_METHOD, {Int(i)});
        CString text;
        folder.InvokeHelper(0, DISPATCH_PROPERTYGET, VT_BSTR, &text, {});
        if (text.ToUtf8() == name) return folder;
    }
    return COleDispatchDriver();
}

double AutomationAppendRate(const std::vector<std::string>& files, int count, int threads,
                            const std::string& folderName) {
    COleDispatchDriver session;
    COleDispatchDriver folder = SubFolder(LoggedOnRoot(session), folderName, true);
    COleDispatchDriver items = Object(folder, 17, DISPATCH_PROPERTYGET);
    COleDispatchDriver first = Object(items, 4, DISPATCH_METHOD, {Text("IPM.NOTE")});
    const int32_t tag =
        IntOf(first, 2, DISPATCH_METHOD, {Text("{00062008-0000-0000-C000-000000000046}"), Text("DrevikID")});
    std::atomic<int> next{0}, failures{0};
    auto import = [&] {
        for (int i = next++; i < count; i = next++) {
            const std::string& path = files[size_t(i) % files.size()];
            try {
                COleDispatchDriver item = Object(items, 4, DISPATCH_METHOD, {Text("IPM.NOTE")});
                item.InvokeHelper(71, DISPATCH_METHOD, VT_EMPTY, nullptr, {Text(path), Int(9)});
                item.InvokeHelper(56, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, {MakeVariantBool(true)});
                item.InvokeHelper(3, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                                  {Int((tag & ~0xFFFF) | 0x1F), Text(path + "#" + std::to_string(i))});
                item.InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, {});
            } catch (...) {
                ++failures;
            }
        }
    };
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) running.emplace_back(import);
    for (std::thread& thread : running) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (failures) std::fprintf(stderr, "%d of %d saves failed\n", failures.load(), count);
    return failures ? 0 : count / seconds;
}

}  // namespace bench
