// The PST file engine behind StoreBackend: our own reader and writer of PST files in both forms,
// Unicode (64-bit) and ANSI (32-bit), and a checker of their structure.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StoreBackend.h"

namespace mapi {

struct PstOptions {
    uint64_t sizeLimit = 0;  // bytes; 0 = the format's own: ANSI stops before 2 GB, Unicode at 50 GB
    // false for a scratch store that is made afresh at every start: saves skip the durability
    // barriers (fdatasync) and are held in memory, written out together when they grow past a
    // bound and at Close(), so a crash may lose or damage it. No other handle may read the file
    // while it is open (the engine's lock keeps other openers out).
    bool durable = true;
};

// Creates a new PST file; fails with MAPI_E_COLLISION when the path exists. The file appears at
// `utf8Path` only once it is complete, so an interrupted creation leaves no half-made store.
std::unique_ptr<StoreBackend> CreatePstStore(const std::string& utf8Path, bool unicode, const std::u16string& displayName,
                                             const std::u16string& password, const PstOptions& options);
// Opens an existing PST file of either form (ours or Outlook's), for writing when the file allows it.
std::unique_ptr<StoreBackend> OpenPstStore(const std::string& utf8Path, const PstOptions& options);

// Checks every structure of the file; returns the problems found (empty when the file is sound).
std::vector<std::string> CheckPstFile(const std::string& utf8Path);

}  // namespace mapi
