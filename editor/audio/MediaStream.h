#pragma once
// CMediaStream: how the document, the view and playback see a source recording: its float
// view, its length, blocks of float samples and blocks of (minimum, maximum) peaks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/audio/WaveFormat.h"

namespace quen::audio {

// Interleaved 32-bit float samples of a run of frames (full scale ±1.0).
struct SampleBlock {
    std::int32_t frames = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples; // frames × channels

    std::size_t ByteSize() const { return samples.size() * sizeof(float); }
    float At(std::int32_t frame, int channel) const
    {
        return samples[static_cast<std::size_t>(frame) * channels + static_cast<std::size_t>(channel)];
    }
};

// (minimum, maximum) pairs per entry and channel. An entry summarises framesPerEntry
// frames: 256 from the peak file, 1 when made from samples.
struct PeakBlock {
    std::int32_t count = 0;
    std::uint16_t channels = 0;
    std::int32_t framesPerEntry = 0;
    std::vector<float> values; // count × channels × 2: min, max

    float Min(std::int32_t entry, int channel) const { return values[Index(entry, channel)]; }
    float Max(std::int32_t entry, int channel) const { return values[Index(entry, channel) + 1]; }

private:
    std::size_t Index(std::int32_t entry, int channel) const
    {
        return (static_cast<std::size_t>(entry) * channels + static_cast<std::size_t>(channel)) * 2;
    }
};

class CMediaStream {
public:
    CMediaStream() = default;
    virtual ~CMediaStream() = default;
    CMediaStream(const CMediaStream&) = delete;
    CMediaStream& operator=(const CMediaStream&) = delete;

    static constexpr const char* kClassName = "CMediaStream";
    virtual const char* GetRuntimeClassName() const { return kClassName; }

    // Bytes per frame of the float view (channels × 4).
    virtual std::int32_t GetFrameBytes() const = 0;
    // Bytes of the whole float view (frame bytes × length).
    virtual std::int64_t GetFloatSize() const = 0;
    // Length in frames.
    virtual FramePos GetLength() const = 0;
    // A new block of float samples for the range; frames outside the source are zeros.
    virtual SampleBlock GetSamples(FrameRange range) = 0;
    // As GetSamples, into the caller's buffer of range length × channels floats, without
    // allocating (the steady audio paths use this). False when the source could not be
    // read; the unread part is then zeros.
    virtual bool ReadSamples(FrameRange range, float* out) = 0;
    // A new block of peaks for the range: from the peak file (256 frames per entry) or from
    // the samples (one entry per frame).
    virtual PeakBlock GetPeaks(FrameRange range, bool fromPeakFile) = 0;
    // The float view's format record (tag 3, 32 bits).
    virtual WaveFormat GetFormat() const = 0;
    // The PCM format record of the stored data.
    virtual WaveFormat GetSourceFormat() const = 0;

    // The source's position in the document's source list, assigned when the edit state
    // writes its sources, so that pieces can name sources by number.
    std::int32_t recordIndex = -1;
};

} // namespace quen::audio
