#pragma once
// A piece of a document: a range of one source recording passed through a chain of effect
// instances; and a label of the document.
//
// A piece refers to its source and to its chain's instances without owning them: the edit
// state that holds the piece holds them (and so does every edit state a piece is copied
// into, see CEditState::TakeOver).
//
// Positions: the piece's output range is [ratio × start, ratio × (end − tailTrim)), each
// bound truncated, where ratio is the product of the chain's length ratios. The tail trim
// is the end of the source range that is not the piece's own output: it is blended into
// the start of the following piece (the cross-fade).

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/audio/EffectInstance.h"
#include "editor/audio/MediaStream.h"
#include "editor/audio/WaveFormat.h"

namespace quen::audio {

class CPiece {
public:
    CPiece() = default;
    CPiece(CMediaStream* source, FrameRange range) : range(range), source(source) {}

    // The chain's length ratio (method 128 of each instance, in order); 1.0 for none.
    double Ratio() const
    {
        double ratio = 1.0;
        for (CEffectInstance* effect : chain)
            ratio *= effect->LengthRatio();
        return ratio;
    }

    // [start, end − tailTrim).
    FrameRange EffectiveRange() const { return {range.start, range.end - tailTrim}; }

    // Output range and length for a ratio the caller has already asked the chain for.
    FrameRange OutputRange(double ratio) const
    {
        if (range.Length() < tailTrim) {
            const auto at = Scale(range.start, ratio);
            return {at, at};
        }
        return {Scale(range.start, ratio), Scale(range.end - tailTrim, ratio)};
    }
    FrameRange OutputRange() const { return OutputRange(Ratio()); }
    std::int64_t OutputLength(double ratio) const
    {
        const FrameRange out = OutputRange(ratio);
        return static_cast<std::int64_t>(out.end) - out.start;
    }
    std::int64_t OutputLength() const { return OutputLength(Ratio()); }

    // Moves one bound of the output range: the source start becomes x ÷ ratio, the source
    // end y ÷ ratio + tailTrim (truncated). The other bound stays where it is.
    void SetOutputStart(std::int64_t x, double ratio) { range.start = Unscale(x, ratio); }
    void SetOutputEnd(std::int64_t y, double ratio) { range.end = Unscale(y, ratio) + tailTrim; }

    // The left part up to output position x: it no longer holds the piece's end, so it has
    // no tail trim; flagA (which marks the piece's start) stays.
    CPiece LeftPart(std::int64_t x, double ratio) const
    {
        CPiece left = *this;
        left.tailTrim = 0;
        left.SetOutputEnd(x, ratio);
        return left;
    }
    // The right part from output position x: it keeps the end and the tail trim; its start
    // is no cut, so flagA is cleared.
    CPiece RightPart(std::int64_t x, double ratio) const
    {
        CPiece right = *this;
        right.flagA = false;
        right.SetOutputStart(x, ratio);
        return right;
    }

    // A truncated frame position of value × ratio.
    static FramePos Scale(std::int64_t value, double ratio)
    {
        if (ratio == 1.0)
            return static_cast<FramePos>(value);
        return static_cast<FramePos>(std::trunc(static_cast<double>(value) * ratio));
    }
    // A truncated frame position of value ÷ ratio.
    static FramePos Unscale(std::int64_t value, double ratio)
    {
        if (ratio == 1.0)
            return static_cast<FramePos>(value);
        return static_cast<FramePos>(std::trunc(static_cast<double>(value) / ratio));
    }

    bool flagA = false;  // set on the piece that follows a cut
    bool flagB = false;  // set on pasted pieces
    FramePos tailTrim = 0;
    FrameRange range;
    std::vector<CEffectInstance*> chain;
    CMediaStream* source = nullptr;
};

using CPieceList = std::vector<CPiece>;

// A label of the document. Only its position is recorded in the store.
struct CLabel {
    FramePos position = 0;
    std::int32_t second = 0;
    std::string text1;
    std::string text2;
};

using CLabelList = std::vector<CLabel>;

} // namespace quen::audio
