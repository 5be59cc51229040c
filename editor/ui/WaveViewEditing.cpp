// The wave view's editing commands: cut, copy, paste, delete and trim through the internal
// clipboard, undo and redo through the document's edit history, with their update rules
// and menu texts. Every change of the document is one named step of the history.

#include <algorithm>
#include <limits>

#include "editor/audio/Renderer.h"
#include "editor/audio/WaveImage.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/ComponentRef.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/edit/InternalClipboard.h"
#include "editor/ui/view/EditStateDocument.h"
#include "platform/winsys/core/Clipboard.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;

namespace {

std::string withName(std::uint32_t id, const std::string& name)
{
    const std::string pattern = framework::AfxLoadString(id);
    const auto at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.substr(0, at) + name + pattern.substr(at + 2);
}

// The document's own format: that of its first source, or the one it was given.
audio::WaveFormat documentFormat(const audio::CEditState& state)
{
    if (state.format.channels != 0)
        return state.format;
    return state.sources.empty() ? audio::WaveFormat{} : state.sources.front()->GetSourceFormat();
}

} // namespace

bool CWaveView::IsEditCommand(std::uint32_t id)
{
    switch (id) {
    case resources::ID_EDIT_CUT:
    case resources::ID_EDIT_COPY:
    case resources::ID_EDIT_PASTE:
    case resources::ID_EDIT_DELETE:
    case resources::ID_EDIT_TRIM:
    case resources::ID_EDIT_UNDO:
    case resources::ID_EDIT_REDO:
    case resources::ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD:
    case resources::ID_EDIT_INSERT_TRACK_DIVIDER:
        return true;
    default:
        return false;
    }
}

audio::CEditState* CWaveView::EditState() const
{
    auto* document = dynamic_cast<view::EditStateDocument*>(m_document.get());
    return document ? &document->State() : nullptr;
}

CWaveView::CommandState CWaveView::EditCommandState(std::uint32_t id) const
{
    CommandState state;
    const bool editable = EditState() != nullptr && !m_playing;
    const FrameRange selection = m_selection.Range();
    const bool selected = selection.end > selection.start;
    switch (id) {
    case resources::ID_EDIT_CUT:
    case resources::ID_EDIT_DELETE:
    case resources::ID_EDIT_TRIM:
        state.enabled = editable && selected;
        break;
    case resources::ID_EDIT_COPY:
    case resources::ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD:
        // Copying changes nothing: it may run while the document plays.
        state.enabled = EditState() != nullptr && selected;
        break;
    case resources::ID_EDIT_PASTE:
        state.enabled = !m_playing && (edit::CInternalClipboard::Instance().HoldsAudio() || SystemClipboardHoldsWave());
        break;
    case resources::ID_EDIT_UNDO:
        state.enabled = !m_playing && m_history && m_history->CanUndo();
        state.text = withName(resources::IDS_MENU_UNDO, m_history ? m_history->UndoName() : std::string());
        break;
    case resources::ID_EDIT_REDO:
        state.enabled = !m_playing && m_history && m_history->CanRedo();
        state.text = withName(resources::IDS_MENU_REDO, m_history ? m_history->RedoName() : std::string());
        break;
    case resources::ID_EDIT_INSERT_TRACK_DIVIDER: {
        // At the cursor, strictly inside the document, where there is none yet.
        const audio::CEditState* edit = EditState();
        state.enabled = editable && selection.start > 0 && selection.start < m_geometry.DocumentLength()
            && std::none_of(edit->labels.begin(), edit->labels.end(),
                [&](const audio::CLabel& label) { return label.position == selection.start; });
        break;
    }
    default:
        break;
    }
    return state;
}

void CWaveView::OnEditCommand(std::uint32_t id)
{
    m_lastEditMessage.clear();
    switch (id) {
    case resources::ID_EDIT_CUT:
        Cut();
        break;
    case resources::ID_EDIT_COPY:
        Copy();
        break;
    case resources::ID_EDIT_PASTE:
        Paste();
        break;
    case resources::ID_EDIT_DELETE:
        Delete();
        break;
    case resources::ID_EDIT_TRIM:
        Trim();
        break;
    case resources::ID_EDIT_UNDO:
        StepHistory(-1);
        break;
    case resources::ID_EDIT_REDO:
        StepHistory(1);
        break;
    case resources::ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD:
        CopyToSystemClipboard();
        break;
    case resources::ID_EDIT_INSERT_TRACK_DIVIDER:
        InsertTrackDivider();
        break;
    default:
        break;
    }
}

