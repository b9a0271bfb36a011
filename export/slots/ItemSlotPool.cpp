#include "ItemSlotPool.h"

namespace {
constexpr DWORD kWaitStep = 200;  // ms, on a thread that serves messages
}  // namespace

void ResetItemSlot(ST_ITEM_SLOT& slot) {
    slot.strMsgPath.Empty();
    slot.strErrorText.Empty();
    slot.strStamp.Empty();
    slot.strFirstKey.Empty();
    slot.pSession = nullptr;
    slot.freeEvent.SetEvent();
}

std::unique_ptr<ST_ITEM_SLOT_POOL> CreateItemSlotPool() { return std::make_unique<ST_ITEM_SLOT_POOL>(ITEM_SLOTS_IN_USE); }

void DestroyItemSlotPool(std::unique_ptr<ST_ITEM_SLOT_POOL>& pool) { pool.reset(); }

BOOL IsPoolIdle(ST_ITEM_SLOT_POOL* pool) { return !pool || pool->ResetIfIdle(kWaitStep); }

ST_ITEM_SLOT* AcquireItemSlot(ST_ITEM_SLOT_POOL* pool, PumpMessagesFunction pumpMessages, StopTestFunction stopped) {
    if (!pool) return nullptr;
    for (;;) {
        if (ST_ITEM_SLOT* slot = pool->TakeFreeSlot(kWaitStep)) return slot;
        if (stopped && stopped()) return nullptr;
        pumpMessages();
    }
}

void WaitForPoolIdle(ST_ITEM_SLOT_POOL* pool, PumpMessagesFunction pumpMessages) {
    while (!IsPoolIdle(pool)) pumpMessages();
}
