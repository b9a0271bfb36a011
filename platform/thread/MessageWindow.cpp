#include "MessageWindow.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "ThreadQueues.h"

namespace winthread {
namespace {

struct WindowTable {
  std::mutex mutex;
  std::unordered_map<HWND, std::shared_ptr<WindowEntry>> windows;
  // Handles count up from here and are never reused; small numbers stay invalid so that a
  // parameter mistaken for a handle is caught.
  HWND next = 0x10000;
};

// Never destroyed: threads may still send while the process exits.
WindowTable& Table() {
  static auto* table = new WindowTable;
  return *table;
}

std::shared_ptr<WindowEntry> RemoveWindow(HWND hwnd) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.windows.find(hwnd);
  if (it == table.windows.end()) return nullptr;
  auto entry = std::move(it->second);
  table.windows.erase(it);
  return entry;
}

}  // namespace

std::shared_ptr<WindowEntry> LookUpWindow(HWND hwnd) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.windows.find(hwnd);
  return it == table.windows.end() ? nullptr : it->second;
}

void DestroyWindowsOf(const MessageQueue& owner) {
  std::vector<std::shared_ptr<WindowEntry>> removed;  // handlers are destroyed outside the lock
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  for (auto it = table.windows.begin(); it != table.windows.end();) {
    if (it->second->owner.get() == &owner) {
      removed.push_back(std::move(it->second));
      it = table.windows.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace winthread

HWND CreateMessageWindow(WindowHandler handler) {
  if (!handler) return NULL_HWND;
  auto entry = std::make_shared<winthread::WindowEntry>();
  entry->handler = std::move(handler);
  entry->owner = winthread::CurrentQueue();
  auto& table = winthread::Table();
  std::lock_guard lock(table.mutex);
  entry->hwnd = table.next++;
  table.windows.emplace(entry->hwnd, entry);
  return entry->hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  auto entry = winthread::RemoveWindow(hwnd);
  if (!entry) return FALSE;
  entry->owner->DiscardWindow(hwnd);
  if (entry->mainWindow) entry->owner->PostQuit(0);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return winthread::LookUpWindow(hwnd) != nullptr; }

BOOL SetThreadMainWindow(HWND hwnd) {
  auto& table = winthread::Table();
  std::lock_guard lock(table.mutex);
  auto it = table.windows.find(hwnd);
  if (it == table.windows.end()) return FALSE;
  it->second->mainWindow = true;
  return TRUE;
}