bool CWaveView::InsertTrackDivider()
{
    audio::CEditState* state = EditState();
    const FramePos at = m_selection.Range().start;
    if (!state || !EditCommandState(resources::ID_EDIT_INSERT_TRACK_DIVIDER).enabled)
        return false;
    OpenStep(framework::AfxLoadString(resources::IDS_STEP_PASTE));
    state->InsertLabel(at);
    DocumentChanged(m_geometry.View(), m_selection.Range());
    return true;
}

void CWaveView::TellUser(std::uint32_t stringId)
{
    TellUserText(framework::AfxLoadString(stringId));
}

void CWaveView::TellUser(std::uint32_t stringId, const std::string& argument)
{
    const std::string pattern = framework::AfxLoadString(stringId);
    const auto at = pattern.find("%s");
    TellUserText(at == std::string::npos ? pattern : pattern.substr(0, at) + argument + pattern.substr(at + 2));
}

void CWaveView::TellUserText(const std::string& text)
{
    m_lastEditMessage = text;
    messageBox(m_hWnd, m_lastEditMessage, framework::AfxLoadString(resources::IDS_APP_TITLE), MB_OK);
}

void CWaveView::OpenStep(const std::string& name, std::shared_ptr<audio::CEffectInstance> effect, bool mergeable)
{
    if (m_history)
        m_history->OpenStep(name, std::move(effect), {m_geometry.View(), m_selection.Range()}, mergeable);
}

void CWaveView::DocumentChanged(FrameRange viewRange, FrameRange selection)
{
    const FramePos length = m_document ? static_cast<FramePos>(m_document->Length()) : 0;
    m_geometry.SetDocumentLength(length);
    m_geometry.SetView(viewRange);
    selection = view::Normalised(selection);
    selection.start = std::clamp<FramePos>(selection.start, 0, length);
    selection.end = std::clamp<FramePos>(selection.end, 0, length);
    m_selection.Set(selection);
    ViewChanged();
    NoteDocumentChange();
}

bool CWaveView::StepHistory(int count)
{
    // Undo and redo change the pieces playback reads from its own copy; the cursor would
    // no longer match what is heard.
    StopPlayback();
    if (!m_history)
        return false;
    history::ViewRanges now{m_geometry.View(), m_selection.Range()};
    if (!m_history->Step(count, now))
        return false;
    // A step across a format conversion brings back pieces of the other format.
    if (audio::CEditState* state = EditState())
        audio::FollowPiecesFormat(*state);
    DocumentChanged(now.view, now.selection);
    return true;
}

void CWaveView::Copy()
{
    audio::CEditState* state = EditState();
    const FrameRange selection = m_selection.Range();
    if (!state || selection.end <= selection.start)
        return;
    try {
        edit::CInternalClipboard::Instance().Copy(*state, selection, documentFormat(*state));
    } catch (const processing::CClassComException&) {
        TellUser(resources::IDS_ERROR_MISSING_PLUGIN_CLASS);
    }
}

void CWaveView::CopyToSystemClipboard()
{
    audio::CEditState* state = EditState();
    const FrameRange selection = m_selection.Range();
    if (!state || selection.end <= selection.start)
        return;
    // The selection as a complete wave image in the document's own sample format.
    audio::WaveFormat format = documentFormat(*state);
    if (format.formatTag != 1 && format.formatTag != 3)
        format = audio::WaveFormat::Pcm(format.samplesPerSec, 16, format.channels);
    const std::int64_t size = std::int64_t{selection.end - selection.start} * format.blockAlign
        + audio::CWaveBufferWriter::kHeaderSize;
    audio::CWaveBufferWriter writer;
    if (size > std::numeric_limits<std::int32_t>::max() || writer.Allocate(static_cast<std::int32_t>(size)) != audio::CWaveBufferWriter::kOk
        || writer.Begin(nullptr, static_cast<std::int32_t>(size), format) != audio::CWaveBufferWriter::kOk) {
        TellUser(resources::IDS_OUT_OF_MEMORY);
        return;
    }
    setCursor(IDC_WAIT);
    constexpr std::int32_t kBlock = 16384;
    audio::CRenderer renderer(*state);
    std::vector<float> block(std::size_t(kBlock) * format.channels);
    bool begun = false;
    try {
        begun = renderer.Begin(selection, kBlock);
    } catch (const processing::CClassComException&) {
    }
    if (begun) {
        for (std::int32_t frames; (frames = renderer.Next(block.data(), kBlock)) > 0;)
            writer.WriteBlock(block.data(), frames);
    }
    const unsigned char* image = writer.GetBuffer();
    ClipboardData data(image, image + writer.GetCapacity());
    if (openClipboard(m_hWnd)) {
        emptyClipboard();
        setClipboardData(CF_WAVE, std::move(data));
        closeClipboard();
    }
    setCursor(IDC_ARROW);
}

