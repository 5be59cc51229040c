#include "editor/ui/bars/LevelBar.h"

#include <algorithm>

#include "editor/devices/DeviceChoice.h"
#include "editor/devices/Mixer.h"
#include "editor/resources/ResourceIds.h"
#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/bars/ControlBar.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui {

using namespace winsys;
using namespace winsys::bars;
namespace res = resources;

namespace {

// The meters end this far before the bar's right edge; the scale starts this far left of
// them and is this high.
constexpr int kMeterRightGap = 7;
constexpr int kScaleLead = 10;
constexpr int kScaleHeight = 20;

// A child's rectangle in its parent's client coordinates.
Rect ChildRect(WindowHandle parent, WindowHandle child)
{
    const Rect r = getWindowRect(child);
    const Point topLeft = screenToClient(parent, r.topLeft());
    return Rect::fromSize(topLeft.x, topLeft.y, r.width(), r.height());
}

} // namespace

// The dialog inside the bar, seen through a framework window: its size (the meters follow
// it), the size it takes while floating, and the gauges' events (handed to their wrappers
// before the dialog passes them up to the frame).
class CLevelBar::Content : public framework::CWnd {
public:
    explicit Content(CLevelBar& bar) : m_bar(bar) {}
    ~Content() override
    {
        // The dialog belongs to the bar window: let go of it rather than destroy it.
        if (m_hWnd)
            UnsubclassWindow();
    }

    // Past the message map: what the bar does not take goes straight on to the dialog's
    // own procedure, which hands commands and notifications up to the frame.
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case WM_SIZE:
            m_bar.Arrange(static_cast<int>(lParam & 0xFFFF));
            break;
        case BARM_CALCSIZE: {
            // Floating and resized: the width asked for (at least the template's), the height
            // of the template. Anywhere else the template's size.
            const auto* request = reinterpret_cast<const Size*>(lParam);
            if (static_cast<BarMode>(wParam) != BarMode::Floating || !request || request->cx <= 0)
                return 0;
            const int width = std::clamp(request->cx, m_bar.m_natural.cx, 0xFFFF);
            return static_cast<LResult>((static_cast<std::uint32_t>(m_bar.m_natural.cy) << 16) | static_cast<std::uint32_t>(width));
        }
        case WM_NOTIFY:
            if (devices::CGaugeWnd::ReflectNotify(lParam))
                return 0;
            break;
        default:
            break;
        }
        return DefWindowProc(message, wParam, lParam);
    }

private:
    CLevelBar& m_bar;
};

CLevelBar::CLevelBar() : m_content(std::make_unique<Content>(*this)) {}

CLevelBar::~CLevelBar() = default;

sound::Driver& CLevelBar::Driver() const
{
    return m_driver ? *m_driver : sound::CurrentDriver();
}

bool CLevelBar::BindControls()
{
    const WindowHandle dialog = GetDialog();
    if (!dialog)
        return false;
    if (!m_meterLeft.BindDlgItem(dialog, res::IDC_LEVEL_METER_LEFT) || !m_meterRight.BindDlgItem(dialog, res::IDC_LEVEL_METER_RIGHT)
        || !m_volumeKnob.BindDlgItem(dialog, res::IDC_LEVEL_VOLUME) || !m_balanceKnob.BindDlgItem(dialog, res::IDC_LEVEL_BALANCE)
        || !m_axis.BindDlgItem(dialog, res::IDC_LEVEL_AXIS))
        return false;
    m_natural = {getClientRect(dialog).width(), getClientRect(dialog).height()};
    m_content->SubclassWindow(dialog);
    for (devices::CLEDMeter* meter : {&m_meterLeft, &m_meterRight}) {
        // Yellow from −24 dB, red from −5.6 dB (70 and 93 on the 0…100 scale of −80…0 dB).
        meter->SetYellowFrom(70);
        meter->SetRedFrom(93);
        meter->Reset();
    }
    m_balance = 0;
    m_balanceKnob.SetValue(0);
    ReadDeviceVolume();
    m_volumeKnob.SetOnValueChanged([this](std::int16_t value) { OnKnob(true, value); });
    m_balanceKnob.SetOnValueChanged([this](std::int16_t value) { OnKnob(false, value); });
    PlaceToolBar();
    return true;
}

