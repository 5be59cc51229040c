// The frame's bars: the toolbar, the four dialog bars and the status bar, their docking and
// saved layout, the View menu's show/hide commands, the status panes and the vertical zoom.

#include <algorithm>

#include "editor/audio/WaveFormat.h"
#include "editor/devices/DeviceDialog.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/ui/MainFrame.h"
#include "editor/ui/history/HistoryList.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/menus/Menu.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/bars/DockSite.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::ui {

using namespace winsys;
using namespace winsys::bars;
namespace res = resources;

namespace {

// The vertical zoom bar's factors; the last entry fits the loudest peak of the view.
constexpr const char* kZoomItems[] = {"1x", "2x", "4x", "8x", "16x"};
constexpr int kFitItem = 5;

} // namespace

bool CMainFrame::CreateBars()
{
    using winsys::bars::DockSide;
    const std::uint32_t common = CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_BORDER_BOTTOM;
    bool made = true;
    if (m_toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE, CBRS_TOP | common | CBRS_SIZE_DYNAMIC,
            res::IDW_TOOLBAR)
        && m_toolBar.LoadToolBar(res::IDR_TOOLBAR_MAIN)) {
        m_toolBar.LoadHighColorImages(res::IDB_MAIN_TOOLBAR_NORMAL, res::IDB_MAIN_TOOLBAR_HOT,
            res::IDB_MAIN_TOOLBAR_DISABLED);
        m_toolBar.SetWindowText(LoadString(res::IDS_BAR_STANDARD));
    } else {
        made = false;
    }
    struct DialogBarSpec {
        CDialogBar& bar;
        std::uint32_t templateId;
        std::uint32_t id;
        std::uint32_t title;
        std::uint32_t style;
    };
    const DialogBarSpec specs[] = {
        {m_zoomBar, res::IDD_ZOOM_BAR, res::IDW_ZOOM_BAR, res::IDS_BAR_VERTICAL_ZOOM, CBRS_TOP | common},
        {m_levelBar, res::IDD_LEVEL_BAR, res::IDW_LEVEL_BAR, res::IDS_BAR_TRANSPORT, CBRS_TOP | common | CBRS_SIZE_DYNAMIC},
        {m_spectrumBar, res::IDD_SPECTRUM_BAR, res::IDW_SPECTRUM_BAR, res::IDS_BAR_SPECTRUM_ANALYZER,
            CBRS_TOP | common | CBRS_SIZE_DYNAMIC},
        {m_historyBar, res::IDD_HISTORY_BAR, res::IDW_HISTORY_BAR, res::IDS_BAR_EDIT_HISTORY,
            CBRS_TOP | common | CBRS_SIZE_DYNAMIC},
    };
    for (const DialogBarSpec& spec : specs) {
        if (spec.bar.Create(this, spec.templateId, spec.style, spec.id))
            spec.bar.SetWindowText(LoadString(spec.title));
        else
            made = false;
    }
    const std::uint32_t indicators[] = {0, res::ID_INDICATOR_SELECTION, res::ID_INDICATOR_VIEW};
    if (!m_statusBar.Create(this) || !m_statusBar.SetIndicators(indicators, 3))
        made = false;

    // Docking: the toolbar and the zoom bar anywhere, the others at the top or the bottom.
    m_bars.EnableDocking(CBRS_ALIGN_ANY);
    if (m_toolBar.IsWindow()) {
        m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
        m_bars.DockControlBar(&m_toolBar, DockSide::Top);
    }
    if (m_zoomBar.IsWindow()) {
        m_zoomBar.EnableDocking(CBRS_ALIGN_ANY);
        if (m_toolBar.IsWindow())
            m_bars.DockControlBarAfter(&m_zoomBar, &m_toolBar);
        else
            m_bars.DockControlBar(&m_zoomBar, DockSide::Top);
    }
    CControlBar* left = nullptr;
    for (CDialogBar* bar : {static_cast<CDialogBar*>(&m_levelBar), &m_spectrumBar, &m_historyBar}) {
        if (!bar->IsWindow())
            continue;
        bar->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
        if (left)
            m_bars.DockControlBarAfter(bar, left);
        else
            m_bars.DockControlBar(bar, DockSide::Bottom);
        left = bar;
    }
    m_bars.LoadBarState();
    BindSpectrum();
    if (!BindLevelBar()) {
        // Without its gauges the window cannot show levels or set the volume: the editor
        // says that a control it needs is missing and this window's thread ends.
        messageBox(m_hWnd, LoadString(res::IDS_ERROR_CONTROL_NOT_REGISTERED), LoadString(res::IDS_APP_TITLE), MB_OK | MB_ICONERROR);
        postQuitMessage(-1);
        return false;
    }

    if (const WindowHandle combo = m_zoomBar.IsWindow() ? m_zoomBar.GetDlgItem(res::IDC_ZOOM_FACTOR) : WindowHandle{}) {
        sendMessage(combo, CB_RESETCONTENT, 0, 0);
        for (const char* item : kZoomItems)
            sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LParam>(item));
        const std::string fit = LoadString(res::IDS_ZOOM_FIT);
        sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LParam>(fit.empty() ? "Fit" : fit.c_str()));
        sendMessage(combo, CB_SETCURSEL, 0, 0);
    }
    return made;
}

