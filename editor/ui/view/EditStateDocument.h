#pragma once
// The document the view reads from a document's edit state: the pieces' outputs one after
// the other.
//
// Columns of 256 frames or more over a piece without effects are read from its source's
// peak blocks (through a SourceDocument per source, which keeps coarser summaries), each
// column joining the extremes of every piece it touches. A piece with effects is rendered
// for its columns while its part of the paint is at most kRenderedFrames frames; beyond
// that its source's peaks stand for it, stretched by the chain's length ratio (an
// approximation: what the effects do to the level is not shown). Narrower columns and
// sample reads go through the renderer. Splice marks are the piece boundaries with the
// cross-fade of the piece before.
//
// The store the edit state was read from, when there is one, lives as long as the
// document: sources read their blocks from it.

#include <map>
#include <memory>

#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/EditState.h"
#include "editor/audio/TempStore.h"
#include "editor/ui/view/ViewDocument.h"

namespace quen::ui::view {

class EditStateDocument final : public ViewDocument {
public:
    // Frames of one piece with effects that a paint renders at most.
    static constexpr std::int64_t kRenderedFrames = std::int64_t{1} << 20;

    explicit EditStateDocument(audio::CEditState state);
    // A document read from a store file: the store (and the setting it refers to) stays
    // with the document, and so do the edit steps read with it.
    EditStateDocument(std::unique_ptr<audio::TempFolderSetting> folder, std::unique_ptr<audio::CTempStore> store,
        audio::CEditState state, audio::CEditStepList undo, audio::CEditStepList redo);
    ~EditStateDocument() override;

    FramePos Length() const override;
    audio::WaveFormat Format() const override;
    void ColumnExtremes(const std::vector<FramePos>& bounds, std::vector<float>& out) override;
    bool ReadSamples(FrameRange range, std::vector<float>& out) override;
    std::vector<SpliceMark> SpliceMarks(FrameRange range) const override;
    std::vector<FramePos> Dividers() const override;
    bool CopyForPlayback(audio::CEditState& out) const override;

    audio::CEditState& State() { return m_state; }
    const audio::CEditState& State() const { return m_state; }
    audio::CTempStore* Store() const { return m_store.get(); }
    // Gives a document without a store its store (and the setting it refers to).
    void AttachStore(std::unique_ptr<audio::TempFolderSetting> folder, std::unique_ptr<audio::CTempStore> store)
    {
        m_folder = std::move(folder);
        m_store = std::move(store);
    }
    const audio::CEditStepList& Undo() const { return m_undo; }
    const audio::CEditStepList& Redo() const { return m_redo; }
    audio::CEditStepList& UndoList() { return m_undo; }
    audio::CEditStepList& RedoList() { return m_redo; }

private:
    struct Placed {
        std::int64_t docStart = 0;
        std::int64_t length = 0;
        double ratio = 1.0;
        std::int64_t outStart = 0;
    };
    std::vector<Placed> Place() const;
    // Columns [first, last) of bounds, clipped to [from, to), from the peaks of piece's
    // source: output frame x of the piece is source frame (outStart + x − docStart) ÷ ratio.
    void FromPeaks(const audio::CPiece& piece, const Placed& at, const std::vector<FramePos>& bounds,
        std::size_t first, std::size_t last, std::vector<float>& out, std::vector<bool>& set);
    // Columns [first, last) clipped to [from, to), from rendered frames.
    void FromRender(const std::vector<FramePos>& bounds, std::size_t first, std::size_t last, std::int64_t from,
        std::int64_t to, std::vector<float>& out, std::vector<bool>& set);
    SourceDocument& PeaksOf(const audio::CMediaStream* source);

    std::unique_ptr<audio::TempFolderSetting> m_folder;
    std::unique_ptr<audio::CTempStore> m_store;
    audio::CEditState m_state;
    audio::CEditStepList m_undo;
    audio::CEditStepList m_redo;
    std::map<const audio::CMediaStream*, std::unique_ptr<SourceDocument>> m_peaks;
};

} // namespace quen::ui::view
