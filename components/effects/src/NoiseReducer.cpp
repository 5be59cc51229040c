// Noise reducer: spectral subtraction against a noise profile, the average magnitude per bin
// and channel that the editor's noise analysis measured from a stretch of noise alone.
//
// Each channel is cut into frames of 2048 samples, 50% overlapped, weighted with the same
// Hann window the analysis uses (so that a frame's magnitudes compare with the profile), and
// transformed. A bin whose power is p against the noise threshold T (the profile raised by
// the "noise floor" setting) keeps the gain sqrt(1 - T^2 / p), never below the floor gain of
// the "reduction" setting; the frames are transformed back and overlap-added, divided by the
// windows' overlap sum so that a gain of 1 gives the input back exactly.
//
// An output frame is complete only once the frame after it has been read, so the output
// lags the input by 1024 frames; the effect is driven through method 143 and gives the lag
// back when the section ends. Without a profile (or with one for another channel count) the
// sound passes unchanged.
//
// The profile comes in through the state (see quen_processing.h): the profile bytes as the
// analysis writes them, then optionally the settings record the other effects use.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "components/effects/src/Effects.h"
#include "components/effects/src/StateRecord.h"
#include "platform/dsp/RealFft.h"
#include "platform/dsp/FftSupport.h"

namespace quen::effects {

namespace {

constexpr std::size_t kFftLength = 2048;
constexpr std::size_t kHop = kFftLength / 2;
constexpr std::size_t kBins = kFftLength / 2 + 1;

// The profile's header: marker, version, kind, sub-kind, channels, bins; 14 bytes.
constexpr std::int16_t kProfileMarker = -100;
constexpr std::uint16_t kProfileVersion = 50;
constexpr std::uint32_t kProfileKind = 1;
constexpr std::uint16_t kProfileSubKind = 2;
constexpr std::size_t kProfileHeaderSize = 14;
constexpr std::size_t kMaxProfileSize = kProfileHeaderSize + kMaxChannels * kBins * 4;

constexpr ParameterSpec kNoiseParameters[] = {
    {0.0, 60.0, 24.0, false, "Reduction, dB", 1.0},   // how far a bin of noise alone is lowered
    {-20.0, 30.0, 10.0, false, "Noise floor, dB", 1.0}, // the threshold over the profile
};

constexpr FactoryPreset kNoisePresets[] = {
    {"Light", {12.0, 6.0}},
    {"Medium", {24.0, 10.0}},
    {"Strong", {40.0, 14.0}},
};

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool isStateStream(const CcComponentRef& ref)
{
    const CcClassKey key = QP_STATE_STREAM_KEY_INIT;
    return ref.call != nullptr && std::memcmp(&ref.key, &key, sizeof key) == 0;
}

// Reads the stream to its end, at most limit bytes; false when the stream refuses a read.
bool readAll(const CcComponentRef& stream, std::vector<std::uint8_t>& bytes, std::size_t limit)
{
    bytes.resize(limit);
    std::size_t total = 0;
    while (total < limit) {
        const auto asked = static_cast<std::int32_t>(limit - total);
        QpStreamData request{bytes.data() + total, asked, 0};
        CcComponentRef ref = stream;
        if (stream.call(&ref, QP_STREAM_READ, &request, sizeof request) != CC_OK)
            return false;
        if (request.done <= 0)
            break;
        // The stream writes the whole record back: only what was asked for counts.
        total += static_cast<std::size_t>(std::min(request.done, asked));
    }
    bytes.resize(total);
    return true;
}

class NoiseReducer final : public Effect {
public:
    NoiseReducer() : Effect(kNoiseReducerDescription), m_fft(kFftLength), m_window(kFftLength), m_norm(kHop)
    {
        dsp::fillWindow(dsp::Window::NoiseAnalysisHann, m_window);
        for (std::size_t i = 0; i < kHop; ++i)
            m_norm[i] = 1.0f / (m_window[i] + m_window[i + kHop]);
        NoiseReducer::formatChanged();
        NoiseReducer::parametersChanged();
    }

protected:
    bool delaysOutput() const override { return true; }