bool CMainFrame::BindLevelBar()
{
    if (!m_levelBar.IsWindow())
        return true;
    if (!m_levelBar.BindControls())
        return false;
    m_view.SetMeterSink([this](int left, int right, bool reset) {
        if (reset)
            m_levelBar.ResetMeters();
        else
            m_levelBar.ShowLevels(left, right);
    });
    return true;
}

CControlBar* CMainFrame::BarOfCommand(std::uint32_t id)
{
    switch (id) {
    case res::ID_VIEW_TOOLBAR:
        return &m_toolBar;
    case res::ID_VIEW_STATUS_BAR:
        return &m_statusBar;
    case res::ID_VIEW_LEVEL_METER:
        return &m_levelBar;
    case res::ID_VIEW_ZOOM_BAR:
        return &m_zoomBar;
    case res::ID_VIEW_SPECTRUM_ANALYZER:
        return &m_spectrumBar;
    case res::ID_VIEW_EDIT_HISTORY:
        return &m_historyBar;
    default:
        return nullptr;
    }
}

void CMainFrame::OnShowBar(std::uint32_t id)
{
    CControlBar* bar = BarOfCommand(id);
    if (bar && bar->IsWindow())
        m_bars.ShowControlBar(bar, !m_bars.IsBarVisible(bar));
}

void CMainFrame::OnUpdateShowBar(framework::CCmdUI* ui)
{
    CControlBar* bar = BarOfCommand(ui->m_nID);
    ui->Enable(bar && bar->IsWindow());
    ui->SetCheck(bar && bar->IsWindow() && m_bars.IsBarVisible(bar) ? 1 : 0);
}

void CMainFrame::OnDeviceSettings()
{
    // Another output device may have been chosen: the volume knob shows its volume.
    if (devices::ShowDeviceSettings(m_hWnd) && m_levelBar.IsWindow())
        m_levelBar.ReadDeviceVolume();
}

void CMainFrame::OnUpdateDeviceSettings(framework::CCmdUI* ui)
{
    ui->Enable(true);
}

void CMainFrame::OnLevelMute()
{
    if (m_levelBar.IsWindow())
        m_levelBar.ToggleMute();
}

void CMainFrame::OnUpdateLevelMute(framework::CCmdUI* ui)
{
    ui->Enable(m_levelBar.IsWindow());
    ui->SetCheck(m_levelBar.IsMuted() ? 1 : 0);
}

