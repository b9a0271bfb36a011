// The run state of an export (run, stop, pause) as the user sets it, and the copies of it that
// the parts of a run poll. One object is made when Export is pressed and shared by the dialog and
// the run; whoever owns a copy registers it for as long as the copy lives, so a state change
// never writes into a copy that is gone.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

enum : int { EXPORT_RUN = 0, EXPORT_STOP = 1, EXPORT_PAUSE = 2 };

// The process-wide copy that slot threads poll, and the counters of the current run: items the
// scan delivered and items exported.
extern std::atomic<int> g_nRunState;
extern std::atomic<int> g_nFoundItems;
extern std::atomic<int> g_nProcessedItems;

class CExportRunState {
public:
    // Keeps one copy registered until it is destroyed.
    class CRegistration {
    public:
        CRegistration() = default;
        CRegistration(std::shared_ptr<CExportRunState> owner, std::atomic<int>* copy);
        ~CRegistration() { Release(); }
        CRegistration(CRegistration&& other) noexcept;
        CRegistration& operator=(CRegistration&& other) noexcept;
        CRegistration(const CRegistration&) = delete;
        CRegistration& operator=(const CRegistration&) = delete;
        void Release();

    private:
        std::shared_ptr<CExportRunState> m_pOwner;
        std::atomic<int>* m_pCopy = nullptr;
    };

    // The user's state: written into every registered copy.
    void Set(int state);
    int Get() const { return m_nState.load(); }

    // Writes the user's current state into every copy, undoing what a part of the run set in its
    // own copy (a scan stopped for one folder), without losing a Stop or pause the user chose.
    void Resynchronise();

    // Registers a copy (set to the current state at once). The object must be held by a
    // shared_ptr.
    static CRegistration Register(const std::shared_ptr<CExportRunState>& self, std::atomic<int>& copy);

private:
    void Unregister(std::atomic<int>* copy);

    std::atomic<int> m_nState{EXPORT_RUN};
    mutable std::mutex m_lock;  // guards m_copies and orders writes into them
    std::vector<std::atomic<int>*> m_copies;
};
