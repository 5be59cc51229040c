// Speed change: the section played faster or slower, its pitch moving with it, by
// resampling with libsoxr at high quality. The parameter is the length ratio r (output
// length over input length, 0.5 ... 2.0): r = 2 lasts twice as long and sounds an octave
// lower. The resampler is made whenever the format or the ratio changes; a pass only feeds
// it and reads it, and cuts or pads the very end so that the pass gives out exactly
// trunc(r x section length) - trunc(r x start) frames.

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "components/effects/src/Effects.h"

namespace quen::effects {

namespace {

constexpr ParameterSpec kSpeedParameters[] = {
    {0.5, 2.0, 1.0, false, "Length ratio", 0.01}, // output length over input length
};

constexpr FactoryPreset kSpeedPresets[] = {
    {"0.5x", {0.5}},
    {"0.75x", {0.75}},
    {"1.5x", {1.5}},
    {"2x", {2.0}},
};

struct SoxrDelete {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDelete>;

class SpeedChange final : public Effect {
public:
    SpeedChange() : Effect(kSpeedChangeDescription) { SpeedChange::parametersChanged(); }

protected:
    // Without a resampler (ratio 1, or making it failed) frames pass through one for one.
    double lengthRatio() const override { return m_resampler ? parameter(0) : 1.0; }

    void formatChanged() override { m_resampler.reset(); }

    void parametersChanged() override
    {
        // A resampler for another ratio never stays: should making the new one fail, the
        // effect passes frames through rather than giving out wrong lengths.
        m_resampler.reset();
        if (parameter(0) == 1.0)
            return;
        const double rate = sampleRate();
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        Resampler made(soxr_create(rate, rate * parameter(0), static_cast<unsigned>(channels()), &error, &io,
            &quality, &runtime));
        if (!made || error)
            throw std::bad_alloc(); // the dispatcher answers QP_BAD_DATA
        m_resampler = std::move(made);
        clearMemory();
    }

    void clearMemory() override
    {
        if (m_resampler)
            soxr_clear(m_resampler.get());
        m_fresh = true;
        m_remaining = 0;
        m_ended = false;
    }

    // Ratio 1: the sound passes unchanged.
    void process(const float* in, float* out, std::int32_t frames, std::int32_t) override
    {
        if (in != out)
            std::copy_n(in, static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels()), out);
    }

    std::int32_t processResized(
        const float* in, std::int32_t frames, std::int32_t position, float* out, std::int32_t room) override
    {
        if (!m_resampler)
            return Effect::processResized(in, frames, position, out, room);
        const double ratio = parameter(0);
        if (m_fresh) {
            m_remaining = static_cast<std::int64_t>(ratio * sectionLength())
                - static_cast<std::int64_t>(ratio * position);
            m_fresh = false;
        }
        const auto width = static_cast<std::size_t>(channels());
        std::size_t written = 0;
        const auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(m_remaining, 0, room));
        const bool last = static_cast<std::int64_t>(position) + frames >= sectionLength();
        std::size_t taken = 0;
        while (written < limit && (taken < static_cast<std::size_t>(frames) || (last && !m_ended))) {
            std::size_t used = 0, made = 0;
            const bool input = taken < static_cast<std::size_t>(frames);
            // Null input tells the resampler that the section ends: it gives out its tail.
            soxr_process(m_resampler.get(), input ? in + taken * width : nullptr,
                input ? static_cast<std::size_t>(frames) - taken : 0, &used, out + written * width,
                limit - written, &made);
            taken += used;
            written += made;
            if (!input && made == 0)
                m_ended = true;
            else if (input && used == 0 && made == 0)
                break;
        }
        // The resampler's tail may fall a frame short of the exact length: silence makes it up.
        if (last && m_ended && written < limit) {
            std::fill(out + written * width, out + limit * width, 0.0f);
            written = limit;
        }
        m_remaining -= static_cast<std::int64_t>(written);
        return static_cast<std::int32_t>(written);
    }

private:
    Resampler m_resampler; // null at ratio 1
    std::int64_t m_remaining = 0; // output frames this pass still gives out
    bool m_fresh = true;          // the next block starts a pass
    bool m_ended = false;         // the resampler has given out its tail
};

} // namespace

const EffectDescription kSpeedChangeDescription{effectKey(0x51E7A009u), "Speed change",
    "EFFECTS\\Speed change\\0.5x[0]\nEFFECTS\\Speed change\\0.75x[1]\nEFFECTS\\Speed change\\1.5x[2]\n"
    "EFFECTS\\Speed change\\2x[3]",
    kSpeedParameters, kSpeedPresets};

std::unique_ptr<Effect> makeSpeedChange() { return std::make_unique<SpeedChange>(); }

} // namespace quen::effects