    void formatChanged() override
    {
        const auto n = static_cast<std::size_t>(channels());
        m_history.assign(n * kFftLength, 0.0f);
        m_sum.assign(n * kFftLength, 0.0f);
        m_threshold.assign(n * kBins, 0.0f);
        thresholdsChanged();
    }

    void parametersChanged() override
    {
        m_floorGain = static_cast<float>(std::pow(10.0, -parameter(0) / 20.0));
        thresholdsChanged();
    }

    void clearMemory() override
    {
        std::fill(m_history.begin(), m_history.end(), 0.0f);
        std::fill(m_sum.begin(), m_sum.end(), 0.0f);
        m_filled = 0;
        m_skip = kFftLength - kHop;
        m_fresh = true;
    }

    // The transform is planned (measured, which takes a while) before a pass, not when the
    // plug-in is made: the editor makes one of each plug-in at start-up to list its menu
    // entries, and most never reduce noise. Should planning run out of memory here, the
    // pass's first transform tries again and fails the call.
    void sectionLengthSet() override { m_fft.plan(); }

    void process(const float* in, float* out, std::int32_t frames, std::int32_t) override
    {
        if (in != out)
            std::copy_n(in, static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels()), out);
    }

    std::int32_t processResized(
        const float* in, std::int32_t frames, std::int32_t position, float* out, std::int32_t room) override
    {
        if (!active())
            return Effect::processResized(in, frames, position, out, room);
        if (m_fresh) {
            m_remaining = static_cast<std::size_t>(sectionLength() - position);
            m_fresh = false;
        }
        const auto n = static_cast<std::size_t>(channels());
        std::size_t written = 0;
        std::size_t taken = 0;
        const auto count = static_cast<std::size_t>(frames);
        while (taken < count) {
            const std::size_t k = std::min(kHop - m_filled, count - taken);
            for (std::size_t c = 0; c < n; ++c) {
                float* history = m_history.data() + c * kFftLength + (kFftLength - kHop) + m_filled;
                const float* from = in + taken * n + c;
                for (std::size_t i = 0; i < k; ++i)
                    history[i] = from[i * n];
            }
            m_filled += k;
            taken += k;
            if (m_filled == kHop)
                written += hop(out + written * n);
        }
        // The section's end: zeros push the last frames through.
        if (static_cast<std::int64_t>(position) + frames >= sectionLength()) {
            while (m_remaining > 0) {
                for (std::size_t c = 0; c < n; ++c)
                    std::fill_n(m_history.data() + c * kFftLength + (kFftLength - kHop) + m_filled,
                        kHop - m_filled, 0.0f);
                m_filled = kHop;
                written += hop(out + written * n);
            }
        }
        return static_cast<std::int32_t>(written);
    }

    std::int32_t loadState(const CcComponentRef& stream) override
    {
        if (!isStateStream(stream))
            return QP_BAD_DATA;
        std::vector<std::uint8_t> bytes;
        if (!readAll(stream, bytes, kMaxProfileSize + kMaxStateSize + 1)) {
            dropProfile();
            setDefaults();
            return QP_STREAM_ERROR;
        }
        std::span<const std::uint8_t> rest(bytes);
        std::vector<float> profile;
        if (rest.size() >= 2 && static_cast<std::int16_t>(u16(rest.data())) == kProfileMarker) {
            const std::size_t used = parseProfile(rest, profile);
            if (used == 0) {
                dropProfile();
                setDefaults();
                return QP_BAD_DATA;
            }
            rest = rest.subspan(used);
        }
        if (!rest.empty() || profile.empty()) {
            const auto values = decodeState(rest, description().key.words[0], description().parameters.size());
            if (!values || !takeParameters(*values)) {
                dropProfile();
                setDefaults();
                return QP_BAD_DATA;
            }
        }
        m_profile = std::move(profile);
        m_profileChannels = m_profile.empty() ? 0 : channels();
        thresholdsChanged();
        clearMemory();
        return CC_OK;
    }

