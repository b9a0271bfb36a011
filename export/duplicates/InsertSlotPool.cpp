/*
 * Hands out insert slots and waits for them in steps of 200 ms, leaving the record of busy slots
 * to the pool template, which is given ResetInsertSlot to empty a slot.
 */
#include "InsertSlotPool.h"

namespace {
constexpr DWORD kWaitStep = 200;  // ms
}  // namespace

void ResetInsertSlot(ST_INSERT_SLOT& slot) {
    slot.strSQL.Empty();
    slot.freeEvent.SetEvent();
    slot.pChecker = nullptr;
}

std::unique_ptr<ST_INSERT_SLOT_POOL> CreateInsertSlotPool() {
    return std::make_unique<ST_INSERT_SLOT_POOL>(INSERT_SLOT_COUNT);
}

void DestroyInsertSlotPool(std::unique_ptr<ST_INSERT_SLOT_POOL>& pool) { pool.reset(); }

ST_INSERT_SLOT* GetFreeInsertSlot(ST_INSERT_SLOT_POOL* pool) {
    if (!pool) return nullptr;
    for (;;) {
        if (ST_INSERT_SLOT* slot = pool->TakeFreeSlot(kWaitStep)) return slot;
    }
}

BOOL ResetInsertSlots(ST_INSERT_SLOT_POOL* pool) { return !pool || pool->ResetIfIdle(kWaitStep); }
