// The charset an HTML text declares for itself.
#pragma once
#include <string>

namespace mapi::eml {

// `html` with the charset of its <meta> declarations (charset="..." or content="...; charset=...")
// in the head changed to utf-8, the encoding the writer stores it in; a stale declaration would
// make readers that trust it over the MIME charset show garbage.
std::string DeclareUtf8Charset(std::string html);

}  // namespace mapi::eml
