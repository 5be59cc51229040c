#pragma once
// Converting a whole document to another sample rate, channel count and bit depth, as a
// progress task, into a new source whose data and peaks are blocks of the document's store.
//
// The task renders the document (its pieces through their effects) in blocks, converts each
// block (CRateConverter) and writes it as PCM in the target format into a block reserved in
// the store for the whole result, summarising the peaks as it goes; the peaks go into a
// second block at the end. The result holds exactly TargetLength frames: the source length
// × target rate ÷ source rate, truncated as the selection is rescaled, at least 1; what the
// filter gives beyond that is dropped and what it gives short is silence.
//
// Nothing of the document changes while the task runs: a stopped or failed task leaves at
// most an unused block in the store (dead bytes, passed over when the store is loaded).
// The caller makes the source (TakeSource) once the task has completed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/audio/BaseIO.h"
#include "editor/audio/EditState.h"
#include "editor/audio/TempStore.h"
#include "editor/audio/WaveFormat.h"
#include "platform/base/ProgressTask.h"

namespace quen::audio {

// What the user asked for: rate, channels and bits; quality 10, 30 or 50.
struct ConversionTarget {
    std::uint32_t rate = 44100;
    std::uint16_t channels = 2;
    std::uint16_t bits = 16;
    int quality = 30;
};

// The target format record: PCM (tag 1) with the target's rate, channels and bits, block
// align = bits × channels ÷ 8 and bytes per second = block align × rate. The tag is PCM
// whatever the document's is: a float document's tag with 8 or 16 bits would describe
// samples that are not there.
WaveFormat TargetFormat(const ConversionTarget& target);
// The length of a document of frames frames after conversion from rate from to rate to.
std::int64_t TargetLength(std::int64_t frames, std::uint32_t from, std::uint32_t to);
// A position rescaled by to ÷ from: the 64-bit product divided by from (toward zero).
FramePos RescalePosition(FramePos position, std::uint32_t from, std::uint32_t to);

// Gives the document the format of the source its first piece reads and puts that source
// first in its list (a store read back takes the first source's format). Called after
// every change that may bring back pieces of another format (undo and redo of a
// conversion). Nothing changes without pieces; a source other than a PCM recording changes
// the format only when its rate or channel count differs from the document's.
void FollowPiecesFormat(CEditState& state);

class CFormatConversionTask final : public platform::ProgressTask {
public:
    static constexpr std::int32_t kBlockFrames = 16384;

    // state: the document to convert (the task keeps it; pass a copy made for this thread
    // with CopyWithOwnEffects); from: its format; store: where the result goes.
    CFormatConversionTask(CEditState state, WaveFormat from, const ConversionTarget& target, CTempStore& store);

    // Completed when the whole result is in the store; Failed when the document has no
    // format, the converter cannot be made, the result does not fit a store block, a block
    // cannot be reserved or written, or rendering failed; Cancelled on Stop (checked
    // before every block).
    Outcome run() override;

    // Why run failed, in English, for logs and tests ("format", "converter", "size",
    // "store", "write", "render").
    const std::string& Failure() const { return m_failure; }
    const WaveFormat& Target() const { return m_target; }
    std::int64_t TargetFrames() const { return m_length; }
    // After Completed: the data and the peak blocks (null otherwise, or once taken).
    std::unique_ptr<RaffIO> TakeData() { return std::move(m_data); }
    std::unique_ptr<RaffIO> TakePeaks() { return std::move(m_peaks); }

private:
    class Output;
    Outcome Fail(const char* why);

    CEditState m_state;
    WaveFormat m_from;
    WaveFormat m_target;
    int m_quality;
    CTempStore& m_store;
    std::int64_t m_length = 0;
    std::string m_failure;
    std::unique_ptr<RaffIO> m_data;
    std::unique_ptr<RaffIO> m_peaks;
};

} // namespace quen::audio
