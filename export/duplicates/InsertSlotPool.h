// The slots of the duplicate checker's multi-row inserts: at most 50 run at once, each on a
// thread of its own. A slot's free event is signalled while the slot is free.
#pragma once
#include <memory>

#include "CEvent.h"
#include "CString.h"
#include "SlotPool.h"

class CDuplicateChecker;

struct ST_INSERT_SLOT {
    CString strSQL;
    CEvent freeEvent{FALSE, FALSE};  // auto-reset
    CDuplicateChecker* pChecker = nullptr;  // not owned
};

// Empties the slot and sets its free event.
void ResetInsertSlot(ST_INSERT_SLOT& slot);

constexpr int INSERT_SLOT_COUNT = 50;

using ST_INSERT_SLOT_POOL = CSlotPool<ST_INSERT_SLOT, INSERT_SLOT_COUNT, ResetInsertSlot>;

// Every slot free.
std::unique_ptr<ST_INSERT_SLOT_POOL> CreateInsertSlotPool();
// Waits without limit until every slot is free, then frees the pool.
void DestroyInsertSlotPool(std::unique_ptr<ST_INSERT_SLOT_POOL>& pool);
// Waits in 200 ms steps, without limit, for a free slot; the slot returned is empty. Null without
// a pool.
ST_INSERT_SLOT* GetFreeInsertSlot(ST_INSERT_SLOT_POOL* pool);
// TRUE when every slot was free within 200 ms (they are then emptied), or without a pool.
BOOL ResetInsertSlots(ST_INSERT_SLOT_POOL* pool);
