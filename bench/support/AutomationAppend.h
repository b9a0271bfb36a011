// Uploads into a mailbox of a private Dovecot through the automation objects alone (add, import,
// note flag, stamp, save: what an export's import does, without the export), shared by the
// benchmarks that measure the APPEND rate and those that compare their runs with it.
#pragma once
#include <string>
#include <vector>

#include "DovecotServer.h"
#include "OleDispatchDriver.h"

namespace bench {

// The small corpus files (SmallCorpusFiles) that the message reader takes.
std::vector<std::string> ReadableSmallCorpusFiles();

// Writes a settings file with alice@test.local as an account on `server` and points the
// automation library at it.
void UseAliceOn(const imaptest::DovecotServer& server, const std::string& settingsPath);

// A session logged on to alice's mailbox (Exchange logon, server "localhost") and the top of it.
COleDispatchDriver LoggedOnRoot(COleDispatchDriver& session);

// The folder of that name directly below `root`: created, or looked up (empty when none).
COleDispatchDriver SubFolder(const COleDispatchDriver& root, const std::string& name, bool create);

COleDispatchDriver Object(const COleDispatchDriver& on, DISPID id, WORD kind, std::vector<VARIANT> args = {});
int32_t IntOf(const COleDispatchDriver& on, DISPID id, WORD kind = DISPATCH_PROPERTYGET, std::vector<VARIANT> args = {});

// Messages a second imported into a new folder `folder` of alice's mailbox: `count` items, the
// files cycled, each stamped with its path and number, from `threads` threads at once, each on
// items of its own (as many as the export run's slots: its imports side by side). 0 when a save
// failed.
double AutomationAppendRate(const std::vector<std::string>& files, int count, int threads, const std::string& folder);

}  // namespace bench
