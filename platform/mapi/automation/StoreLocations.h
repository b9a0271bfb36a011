// Opening the backend behind a store location: "memory:NAME" names an in-memory store shared by
// the whole process, anything else is the path of a PST file handled by the PST engine.
#pragma once
#include <memory>
#include <string>

#include "StoreBackend.h"

namespace mapi {

enum class PstFormat { Existing = 1, NewUnicode = 2, NewAnsi = 3 };

struct NewStoreOptions {
    bool unicode = true;          // for stores that do not exist yet
    std::u16string displayName;   // for stores that do not exist yet
    std::u16string password;      // for new PST files
    uint64_t sizeLimit = 0;       // 0: the format's own limit
    bool durable = true;          // false: a scratch PST file, saved without durability barriers
};

bool IsMemoryLocation(const std::string& location);

// Opens the store at `location`, creating it with `options` when it does not exist yet.
std::shared_ptr<StoreBackend> OpenStoreLocation(const std::string& location, const NewStoreOptions& options);

// Opens a PST file: format 1 an existing file (it must exist), 2 and 3 a new Unicode or ANSI file
// (an existing file at the path is opened as it is, never overwritten).
std::shared_ptr<StoreBackend> OpenPstFile(const std::string& path, PstFormat format, const NewStoreOptions& options);

// Forgets every in-memory store (tests).
void ForgetMemoryStores();

}  // namespace mapi
