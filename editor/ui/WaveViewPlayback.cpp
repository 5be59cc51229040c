// The wave view's playback commands: play the selection or everything, loop, stop; the
// playback timer that moves the play cursor, follows it, feeds the meters and writes the
// position into the status text; Space, Home and End while playing.

#include <algorithm>
#include <cmath>

#include "editor/audio/WaveFormat.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;

namespace {

// −80…0 dB onto 0…100; silence (−144 dB) gives a negative value, shown as an empty meter.
int meterValue(float peak)
{
    const double db = peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -144.0;
    return static_cast<int>((db + 80.0) * 1.25);
}

} // namespace

bool CWaveView::IsPlaybackCommand(std::uint32_t id)
{
    return id == resources::ID_PLAY_SECTION || id == resources::ID_PLAY_ALL || id == resources::ID_PLAY_STOP
        || id == resources::ID_PLAY_LOOP;
}

bool CWaveView::PlaybackCommandEnabled(std::uint32_t id) const
{
    const bool hasAudio = m_document && m_document->Length() > 1;
    switch (id) {
    case resources::ID_PLAY_SECTION:
    case resources::ID_PLAY_ALL:
        return hasAudio;
    case resources::ID_PLAY_STOP:
        return m_playing;
    case resources::ID_PLAY_LOOP:
        return true;
    default:
        return false;
    }
}

bool CWaveView::PlaybackCommandChecked(std::uint32_t id) const
{
    return id == resources::ID_PLAY_LOOP && m_loop;
}

void CWaveView::OnPlaybackCommand(std::uint32_t id)
{
    // Space and Shift+Space arrive here through the accelerators: while the document plays
    // they stop it (so do the play buttons).
    if ((id == resources::ID_PLAY_SECTION || id == resources::ID_PLAY_ALL) && m_playing && m_playback
        && m_playback->IsRunning()) {
        StopPlayback();
        return;
    }
    switch (id) {
    case resources::ID_PLAY_SECTION: {
        FrameRange range = m_selection.Range();
        if (range.end <= range.start)
            range.end = m_geometry.DocumentLength();
        m_showPlayingStatus = true;
        Play(range);
        break;
    }
    case resources::ID_PLAY_ALL:
        m_showPlayingStatus = true;
        Play({0, m_geometry.DocumentLength()});
        break;
    case resources::ID_PLAY_STOP:
        StopPlayback();
        break;
    case resources::ID_PLAY_LOOP:
        m_loop = !m_loop;
        if (m_playback)
            m_playback->SetLoop(m_loop);
        break;
    default:
        break;
    }
}

void CWaveView::Play(FrameRange range)
{
    StopPlayback();
    if (!m_document || m_document->Length() <= 1 || range.end <= range.start)
        return;
    audio::CEditState copy;
    if (!m_document->CopyForPlayback(copy))
        return;
    if (!m_playback)
        m_playback = std::make_unique<devices::CPlayback>(m_soundDriver);
    if (!m_playback->Start(std::move(copy), range, m_loop, devices::PlaybackSettings::Load()))
        return;
    m_playing = true;
    m_tickCount = 0;
    // The first tick finds out whether the device opened; a failure is told there.
    setTimer(m_hWnd, PlaybackTimerId, PlaybackTimerMs);
}

void CWaveView::StopPlayback()
{
    if (m_playback)
        m_playback->Stop();
}

void CWaveView::EndPlayback()
{
    killTimer(m_hWnd, PlaybackTimerId);
    const bool failed = m_playback && m_playback->OpenFailed();
    m_playing = false;
    m_showPlayingStatus = false;
    m_meterValues[0] = m_meterValues[1] = 0;
    if (m_meterSink)
        m_meterSink(0, 0, true);
    MovePlayCursor(-1);
    SetStatus(framework::AfxLoadString(resources::IDS_STATUS_READY));
    InvalidateAll();
    if (failed)
        messageBox(m_hWnd, framework::AfxLoadString(resources::IDS_ERROR_OPEN_WAVE_OUT),
            framework::AfxLoadString(resources::IDS_APP_TITLE), MB_OK);
}

void CWaveView::MovePlayCursor(int x)
{
    if (x == m_playCursorX)
        return;
    // Only the two columns change: the old cursor's and the new one's.
    for (const int column : {m_playCursorX, x})
        if (column >= m_dataArea.left && column < m_dataArea.right) {
            const Rect rect{column, m_dataArea.top, column + 1, m_dataArea.bottom};
            invalidateRect(m_hWnd, &rect, false);
        }
    m_playCursorX = x;
}

void CWaveView::OnPlaybackTimer()
{
    if (!m_playback || !m_playback->IsRunning()) {
        if (m_playback)
            m_playback->Stop(); // joins the finished thread
        EndPlayback();
        return;
    }
    const FramePos position = m_playback->Position();
    const FrameRange& view = m_geometry.View();
    MovePlayCursor(position >= view.start && position < view.end ? m_geometry.SampleToX(position) : -1);

    if (++m_tickCount % 3 != 0)
        return;
    devices::CWaveOutPlayer& player = m_playback->Player();
    m_meterValues[0] = meterValue(player.GetPeak(0));
    m_meterValues[1] = meterValue(player.GetPeak(1));
    if (m_meterSink)
        m_meterSink(m_meterValues[0], m_meterValues[1], false);
    FeedSpectrum(player.GetCurrentBlock(), devices::CWaveOutPlayer::kHistoryFrames, player.Channels());
    if (!m_showPlayingStatus || !m_document)
        return;
    const audio::WaveFormat format = m_document->Format();
    // Follow the cursor when it leaves a view that is not zoomed in to a few samples.
    if (m_options.tracePlayback && m_renderer->Type() == view::DisplayType::Wave && m_geometry.ViewWidth() > static_cast<FramePos>(format.samplesPerSec / 5)
        && (position < view.start || position >= view.end)) {
        m_geometry.SetView({position, position + m_geometry.ViewWidth()});
        ViewChanged();
        MovePlayCursor(m_geometry.SampleToX(position));
    }
    SetStatus(framework::AfxLoadString(resources::IDS_STATUS_PLAYING) + audio::FormatDuration(position, format.samplesPerSec));
}

bool CWaveView::OnPlaybackKey(int key, bool shift)
{
    switch (key) {
    case VK_SPACE:
        if (m_playing && m_playback && m_playback->IsRunning())
            StopPlayback();
        else
            OnPlaybackCommand(shift ? resources::ID_PLAY_ALL : resources::ID_PLAY_SECTION);
        return true;
    case VK_HOME:
    case VK_END: {
        if (!m_playing || !m_playback)
            return false;
        // While playing, Home and End put the selection's start or end where the cursor is.
        const FramePos at = m_playback->Position();
        FrameRange range = m_selection.Range();
        if (key == VK_HOME)
            range.start = at;
        else
            range.end = at;
        SetSelection(range);
        return true;
    }
    default:
        return false;
    }
}

} // namespace quen::ui
