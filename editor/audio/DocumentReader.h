#pragma once
// Reading a range of a document as interleaved float blocks, the same samples CRenderer
// gives, for the passes that only look at the audio (statistics, a plug-in measuring its
// selection). Pieces without effects over PCM sources of the document's channel count, which
// no cross-fade runs into, are read from the stored samples and converted straight into the
// caller's block; everything else goes through a renderer, in runs as long as they go.
//
// Like a renderer, a reader drives the edit state's effect instances: give it a copy with
// instances of its own when another thread may render the document.

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/audio/Renderer.h"

namespace quen::audio {

class CPCMAudio;

class CDocumentReader {
public:
    explicit CDocumentReader(const CEditState& state) : m_state(state) {}
    CDocumentReader(const CDocumentReader&) = delete;
    CDocumentReader& operator=(const CDocumentReader&) = delete;

    // Starts a pass over range in blocks of at most maxBlockFrames frames; false when the
    // document has no channel count or the arguments are empty. Raises what CRenderer::Begin
    // raises when a rendered run cannot start.
    bool Begin(FrameRange range, std::int32_t maxBlockFrames);
    // The next frames (at most the block size, at most what is left) into out, frames ×
    // channels floats; frames past the document's end are zeros. 0 once the range is done.
    std::int32_t Next(float* out, std::int32_t frames);

    std::uint16_t Channels() const { return m_channels; }
    // Whether a source could not be read or an effect refused a block since Begin (that block
    // came out as silence).
    bool Failed() const;
    // Whether the whole range is read from stored samples, with no effect in it: a pass of
    // such a range may be split and read in parts on several threads.
    bool Plain() const { return m_plain; }

private:
    struct Segment {
        std::int64_t start = 0;
        std::int64_t end = 0;
        CPCMAudio* source = nullptr; // null: rendered
        std::int64_t sourceStart = 0;
    };

    const CEditState& m_state;
    std::vector<Segment> m_segments;
    std::size_t m_segment = 0;
    std::int64_t m_position = 0;
    std::int64_t m_end = 0;
    std::int32_t m_blockFrames = 0;
    std::uint16_t m_channels = 0;
    bool m_plain = false;
    bool m_readFailed = false;
    bool m_rendering = false; // m_renderer stands in the current segment
    std::unique_ptr<CRenderer> m_renderer;
    std::vector<unsigned char> m_pcm;
};

// count stored samples of format (PCM of 8, 16, 24 or 32 bits, or 32-bit floats) as floats,
// the values CPCMAudio::ReadSamples gives. False for any other format (nothing written).
bool StoredSamplesToFloat(const void* stored, float* out, std::size_t count, const WaveFormat& format);

} // namespace quen::audio
