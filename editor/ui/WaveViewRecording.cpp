// The view's recording command (32775, Ctrl+R): the record console over the input device
// chosen in the device dialog, and the insertion of what it recorded as one step.

#include <algorithm>
#include <chrono>
#include <thread>

#include "editor/audio/PCMAudio.h"
#include "editor/devices/DeviceChoice.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/FormatConversionDialog.h"
#include "editor/resources/ResourceIds.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/record/RecordConsole.h"
#include "editor/ui/view/EditStateDocument.h"
#include "platform/base/Paths.h"
#include "platform/winsys/core/Driver.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;
namespace res = resources;

namespace {

std::string folderOf(settings::DirectoryKind kind)
{
    std::string folder;
    if (!settings::GetDirectory(kind, folder) || folder.empty())
        folder = platform::tempFolder();
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

bool CWaveView::IsRecordCommand(std::uint32_t id)
{
    return id == res::ID_SOUND_RECORD;
}

bool CWaveView::RecordCommandEnabled(std::uint32_t) const
{
    // A new window, or a document that can be edited.
    return !m_document || EditState() != nullptr;
}

void CWaveView::OnRecordCommand(std::uint32_t id)
{
    if (RecordCommandEnabled(id))
        RecordWithConsole();
}

std::optional<audio::WaveFormat> CWaveView::RecordingFormat(bool ask)
{
    if (!IsDocumentEmpty() || (EditState() && EditState()->format.channels != 0)) {
        const audio::WaveFormat own = DocumentFormat();
        // Float documents record 32-bit samples.
        const auto bits = static_cast<std::uint16_t>(own.formatTag == audio::WaveFormat::TagPcm ? own.bitsPerSample : 32);
        return audio::WaveFormat::Pcm(own.samplesPerSec, bits, own.channels);
    }
    // An empty document asks for its sample format first.
    processing::FormatConversionSettings settings = processing::FormatConversionSettings::Load();
    if (ask) {
        if (!processing::RunFormatConversionDialog(m_hWnd, settings))
            return std::nullopt;
        settings.Save();
    }
    const audio::ConversionTarget target = settings.Target();
    return audio::WaveFormat::Pcm(target.rate, target.bits, target.channels);
}

devices::CRecordingSession::Options CWaveView::RecordingOptions(const audio::WaveFormat& format) const
{
    devices::CRecordingSession::Options options;
    options.driver = m_soundDriver;
    sound::Driver& driver = m_soundDriver ? *m_soundDriver : sound::CurrentDriver();
    options.format = {format.samplesPerSec, format.channels, format.bitsPerSample};
    options.inputDevice = devices::ChosenDevice(true, driver);
    options.outputDevice = devices::ChosenDevice(false, driver);
    options.tempFolder = folderOf(settings::DirectoryKind::Temporary);
    options.peakFolder = folderOf(settings::DirectoryKind::PeakFiles);
    return options;
}

bool CWaveView::RecordWithConsole()
{
    StopPlayback();
    const std::optional<audio::WaveFormat> format = RecordingFormat(true);
    if (!format)
        return false;
    record::CRecordConsole console(RecordingOptions(*format));
    if (!console.DoModal(m_hWnd))
        return false;
    return InsertRecording(console.Session(), console.Overwrite());
}

bool CWaveView::RecordFor(double seconds, bool overwrite, std::string& why)
{
    StopPlayback();
    const std::optional<audio::WaveFormat> format = RecordingFormat(false);
    if (!format) {
        why = "no sample format";
        return false;
    }
    const auto wanted = static_cast<std::int64_t>(seconds * format->samplesPerSec + 0.5);
    if (wanted <= 0) {
        why = "nothing to record in that time";
        return false;
    }
    devices::CRecordingSession session(RecordingOptions(*format));
    if (!session.CreateStreams()) {
        why = "the temporary folder cannot take the recording";
        return false;
    }
    session.Record();
    session.Start();
    // The run goes on by itself; this thread only looks at it now and then.
    while (!session.IsFinished() && session.FramesRecorded() < wanted)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    session.Stop();
    if (session.GetFailure() != devices::CRecordingSession::Failure::None) {
        why = session.GetFailure() == devices::CRecordingSession::Failure::Write
            ? framework::AfxLoadString(res::IDS_RECORDING_WRITE_FAILED)
            : framework::AfxLoadString(res::IDS_ERROR_OPEN_RECORDING_DEVICE);
        if (session.FramesRecorded() < wanted)
            return false;
    }
    return InsertRecording(session, overwrite, wanted);
}

bool CWaveView::InsertRecording(devices::CRecordingSession& session, bool overwrite, std::int64_t maxFrames)
{
    session.Stop();
    std::int64_t frames = session.FramesRecorded();
    if (maxFrames >= 0)
        frames = std::min(frames, maxFrames);
    if (frames <= 0) {
        session.Discard();
        return false;
    }
    const audio::WaveFormat format =
        audio::WaveFormat::Pcm(session.Format().sampleRate, session.Format().bitsPerSample, session.Format().channels);
    setCursor(IDC_WAIT);
    SetStatus(framework::AfxLoadString(res::IDS_STATUS_RECORDING));
    audio::SourceServices services;
    services.peakFolder = folderOf(settings::DirectoryKind::PeakFiles);
    services.tempFolder = folderOf(settings::DirectoryKind::Temporary);
    std::shared_ptr<audio::CPCMAudio> source = session.TakeRecording(services);
    setCursor(IDC_ARROW);
    SetStatus(framework::AfxLoadString(res::IDS_STATUS_READY));
    if (!source) {
        TellUser(res::IDS_ERROR_CREATE_TEMP_FILE, session.RawPath());
        return false;
    }
    if (!m_document) {
        audio::CEditState empty;
        empty.format = format;
        AdoptDocument(std::make_unique<view::EditStateDocument>(std::move(empty)));
    }
    audio::CEditState* state = EditState();
    if (!state)
        return false;
    if (state->format.channels == 0)
        state->format = format;
    const auto length = static_cast<FramePos>(frames);
    audio::CEditState inserted;
    inserted.format = format;
    inserted.pieces.emplace_back(source.get(), FrameRange{0, length});
    inserted.AddSource(source);
    const FramePos at = m_selection.Range().start;
    const FramePos documentLength = m_geometry.DocumentLength();
    FrameRange viewRange = m_geometry.View();
    OpenStep(framework::AfxLoadString(res::IDS_STATUS_RECORDING));
    if (overwrite && documentLength > 0 && at < documentLength) {
        // What the recording replaces: as many frames from the insertion point as it holds,
        // up to the document's end.
        const FrameRange replaced{at, std::min<FramePos>(documentLength, at + length)};
        state->DeleteRange(replaced, true);
        viewRange.end -= replaced.end - replaced.start;
    }
    state->InsertAt(inserted, at, true);
    viewRange.end += length;
    DocumentChanged(viewRange, {at, at});
    return true;
}

} // namespace quen::ui
