#include "InsertSlotPool.h"

namespace {
void ResetSlot(ST_INSERT_SLOT& slot) {
    slot.strSQL.Empty();
    slot.doneEvent.SetEvent();
    slot.pChecker = nullptr;
}

void ResetAllSlots(ST_INSERT_SLOT_POOL& pool) {
    for (int i = 0; i < pool.nCount; ++i) ResetSlot(*pool.slots[size_t(i)]);
}
}  // namespace

std::unique_ptr<ST_INSERT_SLOT_POOL> CreateInsertSlotPool() {
    auto pool = std::make_unique<ST_INSERT_SLOT_POOL>();
    for (size_t i = 0; i < pool->slots.size(); ++i) {
        pool->slots[i] = std::make_unique<ST_INSERT_SLOT>();
        pool->slots[i]->doneEvent.SetEvent();
        pool->events[i] = &pool->slots[i]->doneEvent;
    }
    pool->pLock = std::make_unique<CMultiLock>(pool->events.data(), DWORD(pool->nCount));
    return pool;
}

void DestroyInsertSlotPool(std::unique_ptr<ST_INSERT_SLOT_POOL>& pool) {
    if (!pool) return;
    pool->pLock->Lock(INFINITE, TRUE);
    ResetAllSlots(*pool);
    pool->pLock.reset();
    pool.reset();
}

ST_INSERT_SLOT* GetFreeInsertSlot(ST_INSERT_SLOT_POOL* pool) {
    if (!pool) return nullptr;
    for (;;) {
        const DWORD result = pool->pLock->Lock(200, FALSE);
        if (result < WAIT_OBJECT_0 + DWORD(pool->nCount)) {
            // The wait took the slot's signal: the slot is this caller's.
            ST_INSERT_SLOT& slot = *pool->slots[result - WAIT_OBJECT_0];
            ResetSlot(slot);
            return &slot;
        }
    }
}

BOOL ResetInsertSlots(ST_INSERT_SLOT_POOL* pool) {
    if (!pool) return TRUE;
    if (pool->pLock->Lock(200, TRUE) != WAIT_OBJECT_0) return FALSE;
    ResetAllSlots(*pool);
    return TRUE;
}
