// Normalize: scales the section so that its peak reaches a level in dB, either with one gain
// for all channels (linked: the loudest channel reaches the level) or per channel.
//
// The peak is measured from the section's input before any processing: when the section
// length is set (method 140) and the view's host object (method 136) offers a selection of
// exactly that length in the same channel count, the effect reads it through the host and
// keeps the peak of every channel. The peaks travel with the state, so a copy made from the
// saved state (playback, a document read back) applies the same gain without a host.
// Until a peak is known the sound passes unchanged. A selection measured through the host
// is not read again for the same host, and its peaks are not replaced by those of a loaded
// state (a preset keeps the peaks of the selection it was saved from).
//
// State: the settings record of the other effects, then a peaks record:
//   0   4  magic "QNPK"
//   4   2  channels n (0: nothing measured), at most kMaxChannels
//   6   4n peaks, IEEE-754 floats, finite and not negative
//   ..  4  CRC-32 of all bytes of the peaks record before it

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "components/effects/src/Effects.h"
#include "components/effects/src/StateRecord.h"

namespace quen::effects {

namespace {

constexpr std::string_view kLinkChoices[] = {"Per channel", "Linked"};
constexpr ParameterSpec kNormalizeParameters[] = {
    {-60.0, 0.0, -1.0, false, "Peak level (dB)", 0.1},
    {0.0, 1.0, 1.0, true, "Channels", 1.0, kLinkChoices},
};

constexpr FactoryPreset kNormalizePresets[] = {
    {"-1 dB", {-1.0, 1.0}},
    {"0 dB", {0.0, 1.0}},
    {"-3 dB", {-3.0, 1.0}},
    {"-1 dB per channel", {-1.0, 0.0}},
};

constexpr std::uint8_t kPeaksMagic[4] = {'Q', 'N', 'P', 'K'};
constexpr std::size_t kSettingsSize = kStateHeaderSize + 8 * std::size(kNormalizeParameters) + 4;
constexpr std::size_t kPeaksHeaderSize = 6;
constexpr std::size_t kMaxPeaksSize = kPeaksHeaderSize + 4 * kMaxChannels + 4;
// Frames read from the host at a time while measuring.
constexpr std::int32_t kMeasureBlock = 65536;

bool isStateStream(const CcComponentRef& ref)
{
    const CcClassKey key = QP_STATE_STREAM_KEY_INIT;
    return ref.call != nullptr && std::memcmp(&ref.key, &key, sizeof key) == 0;
}

std::uint32_t getLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putLe32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <class Record>
std::int32_t callHost(const CcComponentRef& host, std::int32_t method, Record& record)
{
    CcComponentRef ref = host;
    return host.call(&ref, method, &record, static_cast<std::int32_t>(sizeof record));
}

class Normalize final : public Effect {
public:
    Normalize() : Effect(kNormalizeDescription) { Normalize::parametersChanged(); }

protected:
    void formatChanged() override { updateGains(); }
    void parametersChanged() override { updateGains(); }

    void sectionLengthSet() override
    {
        const CcComponentRef& from = host();
        if (!from.call || sectionLength() <= 0)
            return;
        QpHostSelection selection{};
        QpFormat format{};
        if (callHost(from, QP_HOST_SELECTION, selection) != CC_OK || selection.frames != sectionLength()
            || callHost(from, QP_HOST_FORMAT, format) != CC_OK || format.channels != channels())
            return;
        if (m_measured && m_measuredStart == selection.start && m_peaks.size() == static_cast<std::size_t>(channels()))
            return; // this selection is measured already
        m_measured = false;
        const auto n = static_cast<std::size_t>(channels());
        std::vector<float> block(static_cast<std::size_t>(kMeasureBlock) * n);
        std::array<float, kMaxChannels> peaks{};
        for (std::int32_t at = 0; at < selection.frames;) {
            QpHostRead read{block.data(), at, std::min(kMeasureBlock, selection.frames - at), 0, 0};
            if (callHost(from, QP_HOST_READ, read) != CC_OK || read.done <= 0 || read.done > read.frames)
                return; // a selection that cannot be read whole tells no peak
            accumulatePeaks(block.data(), static_cast<std::size_t>(read.done) * n, n, peaks);
            at += read.done;
        }
        m_peaks.assign(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(n));
        m_measured = true;
        m_measuredStart = selection.start;
        updateGains();
    }

