// Replacing a file's contents so that readers see either the old file or the whole new one.
#pragma once
#include <string>
#include <string_view>

namespace mapi::eml {

// Writes `bytes` to a temporary file in the folder of `path`, then renames it over `path`.
// On failure the temporary file is removed, `path` is left as it was, and MapiError describes
// the failure with the system's reason (e.g. "No space left on device").
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace mapi::eml
