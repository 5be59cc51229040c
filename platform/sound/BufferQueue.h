#pragma once
// The buffers handed to a device, oldest first. Its storage only grows (on the caller's
// thread, in Push); taking buffers off the front never frees, so the driver thread does not
// allocate.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/Sound.h"

namespace quen::sound {

struct QueuedBuffer {
    WaveBuffer* buffer = nullptr;
    // The driver's own mark for this buffer (the ALSA output keeps the frame count at which
    // the buffer's last frame has been written).
    std::int64_t endFrame = 0;
};

class BufferQueue {
public:
    explicit BufferQueue(std::size_t capacity = 64) : m_items(capacity) {}

    bool Empty() const { return m_count == 0; }
    std::size_t Size() const { return m_count; }

    void Push(WaveBuffer* buffer)
    {
        if (m_count == m_items.size())
            Grow();
        m_items[(m_head + m_count) % m_items.size()] = QueuedBuffer{buffer, 0};
        ++m_count;
    }

    // index 0 is the oldest buffer; index < Size().
    QueuedBuffer& operator[](std::size_t index) { return m_items[(m_head + index) % m_items.size()]; }

    WaveBuffer* PopFront()
    {
        WaveBuffer* buffer = m_items[m_head].buffer;
        m_head = (m_head + 1) % m_items.size();
        --m_count;
        return buffer;
    }

private:
    void Grow()
    {
        std::vector<QueuedBuffer> items(m_items.size() * 2);
        for (std::size_t i = 0; i < m_count; ++i)
            items[i] = (*this)[i];
        m_items.swap(items);
        m_head = 0;
    }

    std::vector<QueuedBuffer> m_items;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
};

} // namespace quen::sound
