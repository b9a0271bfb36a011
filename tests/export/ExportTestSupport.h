// What the export tests share: a private folder, private configuration and data folders (for the
// per-user protection key and the program's own files), a recorder of message boxes, and the duplicate pre-scan as the
// target folder context runs it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CString.h"
#include "DuplicateChecker.h"
#include "ItemDbLibrary.h"
#include "MessageBox.h"
#include "Variant.h"

class ScopedConfigHome {
public:
    ScopedConfigHome() { setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1); }
    ~ScopedConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
    const std::string& path() const { return folder_.path(); }

private:
    TempFolder folder_;
};

// Each test process keeps the files the program writes for itself (settings, copies of records,
// duplicate databases) in a data folder of its own.
class PrivateDataHome {
public:
    PrivateDataHome() { setenv("XDG_DATA_HOME", folder_.path().c_str(), 1); }

private:
    TempFolder folder_;
};
inline const PrivateDataHome g_privateDataHome;

class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        previous_ = SetMessageBoxHandler([this](const CString& text, const CString& caption, UINT type) {
            std::lock_guard<std::mutex> guard(lock_);
            shown_.push_back({text, caption});
            types_.push_back(type);
            return IDOK;
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHandler(previous_); }
    size_t Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return shown_.size();
    }
    std::pair<CString, CString> At(size_t i) {
        std::lock_guard<std::mutex> guard(lock_);
        return shown_.at(i);
    }
    UINT TypeAt(size_t i) {
        std::lock_guard<std::mutex> guard(lock_);
        return types_.at(i);
    }

private:
    std::mutex lock_;
    std::vector<std::pair<CString, CString>> shown_;
    std::vector<UINT> types_;
    MessageBoxHandler previous_;
};

// A pre-scan row: message identifier, stamp, submit time; an empty key is an empty value.
inline VARIANT MakeScanRow(const CString& messageId, const CString& stamp) {
    return MakeVariantArray({messageId.IsEmpty() ? VARIANT() : MakeVariantText(messageId),
                             stamp.IsEmpty() ? VARIANT() : MakeVariantText(stamp), MakeVariantDate(45000.5)});
}

inline CString Numbered(const char* prefix, int i) { return CString(std::string(prefix) + std::to_string(i)); }

// The pre-scan's use of the checker, with the rows that `row(i)` gives for i in [0, count).
template <typename RowOf>
void RunPreScan(CDuplicateChecker& checker, int count, RowOf row) {
    checker.BeginRun();
    checker.SetDuplicateMode(0);
    const int mode = checker.ReadDuplicateSettings();
    if (mode != -1) checker.SetDuplicateMode(mode);
    if (checker.GetDuplicateMode() != 0) return;
    checker.SetBulkInsert(true);
    for (int i = 0; i < count; ++i) checker.AddExistingItem(row(i));
    checker.FlushPendingKeys();
    checker.WaitForInserts();
    checker.SetBulkInsert(true);
}
