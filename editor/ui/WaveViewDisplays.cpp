// The wave view's displays: the commands that choose the wave display, the spectrogram or
// the wavelet display (one exchangeable display object draws the data area), and the
// feeding of the frame's spectrum analyser from playback and from clicks.

#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/spectrum/SpectrumBar.h"
#include "editor/ui/view/TimeFreqRenderer.h"
#include "platform/winsys/core/MessageQueue.h"

namespace quen::ui {

bool CWaveView::IsDisplayCommand(std::uint32_t id)
{
    return id == resources::ID_VIEW_WAVEFORM || id == resources::ID_VIEW_SPECTROGRAM
        || id == resources::ID_VIEW_WAVELET;
}

namespace {

view::DisplayType displayOfCommand(std::uint32_t id)
{
    switch (id) {
    case resources::ID_VIEW_SPECTROGRAM:
        return view::DisplayType::Spectrogram;
    case resources::ID_VIEW_WAVELET:
        return view::DisplayType::Wavelet;
    default:
        return view::DisplayType::Wave;
    }
}

} // namespace

bool CWaveView::DisplayCommandChecked(std::uint32_t id) const
{
    return IsDisplayCommand(id) && m_renderer->Type() == displayOfCommand(id);
}

void CWaveView::OnDisplayCommand(std::uint32_t id)
{
    SetDisplay(displayOfCommand(id));
}

void CWaveView::SetDisplay(view::DisplayType type)
{
    // The old display goes and the new one starts afresh, at a gain of 1.
    m_renderer = &m_display;
    m_timeFreqDisplay.reset();
    if (type != view::DisplayType::Wave) {
        auto display = std::make_unique<view::CTimeFreqRenderer>(type);
        display->SetResolution(m_resolution);
        display->SetRepaintRequest([window = m_hWnd] { winsys::postMessage(window, DisplayStripMessage, 0, 0); });
        m_timeFreqDisplay = std::move(display);
        m_renderer = m_timeFreqDisplay.get();
    }
    m_display.gain = 1.0f;
    if (m_displayChangedSink)
        m_displayChangedSink();
    InvalidateAll();
}

void CWaveView::SetDisplayResolution(const view::CTimeFreqRenderer::Resolution& resolution)
{
    m_resolution = resolution;
    if (auto* display = dynamic_cast<view::CTimeFreqRenderer*>(m_timeFreqDisplay.get())) {
        display->SetResolution(resolution);
        display->SetGain(m_display.gain);
    }
    InvalidateAll();
}

void CWaveView::SetSpectrumAnalyzer(spectrum::CSpectrumBar* analyzer, std::function<bool()> visible)
{
    m_spectrum = analyzer;
    m_spectrumVisible = std::move(visible);
}

void CWaveView::FeedSpectrum(const float* block, int frames, int channels)
{
    if (!m_spectrum || !block || !m_document || (m_spectrumVisible && !m_spectrumVisible()))
        return;
    audio::WaveFormat format = m_document->Format();
    // The block is as the player plays it: its channel count is the player's.
    format.channels = static_cast<std::uint16_t>(channels);
    m_spectrum->Analyze(block, frames, format);
}

void CWaveView::FeedSpectrumAt(audio::FramePos position)
{
    if (!m_spectrum || !m_document || m_playing || (m_spectrumVisible && !m_spectrumVisible()))
        return;
    m_spectrum->AnalyzeAt(position, *m_document);
}

void CWaveView::NoteDisplayContent()
{
    const std::uint64_t revision = m_history ? m_history->Revision() : 0;
    if (m_document.get() == m_displayDocument && revision == m_displayRevision)
        return;
    m_displayDocument = m_document.get();
    m_displayRevision = revision;
    m_renderer->ContentChanged();
}

} // namespace quen::ui
