// The named-property mapping of a .msg file (the __nameid_version1.0 storage).
#pragma once
#include <vector>

#include "CompoundFile.h"
#include "Message.h"

namespace mapi {

// names[i] is the name of property id 0x8000 + i, as the file numbers them. Ids the file skips
// get an empty-GUID placeholder so the numbering of the others is kept.
std::vector<NamedProp> ReadNamedProps(cfb::CompoundFile& file, cfb::EntryId nameIdStorage);

}  // namespace mapi
