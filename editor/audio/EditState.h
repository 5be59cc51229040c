#pragma once
// CEditState: a document's content as four lists: its sources, its effect instances, its
// pieces and its labels. Editing changes the lists and never touches audio; rendering
// (Renderer.h) reads the pieces' sources through their chains.
//
// Document positions are output positions: piece i covers the document frames
// [sum, sum + output length of i), sum being the output length of the pieces before it.
// The edit state owns its sources and effect instances through shared references, so a
// source or instance shared by several edit states (documents, the clipboard, history)
// lives until the last one lets it go. Pieces refer to them without owning them.
//
// Record (little-endian, counts unsigned 32 bits), sections in the order 1, 2, 4, 8:
//   1 sources:  count, then each source's own record
//   2 effects:  count, then per instance: 16-byte class key (method 135), settings length
//               and bytes (method 124 into a state stream), bypass byte
//   4 pieces:   count, then per piece: source index, effective start and end, chain ratio
//               × tail trim (truncated), 16-bit flags (bit 0 flagA, bit 1 flagB), chain
//               count and the chain's effect indices
//   8 labels:   count, then each label's position
//
// Faults guarded against:
// - Reading checks every count against what the file still holds and every index and range
//   against the lists and sources really there; a record that fails is not half-applied:
//   the edit state is cleared and nothing it made stays alive.
// - A component error while reading (damaged settings, a format it refuses) fails the read
//   instead of escaping from it; the store then reports the load as failed.
// - Instances read from a record are told their section length (the output length of the
//   pieces that hold them), without which they refuse to process.
// - Record indices are kept in the writer, not in the shared sources and instances, so two
//   documents that share a source can write their records at the same time.
// - A piece that reaches past the end of its source (a file that has become shorter since
//   the record was written) is read all the same: its missing frames are silence, and its
//   tail trim is limited to what the source holds behind it.
// - A piece whose source or instance is not in the lists fails the write instead of
//   writing an index that names something else.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "editor/audio/EffectInstance.h"
#include "editor/audio/MediaStream.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/Piece.h"
#include "editor/audio/StoreRecords.h"
#include "editor/audio/TempStore.h"

namespace quen::processing {
class CServerSet;
}

namespace quen::audio {

namespace msg {
inline constexpr int ApplicationTitle = 128;
inline constexpr int UnknownTransformation = 218;
inline constexpr int CrossFadeTime = 216;
inline constexpr int SpliceShift = 224;
inline constexpr std::string_view UnknownTransformationText =
    "Было использовано преобразование плагина для входного файла, который не существует.";
inline constexpr std::string_view CrossFadeTimeText = "Время перекрестного затухания";
inline constexpr std::string_view SpliceShiftText = "Сдвиг точек стыка";
} // namespace msg

// Record sections.
inline constexpr std::uint32_t kSectionSources = 0x1;
inline constexpr std::uint32_t kSectionEffects = 0x2;
inline constexpr std::uint32_t kSectionPieces = 0x4;
inline constexpr std::uint32_t kSectionLabels = 0x8;

// What reading a record needs from the rest of the editor.
struct EditServices {
    SourceServices sources;
    // The servers that make effect components; null: the process's set.
    const processing::CServerSet* servers = nullptr;
    // Shows message 218 (with the application title, string 128, as caption) when an
    // effect's class cannot be made.
    std::function<void(const AudioMessage&)> showMessage;
};

class CEditState {
public:
    CEditState() = default;
    CEditState(const CEditState&) = delete;
    CEditState& operator=(const CEditState&) = delete;
    CEditState(CEditState&&) = default;
    CEditState& operator=(CEditState&&) = default;

    // Empties the four lists (the document's format stays).
    void Clear();

    // Appends a source or an instance unless the list holds it already.
    void AddSource(const std::shared_ptr<CMediaStream>& source);
    void AddEffect(const std::shared_ptr<CEffectInstance>& effect);
    // Takes over references to every source and instance of other.
    void TakeOver(const CEditState& other);
    // List positions; −1 when not in the list.
    std::int32_t SourceIndex(const CMediaStream* source) const;
    std::int32_t EffectIndex(const CEffectInstance* effect) const;

    // The sum of the pieces' output lengths.
    std::int64_t Length() const;

    // Track dividers (the labels) move with the audio they stand in: a cut takes the ones
    // inside it along (and out of the document), an insertion brings the inserted audio's and
    // moves the ones behind it. The list stays sorted, without doubles, and only positions
    // strictly inside the document divide anything.

    // Inserts a divider at position; false when one is there or it would divide nothing.
    bool InsertLabel(FramePos position);
    // Sorts the labels and drops doubles and those at or outside the document's bounds.
    void NormaliseLabels();

    // Replaces destination's content by copies of the pieces under range; destination
    // takes over references to this state's sources and instances.
    void CopyRange(FrameRange range, CEditState& destination) const;
    // Removes range. markSplice sets flagA on the piece that follows the cut.
    void DeleteRange(FrameRange range, bool markSplice);
    // Inserts copies of other's pieces at position (appended at or beyond the end).
    // markInserted sets flagB and clears flagA on the inserted copies.
    void InsertAt(const CEditState& other, FramePos position, bool markInserted);
    // Tells effect the section length, keeps it, and appends it to the chain of every piece
    // inside range, splitting the pieces that cross the range's bounds. Raises
    // CClassComException when the instance refuses the section length (nothing changed).
    void ApplyEffect(FrameRange range, const std::shared_ptr<CEffectInstance>& effect);

    // Sets the cross-fade of the splice after piece index: its tail trim, keeping its
    // output where it is. The trim is limited to what the source holds; returns the trim set,
    // or −1 when there is no such splice.
    FramePos SetCrossFade(std::size_t index, FramePos frames);
    // Moves the splice after piece index by delta output frames: the piece ends later, the
    // next starts later in its source. False (nothing changed) when either piece would pass
    // its source's bounds or become shorter than nothing.
    bool MoveSplice(std::size_t index, std::int64_t delta);

    // Writes the selected sections (the store passes kEditStateWriteAll). store: the store
    // being written, so that sources whose blocks are in another store are refused. False
    // when a source cannot be described, a piece names something not in the lists, or a
    // component method fails.
    bool WriteRecord(StoreWriter& out, std::uint32_t sections, const CTempStore* store = nullptr) const;
    // Reads the selected sections (the store passes kEditStateReadAll) and appends what they
    // hold. False, with the edit state cleared, when anything cannot be rebuilt.
    bool ReadRecord(StoreReader& in, std::uint32_t sections, const EditServices& services);
    // The pieces section for another piece list over this state's sources and instances
    // (history steps).
    bool WritePieces(StoreWriter& out, const CPieceList& list) const;
    bool ReadPieces(StoreReader& in, CPieceList& list) const;

    CLabelList labels;
    std::vector<std::shared_ptr<CMediaStream>> sources;
    std::vector<std::shared_ptr<CEffectInstance>> effects;
    CPieceList pieces;
    // The document's format: effects read from a record are set to it (method 117). When it
    // is empty, the first source's format is used.
    WaveFormat format;

private:
    struct Located {
        std::size_t index = 0;
        std::int64_t docStart = 0;
    };
    // The first piece whose end lies after position (index == size when none).
    Located FindPiece(std::int64_t position) const;
    bool ReadSections(StoreReader& in, std::uint32_t sections, const EditServices& services);
    void SetSectionLengths();
};

} // namespace quen::audio
