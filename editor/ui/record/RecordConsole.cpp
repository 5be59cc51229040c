#include "editor/ui/record/RecordConsole.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "editor/audio/WaveFormat.h"
#include "editor/devices/GaugeWrappers.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/framework/Wnd.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/ui/bars/HighColorToolBar.h"
#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/bars/ControlBar.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::ui::record {

using namespace winsys;
namespace res = resources;

namespace {

std::mutex g_openMutex;
std::map<WindowHandle, CRecordConsole*> g_open;

Rect childRect(WindowHandle parent, WindowHandle child)
{
    const Rect r = getWindowRect(child);
    const Point topLeft = screenToClient(parent, r.topLeft());
    return Rect::fromSize(topLeft.x, topLeft.y, r.width(), r.height());
}

std::string withArgument(std::uint32_t id, const std::string& argument)
{
    const std::string pattern = framework::AfxLoadString(id);
    const auto at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.substr(0, at) + argument + pattern.substr(at + 2);
}

// The console's keys: the letters act with or without Shift.
std::uint32_t commandOfKey(WParam key)
{
    switch (key) {
    case 'P':
        return res::ID_CONSOLE_PAUSE;
    case 'R':
        return res::ID_CONSOLE_RECORD;
    case 'E':
        return res::ID_CONSOLE_TO_END;
    case 'B':
        return res::ID_CONSOLE_TO_START;
    default:
        return 0;
    }
}

} // namespace

// The dialog seen through a framework window, so that the toolbar can live in it; its
// messages go on to the dialog's own procedure. Also holds the gauges and the toolbar.
class CRecordConsole::Window : public framework::CWnd {
public:
    ~Window() override
    {
        if (m_hWnd)
            UnsubclassWindow();
    }
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        return DefWindowProc(message, wParam, lParam);
    }

    devices::CLEDMeter left;
    devices::CLEDMeter right;
    devices::CAxisCtrl axis;
    CHighColorToolBar toolBar;
};

CRecordConsole::CRecordConsole(devices::CRecordingSession::Options options)
    : m_session(std::make_unique<devices::CRecordingSession>(std::move(options)))
{
}

CRecordConsole::~CRecordConsole()
{
    m_session->Stop();
}

int CRecordConsole::MeterValue(float peak)
{
    const double db = peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -144.0;
    const int value = 100 - static_cast<int>(std::trunc(-1.25 * db));
    return std::clamp(value, 0, 100);
}

CRecordConsole* CRecordConsole::FromWindow(WindowHandle dialog)
{
    std::lock_guard lock(g_openMutex);
    const auto found = g_open.find(dialog);
    return found == g_open.end() ? nullptr : found->second;
}

bool CRecordConsole::DoModal(WindowHandle owner)
{
    std::optional<audio::AudioMessage> message;
    const bool made = m_session->CreateStreams(&message);
    if (message)
        messageBox(owner, withArgument(static_cast<std::uint32_t>(message->id), message->argument),
            framework::AfxLoadString(res::IDS_APP_TITLE), MB_OK);
    if (!made)
        return false;
    const auto* dialog = res::findDialog(res::IDD_RECORD_CONSOLE);
    if (!dialog)
        return false;
    const auto result = dialogBoxIndirect(res::translatedDialog(*dialog, framework::AfxGetLanguage()), owner,
        [this](WindowHandle hwnd, std::uint32_t msg, WParam wParam, LParam lParam) {
            return OnMessage(hwnd, msg, wParam, lParam);
        });
    m_session->Stop();
    m_window.reset();
    if (result != IDOK) {
        m_session->Discard();
        return false;
    }
    return true;
}

std::intptr_t CRecordConsole::OnMessage(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        OnInit(dialog);
        return 1;
    case WM_TIMER:
        if (wParam == kTimerId) {
            OnTimer();
            return 1;
        }
        return 0;
    case WM_KEYDOWN:
        if (const std::uint32_t id = commandOfKey(wParam)) {
            OnCommand(id);
            return 1;
        }
        return 0;
    case WM_COMMAND:
        OnCommand(loWord(wParam));
        return 1;
    case WM_DESTROY: {
        // The run ends with the console: nothing more is stored once it is gone.
        m_session->Stop();
        killTimer(dialog, kTimerId);
        std::lock_guard lock(g_openMutex);
        g_open.erase(dialog);
        // The window wrapper stays until the dialog has gone: this message runs through it.
        return 0;
    }
    default:
        return 0;
    }
}

