#pragma once
// The editor's sample-rate and channel converter: interleaved 32-bit floats in, interleaved
// 32-bit floats out (mode 3, the only mode there is), over libsoxr.
//
// Quality values: 10 quick (cubic interpolation), 30 medium (16-bit precision, medium
// roll-off), 50 precise (very high precision, and a stop-band that begins at 0.95 of the
// lower rate's Nyquist frequency, so that tones just under it are rejected rather than
// passed through the transition band). Other values take the nearest setting at or above
// them (anything above 30 is precise).
//
// Channels: the same count passes through; N → 1 is the average of the N channels; 1 → N
// copies the one channel into each. Mixing down happens before the rate is changed and
// copying up after it, so the filter always runs on the fewer channels. At equal rates no
// filter runs: the samples are copied (and mixed) exactly.
//
// Convert hands the output to a sink in chunks as the filter gives it out, however much
// that is, so no output capacity has to be guessed; Flush gives out what the filter still
// holds once the input has ended. Everything is allocated by Create.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "editor/audio/WaveFormat.h"

struct soxr;

namespace quen::audio {

class CRateConverter {
public:
    static constexpr int kModeFloat = 3;
    static constexpr int kQualityQuick = 10;
    static constexpr int kQualityMedium = 30;
    static constexpr int kQualityPrecise = 50;
    static constexpr std::size_t kDefaultBlockFrames = 16384;

    // Receives frames × target channels floats; false stops the conversion.
    using Sink = std::function<bool(const float* samples, std::size_t frames)>;

    CRateConverter() = default;
    ~CRateConverter();
    CRateConverter(const CRateConverter&) = delete;
    CRateConverter& operator=(const CRateConverter&) = delete;

    // Sets the converter up from one format to the other (their rates and channel counts;
    // the samples are floats whatever the records say). False when mode is not 3, a rate or
    // a channel count is 0, the channels are neither equal nor one of them 1, or the filter
    // cannot be made.
    bool Create(const WaveFormat& from, const WaveFormat& to, int mode, int quality,
        std::size_t blockFrames = kDefaultBlockFrames);

    // The most input frames one Convert takes.
    std::size_t InputBlockFrames() const { return m_blockFrames; }
    std::uint16_t InputChannels() const { return m_inChannels; }
    std::uint16_t OutputChannels() const { return m_outChannels; }
    // Whether a filter runs (the rates differ).
    bool Resamples() const { return m_soxr != nullptr; }

    // Converts frames (at most InputBlockFrames) input frames; false when the filter
    // failed or the sink refused.
    bool Convert(const float* in, std::size_t frames, const Sink& sink);
    // Gives out what the filter still holds after the last input; false as Convert.
    bool Flush(const Sink& sink);

    // The soxr recipe and stop-band a quality value stands for (for the benchmark's
    // comparison and tests).
    static unsigned long RecipeOf(int quality);

private:
    bool Drain(const float* in, std::size_t frames, const Sink& sink);
    bool Hand(const float* samples, std::size_t frames, const Sink& sink);
    void Release();

    soxr* m_soxr = nullptr;
    std::uint16_t m_inChannels = 0;
    std::uint16_t m_outChannels = 0;
    std::uint16_t m_filterChannels = 0;
    std::size_t m_blockFrames = 0;
    std::size_t m_outFrames = 0;
    std::vector<float> m_mixed;    // input mixed down to one channel
    std::vector<float> m_filtered; // the filter's output
    std::vector<float> m_spread;   // one channel copied into each output channel
};

} // namespace quen::audio
