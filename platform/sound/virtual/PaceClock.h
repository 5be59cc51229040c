#pragma once
// The virtual devices' clock: the wall time at which a frame count is due, at the format's
// rate times the speed. It is anchored when a device starts moving (and again after it
// stood still), so time spent paused or without buffers is not made up for later.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quen::sound {

class PaceClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit PaceClock(double framesPerSecond) : m_framesPerSecond(framesPerSecond) {}

    bool Running() const { return m_running; }
    void Start(std::int64_t frames)
    {
        m_anchorTime = Clock::now();
        m_anchorFrames = frames;
        m_running = true;
    }
    void Stop() { m_running = false; }

    Clock::time_point Due(std::int64_t frames) const
    {
        // Bounded so that an absurdly slow clock cannot overflow the time point.
        const double seconds = std::min(static_cast<double>(frames - m_anchorFrames) / m_framesPerSecond, 86400.0);
        return m_anchorTime + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

private:
    const double m_framesPerSecond;
    Clock::time_point m_anchorTime{};
    std::int64_t m_anchorFrames = 0;
    bool m_running = false;
};

} // namespace quen::sound