    void hostAttached() override { m_measured = false; }

    void process(const float* in, float* out, std::int32_t frames, std::int32_t) override
    {
        const auto n = static_cast<std::size_t>(channels());
        const std::size_t count = static_cast<std::size_t>(frames) * n;
        if (kLanes % n == 0) {
            // The gains repeat every kLanes samples: one pattern the compiler vectorises.
            const std::array<float, kLanes> lanes = m_lanes; // no aliasing with out
            std::size_t i = 0;
            for (; i + kLanes <= count; i += kLanes)
                for (std::size_t k = 0; k < kLanes; ++k)
                    out[i + k] = in[i + k] * lanes[k];
            for (; i < count; ++i)
                out[i] = in[i] * lanes[i % kLanes];
            return;
        }
        for (std::size_t i = 0; i < count; i += n)
            for (std::size_t c = 0; c < n; ++c)
                out[i + c] = in[i + c] * m_gains[c];
    }

    std::int32_t loadState(const CcComponentRef& stream) override
    {
        if (!isStateStream(stream))
            return QP_BAD_DATA;
        std::array<std::uint8_t, kSettingsSize + kMaxPeaksSize + 1> buffer{};
        std::size_t total = 0;
        while (total < buffer.size()) {
            const auto asked = static_cast<std::int32_t>(buffer.size() - total);
            QpStreamData request{buffer.data() + total, asked, 0};
            CcComponentRef ref = stream;
            if (stream.call(&ref, QP_STREAM_READ, &request, sizeof request) != CC_OK) {
                reset();
                return QP_STREAM_ERROR;
            }
            if (request.done <= 0)
                break;
            total += static_cast<std::size_t>(std::min(request.done, asked));
        }
        const std::span<const std::uint8_t> bytes(buffer.data(), total);
        if (total < kSettingsSize) {
            reset();
            return QP_BAD_DATA;
        }
        const auto values = decodeState(bytes.first(kSettingsSize), description().key.words[0],
            std::size(kNormalizeParameters));
        std::vector<float> peaks;
        if (!values || !decodePeaks(bytes.subspan(kSettingsSize), peaks)) {
            reset();
            return QP_BAD_DATA;
        }
        for (std::size_t i = 0; i < std::size(kNormalizeParameters); ++i)
            if (!setParameterValue(static_cast<int>(i), (*values)[i])) {
                reset();
                return QP_BAD_DATA;
            }
        if (!m_measured)
            m_peaks = std::move(peaks);
        updateGains();
        return CC_OK;
    }

