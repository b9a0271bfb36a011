// Shared pieces of the automation tests: a settings file of the test's own, raw Invoke calls
// that report status, result and exception text, and a logged-on session with a memory profile.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OleDispatchDriver.h"

namespace autotest {

// A scratch folder removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A settings file in effect (through DREVIK_MAPI_SETTINGS) while the object lives.
class SettingsFile {
public:
    explicit SettingsFile(const std::string& text);
    ~SettingsFile();
    const std::string& Folder() const { return folder_.Path(); }

private:
    ScratchFolder folder_;
};

// The profile "Test": the account me@example.com (its mailbox "Mailbox - Me", the default store,
// an archive and public folders, all in memory) and the memory store "Test Store".
extern const char kMemoryProfile[];

struct Result {
    HRESULT hr = S_OK;
    VARIANT value;
    std::u16string description;
    SCODE scode = 0;
    UINT argError = 0;
};

// One Invoke with the arguments in natural order (a put passes the last one as the value).
Result Invoke(IDispatch* object, DISPID dispid, WORD kind, std::vector<VARIANT> args = {});
inline Result Invoke(const COleDispatchDriver& object, DISPID dispid, WORD kind, std::vector<VARIANT> args = {}) {
    return Invoke(object.m_lpDispatch, dispid, kind, std::move(args));
}

// An object result of a call that must succeed.
COleDispatchDriver Object(const COleDispatchDriver& from, DISPID dispid, WORD kind, std::vector<VARIANT> args = {});
std::u16string Text(const COleDispatchDriver& from, DISPID dispid, std::vector<VARIANT> args = {},
                    WORD kind = DISPATCH_PROPERTYGET);
int32_t Int(const COleDispatchDriver& from, DISPID dispid, std::vector<VARIANT> args = {});
void Call(const COleDispatchDriver& on, DISPID dispid, WORD kind, std::vector<VARIANT> args = {});

inline VARIANT T(const char16_t* text) { return MakeVariantText(CString(text)); }
inline VARIANT T(const std::string& utf8) { return MakeVariantText(CString(utf8)); }
inline VARIANT I(int32_t n) { return MakeVariantI4(n); }
inline VARIANT B(bool b) { return MakeVariantBool(b); }

std::string CorpusFile(const std::string& relative);
std::u16string Utf16(const std::string& utf8);

// A new session object (the classes registered).
COleDispatchDriver NewSession();

// A session logged on to the profile "Test".
COleDispatchDriver LoggedOnSession();
// The Inbox of the session's default store (the mailbox).
COleDispatchDriver Inbox(const COleDispatchDriver& session);
// A new item of `items` holding the corpus file `relative`.
COleDispatchDriver ImportedItem(const COleDispatchDriver& items, const std::string& relative);

// `threads` threads at once each import `itemsEach` copies of a corpus file into `folder`, stamped
// "/t<thread>/<i>.msg", and read the folder's contents table after each save, as the export's
// item threads and pre-scan do. Returns the number of calls that failed.
int ImportFromThreads(const COleDispatchDriver& folder, int threads, int itemsEach);

// Every test starts from kMemoryProfile, fresh memory stores and no pending failures.
class AutomationTest : public ::testing::Test {
protected:
    AutomationTest();
    ~AutomationTest() override;

    SettingsFile settings_;
};

}  // namespace autotest
