#pragma once
// What the wave view reads from its document: length, format, the extremes of each pixel
// column per channel, the samples of a short range, and the splice points between pieces
// with their cross-fades. A document made of one source recording implements it
// (SourceDocument), and so does a document's edit state (EditStateDocument.h).

#include <memory>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/audio/MediaStream.h"
#include "editor/audio/WaveFormat.h"

namespace quen::ui::view {

using audio::FramePos;
using audio::FrameRange;

// A join between two pieces: where the next piece begins, and how many frames its
// cross-fade with the previous piece lasts (0 = a plain cut).
struct SpliceMark {
    FramePos position = 0;
    FramePos crossFade = 0;
    bool operator==(const SpliceMark&) const = default;
};

class ViewDocument {
public:
    virtual ~ViewDocument() = default;

    virtual FramePos Length() const = 0;
    // The float view's format record (channels and rate are what the view uses).
    virtual audio::WaveFormat Format() const = 0;
    int Channels() const { return Format().channels; }

    // Minimum and maximum per channel of each column [bounds[k], bounds[k + 1]):
    // out[(k × channels + c) × 2] is the minimum, the next value the maximum. The cost
    // follows the number of columns, not the frames they cover.
    virtual void ColumnExtremes(const std::vector<FramePos>& bounds, std::vector<float>& out) = 0;
    // Interleaved float samples of a short range (frames outside the document are zeros).
    virtual bool ReadSamples(FrameRange range, std::vector<float>& out) = 0;
    // The splice points that lie within range, in order.
    virtual std::vector<SpliceMark> SpliceMarks(FrameRange range) const
    {
        (void)range;
        return {};
    }
    // The track dividers, in order (positions strictly inside the document).
    virtual std::vector<FramePos> Dividers() const { return {}; }
    // A copy of the document for a renderer on another thread (playback): the same pieces
    // over the same sources, with effect instances of its own. False when none can be made.
    virtual bool CopyForPlayback(audio::CEditState& out) const
    {
        out.Clear();
        return false;
    }
};

// The document that one source recording makes: its whole length as a single piece.
// Columns of 256 frames or more are read from the source's peak blocks, through a
// summary of coarser blocks built once, so that a paint reads at most a few dozen
// entries per column however long the recording is; narrower columns read samples.
class SourceDocument final : public ViewDocument {
public:
    explicit SourceDocument(std::shared_ptr<audio::CMediaStream> source);
    ~SourceDocument() override;

    FramePos Length() const override;
    audio::WaveFormat Format() const override;
    void ColumnExtremes(const std::vector<FramePos>& bounds, std::vector<float>& out) override;
    bool ReadSamples(FrameRange range, std::vector<float>& out) override;
    bool CopyForPlayback(audio::CEditState& out) const override;

    const std::shared_ptr<audio::CMediaStream>& Source() const { return m_source; }
    // Frames per entry of each summary level in use (level 0 = the peak file's 256).
    static constexpr std::int64_t PeakFrames = 256;
    static constexpr int LevelFactor = 16;

private:
    struct Level {
        std::int64_t framesPerEntry = 0;
        std::vector<float> values; // entries × channels × (min, max)
    };
    void EnsureLevels();
    bool PeaksComplete() const;
    void FromSamples(const std::vector<FramePos>& bounds, std::vector<float>& out);
    void FromPeaks(const std::vector<FramePos>& bounds, std::int64_t framesPerColumn, std::vector<float>& out);

    std::shared_ptr<audio::CMediaStream> m_source;
    int m_channels = 0;
    std::vector<Level> m_levels; // coarser levels, built on first need
    bool m_levelsBuilt = false;
};

} // namespace quen::ui::view