void CRecordConsole::OnInit(WindowHandle dialog)
{
    m_dialog = dialog;
    {
        std::lock_guard lock(g_openMutex);
        g_open[dialog] = this;
    }
    m_window = std::make_unique<Window>();
    m_window->SubclassWindow(dialog);
    if (m_window->left.BindDlgItem(dialog, res::IDC_CONSOLE_METER_LEFT)
        && m_window->right.BindDlgItem(dialog, res::IDC_CONSOLE_METER_RIGHT)) {
        for (devices::CLEDMeter* meter : {&m_window->left, &m_window->right}) {
            // Yellow from −24 dB, red from −5.6 dB, as the level bar's.
            meter->SetYellowFrom(70);
            meter->SetRedFrom(93);
            meter->Reset();
            meter->SetLevel(0);
        }
    }
    m_window->axis.BindDlgItem(dialog, res::IDC_CONSOLE_AXIS);
    checkDlgButton(dialog, static_cast<int>(res::IDC_CONSOLE_OVERWRITE), m_overwrite ? BST_CHECKED : BST_UNCHECKED);
    checkDlgButton(dialog, static_cast<int>(res::IDC_CONSOLE_INSERT), m_overwrite ? BST_UNCHECKED : BST_CHECKED);
    checkDlgButton(dialog, static_cast<int>(res::IDC_CONSOLE_MONITOR), BST_UNCHECKED);
    m_shownFrames = 0;
    m_shownTime = std::string(audio::kEmptyDuration);
    setDlgItemText(dialog, static_cast<int>(res::IDC_CONSOLE_TIME), m_shownTime);
    PlaceToolBar();
    for (const auto id : {res::IDC_CONSOLE_OVERWRITE, res::IDC_CONSOLE_INSERT, res::IDC_CONSOLE_MONITOR,
             static_cast<res::ResourceId>(IDOK), static_cast<res::ResourceId>(IDCANCEL)})
        SubclassKeys(getDlgItem(dialog, static_cast<int>(id)));
    ShowState();
    m_session->Start();
    setTimer(dialog, kTimerId, kTimerMs);
}

bool CRecordConsole::PlaceToolBar()
{
    const WindowHandle place = getDlgItem(m_dialog, static_cast<int>(res::IDC_CONSOLE_TOOLBAR_PLACE));
    if (!place)
        return false;
    const Rect at = childRect(m_dialog, place);
    showWindow(place, SW_HIDE);
    CHighColorToolBar& bar = m_window->toolBar;
    if (!bar.CreateEx(m_window.get(), bars::TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE, bars::CBRS_TOOLTIPS,
            res::IDC_CONSOLE_TOOLBAR)
        || !bar.LoadToolBar(res::IDR_TOOLBAR_CONSOLE))
        return false;
    bar.LoadHighColorImages(res::IDB_CONSOLE_TOOLBAR_NORMAL, res::IDB_CONSOLE_TOOLBAR_HOT,
        res::IDB_CONSOLE_TOOLBAR_DISABLED);
    for (const auto id : {res::ID_CONSOLE_PAUSE, res::ID_CONSOLE_RECORD}) {
        const int index = bar.CommandToIndex(id);
        if (index >= 0)
            bar.SetButtonStyle(index, bars::TBSTYLE_CHECK);
    }
    const Size size = bars::calcBarSize(bar.m_hWnd, bars::BarMode::Horizontal);
    moveWindow(bar.m_hWnd, at.left, at.top, std::max(size.cx, at.width()), std::max(size.cy, at.height()), true);
    SubclassKeys(bar.GetToolBarCtrl());
    return true;
}

