// Hooks that let tests provoke failures the library cannot be made to show on demand.
#pragma once
#include <cstdint>
#include <string>

#include "MapiError.h"

namespace mapi::testing {

// The next `times` GetRows calls, on any table of any session, fail with a dispatch exception
// carrying `description` and `scode`; the table's cursor does not move. `times` 0 cancels.
void FailNextGetRows(const std::u16string& description, int times, int32_t scode = MAPI_E_CALL_FAILED);

// Forgets every in-memory store ("memory:" locations) and every pending failure.
void ResetTestingHooks();

// For the tables: whether the current GetRows call is to fail, and how.
bool TakeGetRowsFailure(std::u16string& description, int32_t& scode);

}  // namespace mapi::testing
