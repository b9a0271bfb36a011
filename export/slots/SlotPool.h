// A pool of slots, each lent to one short-lived thread at a time. A slot is free while its
// auto-reset free event is signalled. One multi-object wait over the events of the first slots
// hands out free slots (the lowest free one first) and sees when all of them are free; slots
// beyond those are made and freed with the pool but never handed out.
//
// A slot handed out has been reset, which signals its event again: the caller resets the event
// (busy) before it starts the slot's thread, and the thread sets it when it is done.
#pragma once
#include <array>
#include <cstddef>
#include <memory>

#include "CEvent.h"
#include "CMultiLock.h"

// Slot: a record with a member `CEvent freeEvent` (auto-reset). ResetSlot empties the slot's data
// and sets its free event.
template <class Slot, size_t SlotCount, void (*ResetSlot)(Slot&)>
class CSlotPool {
public:
    // Every slot free; the first usedCount are handed out.
    explicit CSlotPool(int usedCount) : m_nCount(usedCount) {
        for (size_t i = 0; i < SlotCount; ++i) {
            m_Slots[i] = std::make_unique<Slot>();
            m_Slots[i]->freeEvent.SetEvent();
            m_Events[i] = &m_Slots[i]->freeEvent;
        }
        m_pLock = std::make_unique<CMultiLock>(m_Events.data(), DWORD(m_nCount));
    }
    // Waits without limit until every slot handed out is free again.
    ~CSlotPool() {
        m_pLock->Lock(INFINITE, TRUE);
        ResetUsedSlots();
    }
    CSlotPool(const CSlotPool&) = delete;
    CSlotPool& operator=(const CSlotPool&) = delete;

    // A free slot, taken and reset, when one is free within the time-out; else null.
    Slot* TakeFreeSlot(DWORD timeout) {
        const DWORD result = m_pLock->Lock(timeout, FALSE);
        if (result >= WAIT_OBJECT_0 + DWORD(m_nCount)) return nullptr;  // time-out, abandoned, failed
        Slot& slot = *m_Slots[result - WAIT_OBJECT_0];
        ResetSlot(slot);
        return &slot;
    }
    // True when all the slots handed out were free together within the time-out; the wait took
    // their signals, and the reset of each gives them back.
    bool ResetIfIdle(DWORD timeout) {
        if (m_pLock->Lock(timeout, TRUE) != WAIT_OBJECT_0) return false;
        ResetUsedSlots();
        return true;
    }

    int GetUsedCount() const { return m_nCount; }

private:
    void ResetUsedSlots() {
        for (int i = 0; i < m_nCount; ++i) ResetSlot(*m_Slots[size_t(i)]);
    }

    const int m_nCount;
    std::array<std::unique_ptr<Slot>, SlotCount> m_Slots;
    std::array<CSyncObject*, SlotCount> m_Events{};  // the free event of the slot of the same index
    std::unique_ptr<CMultiLock> m_pLock;             // over the first m_nCount events
};
