// The wave view's displays: the commands that choose the wave display, the spectrogram or
// the wavelet display (one exchangeable display object draws the data area), and the
// feeding of the frame's spectrum analyser from playback and from clicks.

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/spectrum/SpectrumBar.h"
#include "editor/ui/view/TimeFreqRenderer.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::ui {

bool CWaveView::IsDisplayCommand(std::uint32_t id)
{
    return id == resources::ID_VIEW_WAVEFORM || id == resources::ID_VIEW_SPECTROGRAM
        || id == resources::ID_VIEW_WAVELET || id == resources::ID_DISPLAY_FINE || id == resources::ID_DISPLAY_LOG_SCALE
        || (id >= resources::ID_DISPLAY_FFT_FIRST && id <= resources::ID_DISPLAY_FFT_LAST);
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

int fftSizeOfCommand(std::uint32_t id)
{
    return view::CTimeFreqRenderer::FineMinFFTSize << (id - resources::ID_DISPLAY_FFT_FIRST);
}

constexpr const char* kProfileSection = "View";

} // namespace

view::CTimeFreqRenderer::Resolution CWaveView::LoadDisplayResolution()
{
    const registry::Profile profile;
    view::CTimeFreqRenderer::Resolution resolution;
    resolution.fine = profile.getInt(kProfileSection, "Fine Resolution", 0) != 0;
    resolution.fftSize = profile.getInt(kProfileSection, "FFT Size", resolution.fftSize);
    resolution.logScale = profile.getInt(kProfileSection, "Log Frequency Scale", 0) != 0;
    resolution.floorDb = static_cast<float>(profile.getInt(kProfileSection, "Floor dB", -60));
    resolution.ceilingDb = static_cast<float>(profile.getInt(kProfileSection, "Ceiling dB", 10));
    return resolution;
}

void CWaveView::SaveDisplayResolution(const view::CTimeFreqRenderer::Resolution& resolution)
{
    const registry::Profile profile;
    profile.writeInt(kProfileSection, "Fine Resolution", resolution.fine ? 1 : 0);
    profile.writeInt(kProfileSection, "FFT Size", resolution.fftSize);
    profile.writeInt(kProfileSection, "Log Frequency Scale", resolution.logScale ? 1 : 0);
    profile.writeInt(kProfileSection, "Floor dB", static_cast<int>(resolution.floorDb));
    profile.writeInt(kProfileSection, "Ceiling dB", static_cast<int>(resolution.ceilingDb));
}

bool CWaveView::DisplayCommandChecked(std::uint32_t id) const
{
    if (id == resources::ID_DISPLAY_FINE)
        return m_resolution.fine;
    if (id == resources::ID_DISPLAY_LOG_SCALE)
        return m_resolution.logScale;
    if (id >= resources::ID_DISPLAY_FFT_FIRST && id <= resources::ID_DISPLAY_FFT_LAST)
        return m_resolution.fftSize == fftSizeOfCommand(id);
    return IsDisplayCommand(id) && m_renderer->Type() == displayOfCommand(id);
}

void CWaveView::OnDisplayCommand(std::uint32_t id)
{
    view::CTimeFreqRenderer::Resolution resolution = m_resolution;
    if (id == resources::ID_DISPLAY_FINE)
        resolution.fine = !resolution.fine;
    else if (id == resources::ID_DISPLAY_LOG_SCALE)
        resolution.logScale = !resolution.logScale;
    else if (id >= resources::ID_DISPLAY_FFT_FIRST && id <= resources::ID_DISPLAY_FFT_LAST)
        resolution.fftSize = fftSizeOfCommand(id);
    else {
        SetDisplay(displayOfCommand(id));
        return;
    }
    // The log scale and the transform's size belong to the fine resolution: choosing them
    // chooses it.
    if (id != resources::ID_DISPLAY_FINE)
        resolution.fine = true;
    SetDisplayResolution(resolution);
    SaveDisplayResolution(resolution);
}

bool CWaveView::ShowDisplayMenu(winsys::Point client)
{
    if (m_renderer->Type() == view::DisplayType::Wave || !m_dataArea.contains(client))
        return false;
    const winsys::MenuResource* resource = resources::findMenu(resources::IDR_DISPLAY_CONTEXT);
    if (!resource)
        return false;
    const std::string language = framework::CKelvoWinApp::ResourceLanguageOf(framework::AfxGetLanguage());
    const winsys::MenuHandle menu = winsys::loadMenuIndirect(
        *resource, [&](const std::string& text) { return resources::translate(text, language); });
    if (const winsys::MenuHandle popup = winsys::getSubMenu(menu, 0)) {
        for (std::uint32_t id = resources::ID_DISPLAY_FINE; id <= resources::ID_DISPLAY_FFT_LAST; ++id)
            if (IsDisplayCommand(id))
                winsys::checkMenuItem(
                    popup, id, winsys::MF_BYCOMMAND | (DisplayCommandChecked(id) ? winsys::MF_CHECKED : winsys::MF_UNCHECKED));
        const winsys::Point screen = winsys::clientToScreen(m_hWnd, client);
        winsys::trackPopupMenu(popup, winsys::TPM_LEFTALIGN | winsys::TPM_RIGHTBUTTON, screen.x, screen.y, m_hWnd);
    }
    winsys::destroyMenu(menu);
    return true;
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
