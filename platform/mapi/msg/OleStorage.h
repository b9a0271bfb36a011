// Copies one storage of a compound file, with everything below it, into a compound file of its
// own: the lossless form in which the model carries OLE attachments and other object properties.
#pragma once
#include "CompoundFile.h"

namespace mapi {

Bytes StorageAsCompoundFile(cfb::CompoundFile& file, cfb::EntryId storage);

}  // namespace mapi