    std::int32_t saveState(const CcComponentRef& stream) const override
    {
        if (!isStateStream(stream))
            return QP_BAD_DATA;
        const double values[] = {parameter(0), parameter(1)};
        const StateBytes settings = encodeState(description().key.words[0], values);
        std::vector<std::uint8_t> bytes(settings.bytes.begin(), settings.bytes.begin() + settings.size);
        const std::size_t at = bytes.size();
        bytes.resize(at + kPeaksHeaderSize + 4 * m_peaks.size() + 4);
        std::uint8_t* p = bytes.data() + at;
        std::memcpy(p, kPeaksMagic, 4);
        p[4] = static_cast<std::uint8_t>(m_peaks.size());
        p[5] = static_cast<std::uint8_t>(m_peaks.size() >> 8);
        for (std::size_t c = 0; c < m_peaks.size(); ++c)
            putLe32(p + kPeaksHeaderSize + 4 * c, std::bit_cast<std::uint32_t>(m_peaks[c]));
        const std::size_t body = kPeaksHeaderSize + 4 * m_peaks.size();
        putLe32(p + body, crc32({p, body}));
        QpStreamData request{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
        CcComponentRef ref = stream;
        if (stream.call(&ref, QP_STREAM_WRITE, &request, sizeof request) != CC_OK || request.done != request.size)
            return QP_STREAM_ERROR;
        return CC_OK;
    }

private:
    static constexpr std::size_t kLanes = 8;

    // The largest magnitude per channel of count interleaved samples, into peaks. Magnitudes
    // compare as their bit patterns (sign cleared), which vectorises where float max does not.
    static void accumulatePeaks(const float* samples, std::size_t count, std::size_t n,
        std::array<float, kMaxChannels>& peaks)
    {
        if (kLanes % n == 0) {
            std::array<std::uint32_t, kLanes> lanes{};
            std::size_t i = 0;
            for (; i + kLanes <= count; i += kLanes)
                for (std::size_t k = 0; k < kLanes; ++k)
                    lanes[k] = std::max(lanes[k], std::bit_cast<std::uint32_t>(samples[i + k]) & 0x7FFFFFFFu);
            for (; i < count; ++i)
                lanes[i % kLanes] = std::max(lanes[i % kLanes], std::bit_cast<std::uint32_t>(samples[i]) & 0x7FFFFFFFu);
            for (std::size_t k = 0; k < kLanes; ++k) {
                // A NaN is not a level: it leaves the peak as it is.
                const float value = std::bit_cast<float>(lanes[k]);
                if (std::isfinite(value))
                    peaks[k % n] = std::max(peaks[k % n], value);
            }
            return;
        }
        for (std::size_t i = 0; i < count; i += n)
            for (std::size_t c = 0; c < n; ++c)
                if (std::isfinite(samples[i + c]))
                    peaks[c] = std::max(peaks[c], std::fabs(samples[i + c]));
    }

    // A settings record alone (a preset saved before anything was measured) has no peaks.
    static bool decodePeaks(std::span<const std::uint8_t> bytes, std::vector<float>& peaks)
    {
        peaks.clear();
        if (bytes.empty())
            return true;
        if (bytes.size() < kPeaksHeaderSize + 4 || std::memcmp(bytes.data(), kPeaksMagic, 4) != 0)
            return false;
        const std::size_t n = static_cast<std::size_t>(bytes[4] | bytes[5] << 8);
        if (n > static_cast<std::size_t>(kMaxChannels) || bytes.size() != kPeaksHeaderSize + 4 * n + 4)
            return false;
        const std::size_t body = kPeaksHeaderSize + 4 * n;
        if (getLe32(bytes.data() + body) != crc32(bytes.first(body)))
            return false;
        for (std::size_t c = 0; c < n; ++c) {
            const float peak = std::bit_cast<float>(getLe32(bytes.data() + kPeaksHeaderSize + 4 * c));
            if (!std::isfinite(peak) || peak < 0.0f)
                return false;
            peaks.push_back(peak);
        }
        return true;
    }

    void reset()
    {
        if (!m_measured)
            m_peaks.clear();
        setDefaults();
    }

    void updateGains()
    {
        m_gains.fill(1.0f);
        m_lanes.fill(1.0f);
        const auto n = static_cast<std::size_t>(channels());
        if (m_peaks.size() != n)
            return; // nothing measured for this channel count: unchanged
        const double target = std::pow(10.0, parameter(0) / 20.0);
        const bool linked = parameter(1) != 0.0;
        const float loudest = *std::max_element(m_peaks.begin(), m_peaks.end());
        for (std::size_t c = 0; c < n; ++c) {
            const float peak = linked ? loudest : m_peaks[c];
            // Silence stays silence rather than being raised without bound.
            m_gains[c] = peak > 0.0f ? static_cast<float>(target / peak) : 1.0f;
        }
        for (std::size_t k = 0; k < kLanes; ++k)
            m_lanes[k] = m_gains[k % n];
    }

    std::vector<float> m_peaks;
    std::array<float, kMaxChannels> m_gains{};
    std::array<float, kLanes> m_lanes{}; // m_gains repeated over kLanes samples
    // The peaks were measured through the attached host from the selection at this start.
    bool m_measured = false;
    std::int32_t m_measuredStart = 0;
};

} // namespace

const EffectDescription kNormalizeDescription{
    effectKey(0x51E7A00Bu), "Normalize", "VOLUME\\", kNormalizeParameters, kNormalizePresets};

std::unique_ptr<Effect> makeNormalize() { return std::make_unique<Normalize>(); }

} // namespace quen::effects
