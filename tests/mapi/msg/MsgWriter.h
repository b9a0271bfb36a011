// Test double: writes a Message as a .msg file (through libgsf's compound file writer), so the
// reader can be checked on round trips and on files with features the corpus lacks.
#pragma once
#include <map>
#include <string>

#include "Message.h"

namespace mapi::test {

// A storage under construction: streams and sub-storages by name.
struct Storage {
    std::map<std::string, Bytes> streams;
    std::map<std::string, Storage> storages;
};

Bytes WriteCompoundFile(const Storage& root);
Storage MessageStorage(const Message& m, bool topLevel = true);
inline Bytes WriteMsg(const Message& m) { return WriteCompoundFile(MessageStorage(m)); }

}  // namespace mapi::test
