// New random GUIDs in registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
#pragma once
#include <array>
#include <cstdint>

#include "CString.h"

using GUID = std::array<uint8_t, 16>;

GUID CoCreateGuid();          // version 4 (random)
CString StringFromGUID(const GUID& guid);  // 38 characters