void CRecordConsole::SubclassKeys(WindowHandle control)
{
    if (!control)
        return;
    // The letters are taken before the control or the dialog's keyboard handling sees them.
    auto previous = std::make_shared<WindowProc>();
    const WindowHandle dialog = m_dialog;
    *previous = setWindowProc(control, [previous, dialog](WindowHandle hwnd, std::uint32_t message, WParam wParam,
                                           LParam lParam) -> LResult {
        if (message == WM_KEYDOWN && commandOfKey(wParam) != 0) {
            sendMessage(dialog, WM_KEYDOWN, wParam, lParam);
            return 0;
        }
        return callWindowProc(*previous, hwnd, message, wParam, lParam);
    });
}

void CRecordConsole::ShowState()
{
    if (!m_window)
        return;
    const WindowHandle control = m_window->toolBar.GetToolBarCtrl();
    if (!control)
        return;
    const bool standby = m_session->IsStandby();
    sendMessage(control, bars::TB_CHECKBUTTON, res::ID_CONSOLE_RECORD, standby ? 0 : 1);
    sendMessage(control, bars::TB_CHECKBUTTON, res::ID_CONSOLE_PAUSE, standby ? 1 : 0);
}

void CRecordConsole::OnCommand(std::uint32_t id)
{
    switch (id) {
    case res::ID_CONSOLE_RECORD:
        m_session->Record();
        ShowState();
        break;
    case res::ID_CONSOLE_PAUSE:
        m_session->Pause();
        ShowState();
        break;
    case res::ID_CONSOLE_TO_START:
        m_session->ToStart();
        OnTimer();
        break;
    case res::ID_CONSOLE_TO_END:
        m_session->ToEnd();
        OnTimer();
        break;
    case res::IDC_CONSOLE_MONITOR:
        m_session->SetMonitor(isDlgButtonChecked(m_dialog, static_cast<int>(res::IDC_CONSOLE_MONITOR)) == BST_CHECKED);
        break;
    case res::IDC_CONSOLE_OVERWRITE:
    case res::IDC_CONSOLE_INSERT:
        m_overwrite = isDlgButtonChecked(m_dialog, static_cast<int>(res::IDC_CONSOLE_OVERWRITE)) == BST_CHECKED;
        break;
    case IDOK:
        m_overwrite = isDlgButtonChecked(m_dialog, static_cast<int>(res::IDC_CONSOLE_OVERWRITE)) == BST_CHECKED;
        m_session->Stop();
        endDialog(m_dialog, IDOK);
        break;
    case IDCANCEL:
        m_session->Stop();
        endDialog(m_dialog, IDCANCEL);
        break;
    default:
        break;
    }
}

void CRecordConsole::OnTimer()
{
    const std::int64_t frames = m_session->FramesRecorded();
    if (frames != m_shownFrames) {
        m_shownFrames = frames;
        m_shownTime = audio::FormatDuration(frames, m_session->Format().sampleRate);
        setDlgItemText(m_dialog, static_cast<int>(res::IDC_CONSOLE_TIME), m_shownTime);
    }
    for (int channel = 0; channel < 2; ++channel)
        m_shownMeter[channel] = MeterValue(m_session->InputPeak(channel));
    if (m_window && m_window->left.IsWindow() && m_window->right.IsWindow()) {
        m_window->left.SetLevel(static_cast<std::int16_t>(m_shownMeter[0]));
        m_window->right.SetLevel(static_cast<std::int16_t>(m_shownMeter[1]));
    }
    if (m_session->IsFinished() && m_session->GetFailure() != devices::CRecordingSession::Failure::None)
        TellFailure();
}

void CRecordConsole::TellFailure()
{
    if (m_failureTold)
        return;
    // Told once; the timer goes on while the box is up.
    m_failureTold = true;
    ShowState();
    const std::string text = m_session->GetFailure() == devices::CRecordingSession::Failure::Write
        ? withArgument(res::IDS_RECORDING_WRITE_FAILED,
              m_session->RawPath() + " (" + m_session->WriteFailureText() + ")")
        : framework::AfxLoadString(res::IDS_ERROR_OPEN_RECORDING_DEVICE);
    messageBox(m_dialog, text, framework::AfxLoadString(res::IDS_APP_TITLE), MB_OK);
}

} // namespace quen::ui::record
