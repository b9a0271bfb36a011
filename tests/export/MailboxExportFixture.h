// Export runs into mailbox and profile stores: accounts whose mailbox, archive and public folders
// are in-memory stores of the automation library's settings file, a profile holding one of them
// and a PST file, and what a second session reads back from them.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "ComRuntime.h"
#include "ExportRunFixture.h"
#include "RdoCalls.h"
#include "TargetSession.h"
#include "TestingHooks.h"

namespace mailbox_export_test {
using namespace export_run_test;

inline const char kAccounts[] = R"(
[account ann@example.com]
name = Mailbox - Ann Example
user = ann
server = mail.example.com
store = memory:ann
archive = memory:ann-archive
public = memory:public

[account bob@example.com]
name = Mailbox - Bob Example
store = memory:bob

[profile Work]
account = ann@example.com
store = work.pst
)";

inline const char16_t kAnn[] = u"Mailbox - Ann Example";
inline const char16_t kBob[] = u"Mailbox - Bob Example";

// Folder path below a root ("Inbox/Sub") -> the stamps of its items, sorted.
using StoreContents = std::map<std::string, std::vector<std::string>>;

inline Rdo SubFolder(const Rdo& folder, const CString& name) {
    Rdo folders = RdoGetFolders(folder);
    for (int32_t i = 1; i <= RdoGetFolderCount(folders); ++i) {
        Rdo child = RdoGetFolderAt(folders, MakeVariantI4(i));
        if (RdoGetSubjectOrName(child) == name) return child;
    }
    return Rdo();
}

// The stamps of a folder's items, read from its contents table.
inline std::vector<std::string> StampsIn(const Rdo& folder) {
    Rdo items = RdoGetItems(folder);
    const int32_t count = RdoGetItemCount(items);
    std::vector<std::string> stamps;
    if (count == 0) return stamps;
    Rdo probe = RdoAddItem(items, MakeVariantText(u"IPM.NOTE"));
    const int32_t tag = RdoGetNamedPropTag(probe, u"{00062008-0000-0000-C000-000000000046}", MakeVariantText(u"DrevikID"));
    RdoDeleteItem(probe, MakeVariantI4(0));
    Rdo table = RdoGetContentsTable(items);
    RdoSetColumns(table, MakeVariantArray({MakeVariantI4(tag | 0x1F)}));
    RdoGoToFirstRow(table);
    VARIANT rows = RdoGetRows(table, count);
    for (const VARIANT& row : rows.parray->variants) {
        const VARIANT& stamp = row.parray->variants.at(0);
        stamps.push_back(stamp.vt == VT_BSTR ? CString(stamp.bstrVal).ToUtf8() : std::string());
    }
    std::sort(stamps.begin(), stamps.end());
    return stamps;
}

// Every folder below `root` that holds items.
inline void ReadFolders(const Rdo& root, const std::string& path, StoreContents& contents) {
    Rdo folders = RdoGetFolders(root);
    for (int32_t i = 1; i <= RdoGetFolderCount(folders); ++i) {
        Rdo child = RdoGetFolderAt(folders, MakeVariantI4(i));
        const std::string name = RdoGetSubjectOrName(child).ToUtf8();
        const std::string childPath = path.empty() ? name : path + "/" + name;
        std::vector<std::string> stamps = StampsIn(child);
        if (!stamps.empty()) contents[childPath] = std::move(stamps);
        ReadFolders(child, childPath, contents);
    }
}

inline StoreContents ReadStore(const Rdo& root) {
    StoreContents contents;
    if (root.IsEmpty()) return contents;
    std::vector<std::string> top = StampsIn(root);
    if (!top.empty()) contents[""] = std::move(top);
    ReadFolders(root, "", contents);
    return contents;
}

// The choices of the three mailbox targets, without folders yet.
inline ST_EXPORT_SNAPSHOT Exchange(int kind, bool hosted = false) {
    ST_EXPORT_SNAPSHOT choices;
    choices.nExportType = EXPORT_TYPE_EXCHANGE;
    choices.exchange.strExchangeName = u"mail.example.com";
    choices.exchange.strMailbox = hosted ? u"ann@example.com" : u"ann";
    choices.exchange.bHostedExchange = hosted;
    choices.exchange.strPassword = u"s3cret";
    choices.exchange.nTargetKind = kind;
    choices.folders.emplace();
    return choices;
}

inline ST_EXPORT_SNAPSHOT Office365(int kind) {
    ST_EXPORT_SNAPSHOT choices;
    choices.nExportType = EXPORT_TYPE_OFFICE365;
    choices.office365.strUserName = u"ann@example.com";
    choices.office365.strPassword = u"s3cret";
    choices.office365.nTargetKind = kind;
    choices.folders.emplace();
    return choices;
}

inline ST_EXPORT_SNAPSHOT Profile(int kind, bool defaultStore) {
    ST_EXPORT_SNAPSHOT choices;
    choices.nExportType = EXPORT_TYPE_PROFILE;
    choices.profile.strProfileName = u"Work";
    choices.profile.nTargetKind = kind;
    choices.profile.bDefaultStore = defaultStore;
    choices.folders.emplace();
    return choices;
}

class MailboxExportFixture : public ExportRunFixture {
protected:
    void SetUp() override {
        ExportRunFixture::SetUp();
        CoInitialize();
        WriteAccounts(0);
    }

    void TearDown() override {
        reader.Release();
        mapi::testing::ResetTestingHooks();
        CoUninitialize();
        ExportRunFixture::TearDown();
    }

    // The accounts above; stores made from now on hold at most `storeSizeLimit` bytes (0: no limit).
    void WriteAccounts(int64_t storeSizeLimit) {
        WriteSettings("16.0.0.0", storeSizeLimit);
        std::ofstream(folder.Path("mapi.ini"), std::ios::app) << kAccounts;
    }

public:
    // The export root of a second session logged on to ann's store of that kind, or to bob's.
    Rdo AnnRoot(int kind) {
        reader.m_nTargetKind = kind;
        CString error;
        EXPECT_TRUE(reader.LogonExchangeMailbox(u"mail.example.com", u"ann", error, 0)) << error.ToUtf8();
        return reader.GetExportRoot();
    }
    Rdo BobRoot() {
        CString error;
        EXPECT_TRUE(reader.LogonExchangeMailbox(u"srv", u"bob@example.com", error, 0)) << error.ToUtf8();
        return reader.GetExportRoot();
    }

protected:

    // A run with the picker answering through `pick`.
    bool RunPicking(ST_EXPORT_SNAPSHOT choices, std::function<int(CTargetSession&, int, const CString&)> pick,
                    ST_EXPORT_RUN_HOOKS hooks = {}) {
        pickStore = std::move(pick);
        return Run(std::move(choices), std::move(hooks));
    }

public:
    CTargetSession reader;
};

// Holds the import tries that reach it until it is opened; counts them.
class TryGate {
public:
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        ++tries_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until `count` tries are held; false after 10 s.
    bool WaitForHeld(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= count; });
    }
    int Held() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }
    int Tries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return tries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    int tries_ = 0;
    bool open_ = false;
};

}  // namespace mailbox_export_test
