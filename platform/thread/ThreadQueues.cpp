#include "ThreadQueues.h"

#include <mutex>
#include <unordered_map>

#include "CurrentThread.h"
#include "MessageWindow.h"

namespace winthread {
namespace {

struct QueueTable {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues;
};

// Never destroyed: threads may still post while the process exits.
QueueTable& Table() {
  static auto* table = new QueueTable;
  return *table;
}

}  // namespace

std::shared_ptr<MessageQueue> CurrentQueue() {
  const DWORD id = GetCurrentThreadId();
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  auto& queue = table.queues[id];
  if (!queue) queue = std::make_shared<MessageQueue>(id);
  return queue;
}

std::shared_ptr<MessageQueue> FindQueue(DWORD threadId) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.queues.find(threadId);
  return it == table.queues.end() ? nullptr : it->second;
}

std::shared_ptr<MessageQueue> CreateQueue(DWORD threadId) {
  auto queue = std::make_shared<MessageQueue>(threadId);
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  table.queues[threadId] = queue;
  return queue;
}

void CloseThreadQueue(DWORD threadId) {
  std::shared_ptr<MessageQueue> queue;
  {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.queues.find(threadId);
    if (it == table.queues.end()) return;
    queue = std::move(it->second);
    table.queues.erase(it);
  }
  queue->Close();
  DestroyWindowsOf(*queue);
}

}  // namespace winthread
