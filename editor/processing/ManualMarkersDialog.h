#pragma once
// The manual selection dialog (6062): the selection's start and end typed as hours,
// minutes, seconds and milliseconds. The arithmetic is apart from the dialog so that it can
// be checked on its own: positions to fields and back in 64 bits, and the typed range
// fitted into the document.

#include <cstdint>
#include <optional>

#include "editor/audio/WaveFormat.h"
#include "platform/winsys/core/Types.h"

namespace quen::processing {

struct TimeFields {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t milliseconds = 0;
    bool operator==(const TimeFields&) const = default;
};

// hours = position ÷ (R × 3600), minutes = position ÷ (R × 60) mod 60, seconds = position
// ÷ R mod 60, milliseconds = position × 1000 ÷ R mod 1000; all truncating, in 64 bits.
// rate must not be 0.
TimeFields FieldsOfPosition(std::int64_t position, std::uint32_t rate);
// R × (seconds + minutes × 60 + hours × 3600) + R × milliseconds ÷ 1000, in 64 bits; values
// are taken as typed, beyond the spin ranges too.
std::int64_t PositionOfFields(const TimeFields& fields, std::uint32_t rate);
// The typed range, its ends swapped when the end comes first, fitted into [0, length]: a
// range at least as long as the document becomes the whole of it; one that ends behind
// the document moves left to end at its end, one that starts before 0 moves right to start
// at 0, each keeping its length.
audio::FrameRange FitTypedRange(std::int64_t start, std::int64_t end, std::int64_t length);

// Shows the dialog over owner with selection; the typed range fitted into a document of
// length frames at rate, or nothing for Cancel. A start or end whose fields are left as
// shown keeps its frame.
std::optional<audio::FrameRange> RunManualMarkersDialog(winsys::WindowHandle owner, audio::FrameRange selection,
    std::uint32_t rate, std::int64_t length);

} // namespace quen::processing
