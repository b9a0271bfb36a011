/*
 * Spreads one run state to the registered atomics, so that code holding a copy can poll it without
 * the lock. A registration ties a copy to its owner, which it keeps alive, and takes it off the
 * list when released.
 */
#include "ExportRunState.h"

#include <algorithm>
#include <utility>

std::atomic<int> g_nRunState{EXPORT_RUN};
std::atomic<int> g_nFoundItems{0};
std::atomic<int> g_nProcessedItems{0};

CExportRunState::CRegistration::CRegistration(std::shared_ptr<CExportRunState> owner, std::atomic<int>* copy)
    : m_pOwner(std::move(owner)), m_pCopy(copy) {}

// The source's pointer is nulled so that only the new registration unregisters the copy.
CExportRunState::CRegistration::CRegistration(CRegistration&& other) noexcept
    : m_pOwner(std::move(other.m_pOwner)), m_pCopy(std::exchange(other.m_pCopy, nullptr)) {}

CExportRunState::CRegistration& CExportRunState::CRegistration::operator=(CRegistration&& other) noexcept {
    if (this != &other) {
        // The copy held so far must leave its owner's list first, or it would stay there with no
        // registration to remove it.
        Release();
        m_pOwner = std::move(other.m_pOwner);
        m_pCopy = std::exchange(other.m_pCopy, nullptr);
    }
    return *this;
}

void CExportRunState::CRegistration::Release() {
    if (m_pOwner && m_pCopy) m_pOwner->Unregister(m_pCopy);
    m_pOwner.reset();
    m_pCopy = nullptr;
}

void CExportRunState::Set(int state) {
    // Unregister takes the same lock, so once it has returned no store can reach that copy.
    std::lock_guard<std::mutex> guard(m_lock);
    m_nState.store(state);
    for (std::atomic<int>* copy : m_copies) copy->store(state);
}

// Overwrites copies that were changed on their own with the owner's state.
void CExportRunState::Resynchronise() { Set(Get()); }

CExportRunState::CRegistration CExportRunState::Register(const std::shared_ptr<CExportRunState>& self,
                                                         std::atomic<int>& copy) {
    std::lock_guard<std::mutex> guard(self->m_lock);
    // Stored under the lock that Set takes, so a new copy cannot miss a change made meanwhile.
    copy.store(self->m_nState.load());
    self->m_copies.push_back(&copy);
    return CRegistration(self, &copy);
}

void CExportRunState::Unregister(std::atomic<int>* copy) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_copies.erase(std::remove(m_copies.begin(), m_copies.end(), copy), m_copies.end());
}
