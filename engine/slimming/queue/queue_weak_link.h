// The weak link items keep to their owner queue.
#pragma once

#include <mutex>

#include "trimora/queue.h"

class CTrimoraQueue;

// Acquire gives a new reference only while the queue's count is above 0; the queue clears the
// link on its last Release, before its memory can go.
class QueueWeakLink final : public IQueueWeakRef {
public:
    explicit QueueWeakLink(CTrimoraQueue* queue) noexcept : m_queue(queue) {}
    ~QueueWeakLink() = default;

    ITrimoraQueue* Acquire() noexcept override;
    void Clear() noexcept;

private:
    std::mutex m_mutex;
    CTrimoraQueue* m_queue;
};