bool CLevelBar::PlaceToolBar()
{
    const WindowHandle dialog = GetDialog();
    const WindowHandle place = GetDlgItem(res::IDC_LEVEL_TOOLBAR_PLACE);
    if (!place || !m_content->IsWindow())
        return false;
    const Rect at = ChildRect(dialog, place);
    showWindow(place, SW_HIDE);
    // The toolbar's clicks go to the dialog, which passes them up to the frame like its own
    // controls' commands.
    if (!m_toolBar.CreateEx(m_content.get(), TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE, CBRS_TOOLTIPS | CBRS_FLYBY,
            res::IDR_TOOLBAR_LEVEL_BAR)
        || !m_toolBar.LoadToolBar(res::IDR_TOOLBAR_LEVEL_BAR))
        return false;
    m_toolBar.SetOwnerWnd(m_pOwner);
    m_toolBar.LoadHighColorImages(res::IDB_LEVEL_TOOLBAR_NORMAL, res::IDB_LEVEL_TOOLBAR_HOT, res::IDB_LEVEL_TOOLBAR_DISABLED);
    const int index = m_toolBar.CommandToIndex(res::ID_LEVEL_MUTE);
    if (index >= 0)
        m_toolBar.SetButtonStyle(index, TBSTYLE_CHECK);
    const Size size = calcBarSize(m_toolBar.m_hWnd, BarMode::Horizontal);
    moveWindow(m_toolBar.m_hWnd, at.left, at.top, std::max(size.cx, at.width()), std::max(size.cy, at.height()), true);
    return true;
}

void CLevelBar::Arrange(int width)
{
    const WindowHandle dialog = GetDialog();
    if (!m_meterLeft.IsWindow() || !m_meterRight.IsWindow() || width <= 0)
        return;
    Rect second;
    for (devices::CLEDMeter* meter : {&m_meterLeft, &m_meterRight}) {
        const Rect r = ChildRect(dialog, meter->m_hWnd);
        const int meterWidth = std::max(width - kMeterRightGap - r.left, 1);
        moveWindow(meter->m_hWnd, r.left, r.top, meterWidth, r.height(), true);
        second = Rect::fromSize(r.left, r.top, meterWidth, r.height());
    }
    if (m_axis.IsWindow())
        moveWindow(m_axis.m_hWnd, second.left - kScaleLead, second.bottom, second.width() + kScaleLead, kScaleHeight, true);
}

void CLevelBar::ShowLevels(int left, int right)
{
    if (!m_meterLeft.IsWindow() || !m_meterRight.IsWindow())
        return;
    m_meterLeft.SetLevel(static_cast<std::int16_t>(std::clamp(left, -32768, 32767)));
    m_meterRight.SetLevel(static_cast<std::int16_t>(std::clamp(right, -32768, 32767)));
}

void CLevelBar::ResetMeters()
{
    if (m_meterLeft.IsWindow())
        m_meterLeft.Reset();
    if (m_meterRight.IsWindow())
        m_meterRight.Reset();
}

void CLevelBar::ReadDeviceVolume()
{
    m_volume = devices::KnobStartForOutput(devices::ChosenDevice(false, Driver()), Driver());
    if (m_volumeKnob.IsWindow())
        m_volumeKnob.SetValue(static_cast<std::int16_t>(m_volume));
}

void CLevelBar::OnKnob(bool volumeKnob, std::int16_t value)
{
    // The changed knob's value comes with its event; the other one is read from its control.
    if (volumeKnob) {
        m_volume = value;
        m_balance = m_balanceKnob.GetValue();
    } else {
        m_balance = value;
        m_volume = m_volumeKnob.GetValue();
    }
    // Turning a knob is asking for sound: it ends the mute.
    m_muted = false;
    ApplyVolume();
}

void CLevelBar::ApplyVolume()
{
    sound::Driver& driver = Driver();
    const int device = devices::ChosenDevice(false, driver);
    if (m_muted)
        devices::ApplyChannelVolumes(device, {0, 0}, driver);
    else
        devices::ApplyKnobsToOutput(device, m_volume, m_balance, driver);
}

void CLevelBar::ToggleMute()
{
    m_muted = !m_muted;
    ApplyVolume();
}

} // namespace quen::ui