namespace {

std::string rangeText(const std::string& label, audio::FrameRange range, std::uint32_t rate)
{
    const auto low = std::min(range.start, range.end);
    const auto high = std::max(range.start, range.end);
    return label + " " + audio::FormatDuration(low, rate) + " - " + audio::FormatDuration(high, rate);
}

} // namespace

std::string CMainFrame::SelectionPaneText() const
{
    const auto* document = m_view.Document();
    const std::uint32_t rate = document ? document->Format().samplesPerSec : 0;
    if (rate == 0)
        return {};
    return rangeText(LoadString(res::IDS_STATUS_SELECTED), m_view.Selection(), rate);
}

std::string CMainFrame::ViewPaneText() const
{
    const auto* document = m_view.Document();
    const std::uint32_t rate = document ? document->Format().samplesPerSec : 0;
    if (rate == 0)
        return {};
    return rangeText(LoadString(res::IDS_STATUS_VIEWED), m_view.Geometry().View(), rate);
}

void CMainFrame::OnUpdateSelectionPane(framework::CCmdUI* ui)
{
    ui->Enable(true);
    // Without a document format the pane keeps its text.
    if (const std::string text = SelectionPaneText(); !text.empty())
        ui->SetText(text);
}

void CMainFrame::OnUpdateViewPane(framework::CCmdUI* ui)
{
    ui->Enable(true);
    if (const std::string text = ViewPaneText(); !text.empty())
        ui->SetText(text);
}

void CMainFrame::OnZoomChanged()
{
    const WindowHandle combo = m_zoomBar.GetDlgItem(res::IDC_ZOOM_FACTOR);
    const auto item = static_cast<int>(sendMessage(combo, CB_GETCURSEL, 0, 0));
    if (item < 0)
        return;
    if (item == kFitItem)
        m_view.FitVerticalGain();
    else
        m_view.SetVerticalGain(static_cast<float>(1 << std::min(item, 4)));
}

void CMainFrame::OnUpdateHistoryList(framework::CCmdUI* ui)
{
    ui->Enable(true);
    const history::CEditHistory* history = m_view.History();
    const HistoryShown now = history
        ? HistoryShown{history, history->Revision(), history->UndoList().size(), history->RedoList().size()}
        : HistoryShown{};
    if (now == m_historyShown)
        return;
    m_historyShown = now;
    const auto* document = m_view.Document();
    history::FillHistoryList(HistoryList(),
        history ? history::HistoryRows(*history, document ? document->Format().samplesPerSec : 0)
                : std::vector<history::HistoryRow>{},
        LoadString(res::IDS_HISTORY_COLUMN_COMMAND), LoadString(res::IDS_HISTORY_COLUMN_SECTION));
}

void CMainFrame::OnHistoryDeleteKey()
{
    // Delete removes history steps only while the history list has the keyboard.
    const WindowHandle list = HistoryList();
    if (list && getFocus() == list)
        OnHistoryDeleteSteps();
}

void CMainFrame::OnHistoryDeleteSteps()
{
    m_view.DeleteHistorySteps(history::SelectedRows(HistoryList()));
}

void CMainFrame::OnHistoryGoToLevel()
{
    const std::vector<int> rows = history::SelectedRows(HistoryList());
    if (!rows.empty())
        m_view.GoToHistoryRow(rows.front());
}

void CMainFrame::OnContextMenu(WindowHandle window, Point screen)
{
    const WindowHandle list = HistoryList();
    if (!list || window != list)
        return;
    const MenuResource* resource = resources::findMenu(res::IDR_HISTORY_CONTEXT);
    if (!resource)
        return;
    const std::string language = framework::CKelvoWinApp::ResourceLanguageOf(framework::AfxGetLanguage());
    const MenuHandle menu = loadMenuIndirect(*resource, [&](const std::string& text) { return resources::translate(text, language); });
    if (const MenuHandle popup = getSubMenu(menu, 0))
        trackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, m_hWnd);
    destroyMenu(menu);
}

} // namespace quen::ui
