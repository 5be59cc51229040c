// The wave view's format commands: converting the whole document to another sample rate,
// channel count and bit depth (32829), and typing the selection as times (32807).
//
// A conversion renders the document through its effects into a new source whose data and
// peaks are blocks of the document's store, under the progress dialog; only when that has
// completed does one edit step replace the pieces with one piece over the new source, so
// Stop or a failure leaves the document as it was, and undo returns to the original pieces
// (and their format) at once.

#include <mutex>

#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/FormatConversion.h"
#include "editor/audio/PCMAudio.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/ComponentRef.h"
#include "editor/processing/FormatConversionDialog.h"
#include "editor/processing/ManualMarkersDialog.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/view/EditStateDocument.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/dialogs/ProgressDialog.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;
namespace res = resources;

namespace {

std::mutex g_formatRunnerMutex;
platform::TaskRunner* g_formatRunner = nullptr;

} // namespace

void CWaveView::SetFormatTaskRunner(platform::TaskRunner* runner)
{
    std::lock_guard lock(g_formatRunnerMutex);
    g_formatRunner = runner;
}

bool CWaveView::IsFormatCommand(std::uint32_t id)
{
    return id == res::ID_EDIT_CONVERT_FORMAT || id == res::ID_EDIT_MANUAL_MARKERS;
}

bool CWaveView::FormatCommandEnabled(std::uint32_t id) const
{
    if (id == res::ID_EDIT_CONVERT_FORMAT)
        return EditState() != nullptr && m_document->Length() > 0;
    return m_document && m_document->Format().channels != 0;
}

void CWaveView::OnFormatCommand(std::uint32_t id)
{
    m_lastEditMessage.clear();
    if (id == res::ID_EDIT_MANUAL_MARKERS) {
        SelectManually();
        return;
    }
    if (!FormatCommandEnabled(id))
        return;
    processing::FormatConversionSettings settings = processing::FormatConversionSettings::Load();
    if (!processing::RunFormatConversionDialog(m_hWnd, settings))
        return;
    settings.Save();
    ConvertFormat(settings.Target());
}

bool CWaveView::ConvertFormat(const audio::ConversionTarget& target)
{
    m_lastEditMessage.clear();
    audio::CEditState* state = EditState();
    auto* document = dynamic_cast<view::EditStateDocument*>(m_document.get());
    if (!state || !document || state->Length() <= 0) {
        m_lastEditMessage = "there is no audio to convert";
        return false;
    }
    StopPlayback();
    const audio::WaveFormat from = DocumentFormat();
    // The result goes into the document's store: make it now if the document has none yet.
    if (!document->Store())
        KeepInStore();
    audio::CTempStore* store = document->Store();
    if (!store || !store->IsOpen()) {
        TellUser(res::IDS_FORMAT_CONVERSION_ERROR);
        return false;
    }
    std::optional<audio::CFormatConversionTask> task;
    try {
        task.emplace(audio::CopyWithOwnEffects(*state), from, target, *store);
    } catch (const processing::CClassComException&) {
        TellUser(res::IDS_FORMAT_CONVERSION_ERROR);
        return false;
    }
    platform::TaskRunner* runner = nullptr;
    {
        std::lock_guard lock(g_formatRunnerMutex);
        runner = g_formatRunner;
    }
    ProgressDialogRunner dialogRunner(m_hWnd);
    setCursor(IDC_WAIT);
    const auto outcome = (runner ? *runner : static_cast<platform::TaskRunner&>(dialogRunner))
                             .run(*task, framework::AfxLoadString(res::IDS_FORMAT_CONVERSION_CAPTION));
    setCursor(IDC_ARROW);
    if (outcome == platform::ProgressTask::Outcome::Cancelled) {
        m_lastEditMessage = "the conversion was stopped";
        return false;
    }
    std::shared_ptr<audio::CPCMAudio> converted;
    if (outcome == platform::ProgressTask::Outcome::Completed)
        converted = audio::CPCMAudio::FromStoreBlocks(audio::SourceServices{}, *store, task->TakeData(), task->TakePeaks());
    if (!converted) {
        TellUser(res::IDS_FORMAT_CONVERSION_ERROR);
        return false;
    }

    const std::uint32_t oldRate = from.samplesPerSec;
    const std::uint32_t newRate = task->Target().samplesPerSec;
    OpenStep(framework::AfxLoadString(res::IDS_STEP_FORMAT_CONVERSION));
    state->pieces.clear();
    state->pieces.emplace_back(converted.get(), FrameRange{0, converted->GetLength()});
    state->AddSource(converted);
    FrameRange viewRange = m_geometry.View();
    FrameRange selection = m_selection.Range();
    if (newRate != oldRate) {
        // Dividers, the selection and the view stay at the same times.
        for (audio::CLabel& label : state->labels)
            label.position = audio::RescalePosition(label.position, oldRate, newRate);
        state->NormaliseLabels();
        viewRange = {audio::RescalePosition(viewRange.start, oldRate, newRate),
            audio::RescalePosition(viewRange.end, oldRate, newRate)};
        selection = {audio::RescalePosition(selection.start, oldRate, newRate),
            audio::RescalePosition(selection.end, oldRate, newRate)};
    }
    audio::FollowPiecesFormat(*state);
    DocumentChanged(viewRange, selection);
    return true;
}

bool CWaveView::SelectManually()
{
    if (!m_document)
        return false;
    const audio::WaveFormat format = m_document->Format();
    if (format.channels == 0 || format.samplesPerSec == 0)
        return false;
    const auto typed = processing::RunManualMarkersDialog(m_hWnd, m_selection.Range(), format.samplesPerSec,
        m_geometry.DocumentLength());
    if (!typed)
        return false;
    SetSelection(*typed);
    return true;
}

} // namespace quen::ui
