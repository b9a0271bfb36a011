// Shared helpers of the PST engine tests: scratch folders, sample messages, running the
// independent readers.
#pragma once
#include <functional>
#include <string>

#include "Message.h"
#include "PstStore.h"

namespace pst_test {

// A fresh folder below the temporary folder, removed by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

mapi::PropValue Text(const std::u16string& s);
// A message with subject, body, two recipients and one attachment of `attachmentSize` bytes.
mapi::Message SampleMessage(int index, size_t bodyChars = 40, size_t attachmentSize = 100);
// Runs a shell command; returns its standard output and error, and sets `status`.
std::string RunCommand(const std::string& command, int* status = nullptr);
std::string ReadFile(const std::string& path);
// The first difference between two messages, "" when they are equal.
std::string Difference(const mapi::Message& expected, const mapi::Message& actual, const std::string& where = "message");
// The error code `fn` raises (0 when it returns), and its text.
int32_t ErrorOf(const std::function<void()>& fn, std::string* text = nullptr);
// The problems pstcheck finds, one per line ("" when none).
std::string CheckProblems(const std::string& path);

}  // namespace pst_test
