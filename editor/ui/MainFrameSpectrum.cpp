// The frame's spectrum analyser: bound to the controls of its dialog bar, fed by the view
// while the bar is shown; and the vertical-scale selector going back to its first entry
// whenever the view changes its display.

#include "editor/ui/MainFrame.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"

namespace quen::ui {

void CMainFrame::BindSpectrum()
{
    if (m_spectrumBar.IsWindow())
        m_spectrum.Bind(m_spectrumBar.GetDialog());
    m_view.SetSpectrumAnalyzer(&m_spectrum,
        [this] { return m_spectrumBar.IsWindow() && m_bars.IsBarVisible(&m_spectrumBar); });
    m_view.SetDisplayChangedSink([this] {
        if (const winsys::WindowHandle combo =
                m_zoomBar.IsWindow() ? m_zoomBar.GetDlgItem(resources::IDC_ZOOM_FACTOR) : winsys::WindowHandle{})
            winsys::sendMessage(combo, winsys::CB_SETCURSEL, 0, 0);
    });
}

} // namespace quen::ui
