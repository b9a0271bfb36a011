#include "TestingHooks.h"

#include <mutex>

#include "StoreLocations.h"

namespace mapi::testing {

namespace {
struct PendingFailures {
    std::mutex lock;
    std::u16string description;
    int32_t scode = 0;
    int remaining = 0;
};

PendingFailures& Pending() {
    static PendingFailures pending;
    return pending;
}
}  // namespace

void FailNextGetRows(const std::u16string& description, int times, int32_t scode) {
    std::lock_guard<std::mutex> guard(Pending().lock);
    Pending().description = description;
    Pending().scode = scode;
    Pending().remaining = times > 0 ? times : 0;
}

void ResetTestingHooks() {
    FailNextGetRows(u"", 0);
    ForgetMemoryStores();
}

bool TakeGetRowsFailure(std::u16string& description, int32_t& scode) {
    std::lock_guard<std::mutex> guard(Pending().lock);
    if (Pending().remaining == 0) return false;
    --Pending().remaining;
    description = Pending().description;
    scode = Pending().scode;
    return true;
}

}  // namespace mapi::testing
