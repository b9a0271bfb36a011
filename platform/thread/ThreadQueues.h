// The process-wide table of message queues, one per thread that uses messages, by thread id.
#pragma once
#include <memory>

#include "MessageQueue.h"

namespace winthread {

// The calling thread's queue, created on first use.
std::shared_ptr<MessageQueue> CurrentQueue();

// The queue of a thread, or null when it has none (never had one, or has ended).
std::shared_ptr<MessageQueue> FindQueue(DWORD threadId);

// Creates the queue of a thread that is about to start, so that messages can be posted to it
// from the moment its id is known.
std::shared_ptr<MessageQueue> CreateQueue(DWORD threadId);

// Closes a thread's queue, destroys its windows and removes the queue from the table.
void CloseThreadQueue(DWORD threadId);

}  // namespace winthread
