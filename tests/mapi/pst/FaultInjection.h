// Failures injected into the file calls of the engine. The test executable defines its own
// pwrite, pwritev and fdatasync, which stand in front of the C library's and fail when armed.
#pragma once
#include <cstdint>

namespace pst_test {

// Every write that touches `offset` fails with `err` until Clear(). With `sparingZeros`, writes
// of nothing but zeros (a durable file growing into written room) still succeed, so the fault
// meets the first page or block placed there.
void FailWritesAt(uint64_t offset, int err, bool sparingZeros = false);
// The `nth` fdatasync from now (1: the next one) fails with `err`; later ones succeed.
void FailSync(int nth, int err);
void ClearFaults();

// Arms nothing itself; clears every armed fault when it goes out of scope.
struct FaultScope {
    ~FaultScope() { ClearFaults(); }
};

}  // namespace pst_test