    std::int32_t saveState(const CcComponentRef& stream) const override
    {
        if (!isStateStream(stream))
            return QP_BAD_DATA;
        std::vector<std::uint8_t> bytes;
        if (!m_profile.empty()) {
            const auto put16 = [&](std::uint16_t v) {
                bytes.push_back(static_cast<std::uint8_t>(v));
                bytes.push_back(static_cast<std::uint8_t>(v >> 8));
            };
            put16(static_cast<std::uint16_t>(kProfileMarker));
            put16(kProfileVersion);
            put16(static_cast<std::uint16_t>(kProfileKind));
            put16(static_cast<std::uint16_t>(kProfileKind >> 16));
            put16(kProfileSubKind);
            put16(static_cast<std::uint16_t>(m_profileChannels));
            put16(static_cast<std::uint16_t>(kBins));
            const std::size_t at = bytes.size();
            bytes.resize(at + m_profile.size() * 4);
            for (std::size_t i = 0; i < m_profile.size(); ++i) {
                const auto bits = std::bit_cast<std::uint32_t>(m_profile[i]);
                for (std::size_t b = 0; b < 4; ++b)
                    bytes[at + 4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
            }
        }
        std::array<double, kMaxParameters> values{};
        for (std::size_t i = 0; i < description().parameters.size(); ++i)
            values[i] = parameter(static_cast<int>(i));
        const StateBytes settings = encodeState(description().key.words[0],
            std::span<const double>(values.data(), description().parameters.size()));
        bytes.insert(bytes.end(), settings.bytes.begin(), settings.bytes.begin() + static_cast<std::ptrdiff_t>(settings.size));
        QpStreamData request{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
        CcComponentRef ref = stream;
        const std::int32_t result = stream.call(&ref, QP_STREAM_WRITE, &request, sizeof request);
        if (result != CC_OK || request.done != request.size)
            return QP_STREAM_ERROR;
        return CC_OK;
    }

private:
    bool active() const { return !m_profile.empty() && m_profileChannels == channels(); }

    // The profile at the start of bytes, for this effect's channel count: the bytes it took,
    // or 0 when the header is not the analysis' own, the channels do not match, the values
    // are cut short or one of them is not a finite magnitude.
    std::size_t parseProfile(std::span<const std::uint8_t> bytes, std::vector<float>& profile) const
    {
        if (bytes.size() < kProfileHeaderSize)
            return 0;
        const std::uint8_t* p = bytes.data();
        if (u16(p + 2) != kProfileVersion || u32(p + 4) != kProfileKind || u16(p + 8) != kProfileSubKind
            || u16(p + 10) != static_cast<std::uint16_t>(channels()) || u16(p + 12) != kBins)
            return 0;
        const std::size_t count = static_cast<std::size_t>(channels()) * kBins;
        const std::size_t size = kProfileHeaderSize + 4 * count;
        if (bytes.size() < size)
            return 0;
        profile.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const float value = std::bit_cast<float>(u32(p + kProfileHeaderSize + 4 * i));
            if (!std::isfinite(value) || value < 0.0f)
                return 0;
            profile[i] = value;
        }
        return size;
    }

    bool takeParameters(const std::array<double, kMaxParameters>& values)
    {
        std::array<double, kMaxParameters> old{};
        for (std::size_t i = 0; i < description().parameters.size(); ++i) {
            old[i] = parameter(static_cast<int>(i));
            if (!setParameterValue(static_cast<int>(i), values[i])) {
                for (std::size_t j = 0; j < i; ++j)
                    setParameterValue(static_cast<int>(j), old[j]);
                return false;
            }
        }
        return true;
    }

    void dropProfile()
    {
        m_profile.clear();
        m_profileChannels = 0;
        clearMemory();
    }

    // Squared noise thresholds per bin and channel, bin-major as the profile.
    void thresholdsChanged()
    {
        if (!active() || m_threshold.size() != m_profile.size())
            return;
        const auto factor = static_cast<float>(std::pow(10.0, parameter(1) / 20.0));
        for (std::size_t i = 0; i < m_profile.size(); ++i) {
            const float t = m_profile[i] * factor;
            m_threshold[i] = t * t;
        }
    }

    // One frame per channel from the history, overlap-added into the sums; the completed hop
    // goes out (after the lag at a pass's start). Returns the frames written at out.
    std::size_t hop(float* out)
    {
        const auto n = static_cast<std::size_t>(channels());
        for (std::size_t c = 0; c < n; ++c) {
            float* history = m_history.data() + c * kFftLength;
            float* time = m_fft.time();
            for (std::size_t i = 0; i < kFftLength; ++i)
                time[i] = history[i] * m_window[i];
            m_fft.forward();
            float* spectrum = m_fft.spectrum();
            for (std::size_t k = 0; k < kBins; ++k) {
                const float re = spectrum[2 * k];
                const float im = spectrum[2 * k + 1];
                const float power = re * re + im * im;
                const float threshold = m_threshold[k * n + c];
                const float gain = power > threshold ? std::sqrt(1.0f - threshold / power) : 0.0f;
                const float g = std::max(gain, m_floorGain);
                spectrum[2 * k] = re * g;
                spectrum[2 * k + 1] = im * g;
            }
            m_fft.inverse();
            float* sum = m_sum.data() + c * kFftLength;
            for (std::size_t i = 0; i < kFftLength; ++i)
                sum[i] += time[i];
            std::memmove(history, history + kHop, (kFftLength - kHop) * sizeof(float));
        }
        m_filled = 0;
        const std::size_t skipped = std::min(m_skip, kHop);
        m_skip -= skipped;
        const std::size_t ready = std::min(kHop - skipped, m_remaining);
        for (std::size_t c = 0; c < n; ++c) {
            float* sum = m_sum.data() + c * kFftLength;
            for (std::size_t i = 0; i < ready; ++i)
                out[i * n + c] = sum[skipped + i] * m_norm[skipped + i];
            std::memmove(sum, sum + kHop, (kFftLength - kHop) * sizeof(float));
            std::fill_n(sum + (kFftLength - kHop), kHop, 0.0f);
        }
        m_remaining -= ready;
        return ready;
    }

    dsp::RealFft m_fft;
    std::vector<float> m_window;    // the analysis' Hann window
    std::vector<float> m_norm;      // 1 / overlap sum of the windows, per place in a hop
    std::vector<float> m_profile;   // bin-major magnitudes; empty: none
    int m_profileChannels = 0;
    std::vector<float> m_threshold; // squared thresholds, bin-major
    std::vector<float> m_history;   // per channel, the last 2048 input samples
    std::vector<float> m_sum;       // per channel, the overlap-add sums
    float m_floorGain = 1.0f;
    std::size_t m_filled = 0;       // new samples in the hop being read
    std::size_t m_skip = kFftLength - kHop; // output still to drop: the lag
    std::size_t m_remaining = 0;    // output frames this pass still gives out
    bool m_fresh = true;
};

} // namespace

const EffectDescription kNoiseReducerDescription{{{0xAC92B519u, 0x53B641D6u, 0x89C2BA98u, 0x44554B2Cu}},
    "Noise reducer", "ENHANCEMENT\\", kNoiseParameters, kNoisePresets};

std::unique_ptr<Effect> makeNoiseReducer() { return std::make_unique<NoiseReducer>(); }

} // namespace quen::effects
