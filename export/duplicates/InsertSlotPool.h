// The slots of the duplicate checker's multi-row inserts: at most 50 run at once, each on a
// thread of its own. A slot's done event is signalled while the slot is free.
#pragma once
#include <array>
#include <memory>

#include "CEvent.h"
#include "CMultiLock.h"
#include "CString.h"

class CDuplicateChecker;

struct ST_INSERT_SLOT {
    CString strSQL;
    CEvent doneEvent{FALSE, FALSE};  // auto-reset
    CDuplicateChecker* pChecker = nullptr;  // not owned
};

constexpr int INSERT_SLOT_COUNT = 50;

struct ST_INSERT_SLOT_POOL {
    int nCount = INSERT_SLOT_COUNT;
    std::array<std::unique_ptr<ST_INSERT_SLOT>, INSERT_SLOT_COUNT> slots;
    std::array<CSyncObject*, INSERT_SLOT_COUNT> events{};
    std::unique_ptr<CMultiLock> pLock;  // over every done event
};

// Every slot free.
std::unique_ptr<ST_INSERT_SLOT_POOL> CreateInsertSlotPool();
// Waits without limit until every slot is free, then frees the pool.
void DestroyInsertSlotPool(std::unique_ptr<ST_INSERT_SLOT_POOL>& pool);
// Waits in 200 ms steps, without limit, for a free slot; the slot returned is empty. Null without
// a pool.
ST_INSERT_SLOT* GetFreeInsertSlot(ST_INSERT_SLOT_POOL* pool);
// TRUE when every slot was free within 200 ms (they are then emptied), or without a pool.
BOOL ResetInsertSlots(ST_INSERT_SLOT_POOL* pool);