void CWaveView::Cut()
{
    audio::CEditState* state = EditState();
    const FrameRange selection = m_selection.Range();
    if (!state || selection.end <= selection.start || m_playing)
        return;
    try {
        edit::CInternalClipboard::Instance().Copy(*state, selection, documentFormat(*state));
    } catch (const processing::CClassComException&) {
        TellUser(resources::IDS_ERROR_MISSING_PLUGIN_CLASS);
        return;
    }
    OpenStep(framework::AfxLoadString(resources::IDS_STEP_CUT));
    state->DeleteRange(selection, true);
    DocumentChanged(m_geometry.View(), {selection.start, selection.start});
}

void CWaveView::Delete()
{
    audio::CEditState* state = EditState();
    const FrameRange selection = m_selection.Range();
    if (!state || selection.end <= selection.start || m_playing)
        return;
    OpenStep(framework::AfxLoadString(resources::IDS_STEP_DELETE));
    state->DeleteRange(selection, true);
    DocumentChanged(m_geometry.View(), {selection.start, selection.start});
}

void CWaveView::Trim()
{
    audio::CEditState* state = EditState();
    const FrameRange selection = m_selection.Range();
    if (!state || selection.end <= selection.start || m_playing)
        return;
    OpenStep(framework::AfxLoadString(resources::IDS_STEP_TRIM));
    const FramePos length = static_cast<FramePos>(state->Length());
    if (selection.end < length)
        state->DeleteRange({selection.end, length}, true);
    if (selection.start > 0)
        state->DeleteRange({0, selection.start}, true);
    // What is left is what was selected: all of it, shown whole and still selected.
    const FramePos kept = selection.end - selection.start;
    DocumentChanged({0, kept}, {0, kept});
}

void CWaveView::Paste()
{
    if (m_playing)
        return;
    const std::optional<bool> fromSystem = ChoosePasteSource();
    if (!fromSystem)
        return; // the user cancelled the choice
    audio::WaveFormat format;
    std::optional<audio::CEditState> clip;
    if (*fromSystem) {
        clip = TakeSystemClipboardWave(format);
    } else {
        try {
            clip = edit::CInternalClipboard::Instance().Take(format);
        } catch (const processing::CClassComException&) {
            TellUser(resources::IDS_ERROR_MISSING_PLUGIN_CLASS);
            return;
        }
    }
    if (!clip)
        return;
    // A window without a document takes the clipboard's format.
    if (!m_document) {
        audio::CEditState empty;
        empty.format = format;
        AdoptDocument(std::make_unique<view::EditStateDocument>(std::move(empty)));
    }
    audio::CEditState* state = EditState();
    if (!state)
        return;
    const audio::WaveFormat own = documentFormat(*state);
    if (own.channels != 0 && !(own == format)) {
        TellUser(resources::IDS_CLIPBOARD_FORMAT_MISMATCH);
        return;
    }
    if (state->format.channels == 0)
        state->format = format;
    const FramePos length = static_cast<FramePos>(clip->Length());
    const FramePos at = m_selection.Range().start;
    FrameRange viewRange = m_geometry.View();
    viewRange.end += length;
    OpenStep(framework::AfxLoadString(resources::IDS_STEP_PASTE));
    state->InsertAt(*clip, at, true);
    // The pasted section is selected.
    DocumentChanged(viewRange, {at, at + length});
}

} // namespace quen::ui
