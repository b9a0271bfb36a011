// The slots of mailbox imports: every item that a mailbox or profile export imports runs on a
// short-lived thread of its own that holds one slot, so that at most 30 imports are in flight.
// Slots are taken on the export thread only; waits there are bounded to 200 ms and followed by
// the caller's message pumping, so that the thread keeps serving its messages.
#pragma once
#include <memory>

#include "CEvent.h"
#include "CString.h"
#include "SlotPool.h"

class CTargetSession;

// One mailbox import in flight.
struct ST_ITEM_SLOT {
    CString strMsgPath;                  // the source .msg file
    CString strErrorText;                // of the last failed import try
    CEvent freeEvent{FALSE, FALSE};      // auto-reset, signalled while the slot is free
    CString strStamp;                    // stamped on the imported item: the source path
    CString strFirstKey;                 // the item's first-column key; a stamp equal to it is left empty
    CTargetSession* pSession = nullptr;  // the run's session, not owned
};

// Empties every text, clears the session and sets the free event.
void ResetItemSlot(ST_ITEM_SLOT& slot);

constexpr int ITEM_SLOT_COUNT = 50;
constexpr int ITEM_SLOTS_IN_USE = 30;  // slots 30 to 49 are never handed out

using ST_ITEM_SLOT_POOL = CSlotPool<ST_ITEM_SLOT, ITEM_SLOT_COUNT, ResetItemSlot>;

// Pumps the calling thread's waiting messages (the run's PumpPendingMessages).
using PumpMessagesFunction = void (*)();
// Whether the user has stopped the run.
using StopTestFunction = bool (*)();

// Every slot free.
std::unique_ptr<ST_ITEM_SLOT_POOL> CreateItemSlotPool();
// Waits without limit until every import has ended, then frees the pool.
void DestroyItemSlotPool(std::unique_ptr<ST_ITEM_SLOT_POOL>& pool);
// TRUE when no import runs (all slots free within 200 ms), or without a pool.
BOOL IsPoolIdle(ST_ITEM_SLOT_POOL* pool);
// A free slot, emptied; waits in steps of 200 ms, pumping messages between them, until a slot is
// free or `stopped` (when given) says the run was stopped. Null without a pool or when stopped.
ST_ITEM_SLOT* AcquireItemSlot(ST_ITEM_SLOT_POOL* pool, PumpMessagesFunction pumpMessages,
                              StopTestFunction stopped = nullptr);
// Returns once no import runs, pumping messages while imports do.
void WaitForPoolIdle(ST_ITEM_SLOT_POOL* pool, PumpMessagesFunction pumpMessages);
