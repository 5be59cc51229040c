#include "components/lv2/src/SettingsWindow.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::lv2 {

using namespace quen::winsys;

namespace {

constexpr int kMargin = 8;
constexpr int kRowHeight = 28;
constexpr int kFieldHeight = 22;
constexpr int kLabelHeight = 16;
constexpr int kLabelWidth = 150;
constexpr int kSliderWidth = 170;
constexpr int kEditWidth = 70;
constexpr int kRangeWidth = 120;
constexpr int kGap = 6;
constexpr int kRowsPerColumn = 14;
constexpr int kColumnWidth = kLabelWidth + kGap + kSliderWidth + kGap + kEditWidth + kGap + kRangeWidth + 2 * kMargin;

bool isChoice(const ControlPort& port) { return port.toggled || (port.enumeration && !port.scalePoints.empty()); }

// (A combo's rectangle is its closed field: the list sizes itself to its items.)

// The choices of a list: "Off"/"On" for a toggle, else the scale points in value order.
std::vector<ScalePoint> choicesOf(const ControlPort& port)
{
    if (port.toggled)
        return {{0.0f, "Off"}, {1.0f, "On"}};
    return port.scalePoints;
}

std::string labelOf(const ControlPort& port)
{
    std::string label = port.name;
    if (!port.unit.empty())
        label += " (" + port.unit + ")";
    return label + ":";
}

class SettingsWindow final : public SettingsView {
public:
    explicit SettingsWindow(Lv2Effect& effect) : m_effect(effect)
    {
        const auto& controls = effect.info().controls;
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (!controls[i].hidden)
                m_rows.push_back(i);
    }
    ~SettingsWindow() override
    {
        if (isWindow(m_window)) {
            setDialogProc(m_window, {});
            destroyWindow(m_window);
        }
    }
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    bool create(WindowHandle parent)
    {
        if (!isWindow(parent))
            return false;
        m_window = createDialogIndirect(makeTemplate(), parent,
            [this](WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam) {
                return dispatch(dialog, message, wParam, lParam);
            });
        return isWindow(m_window);
    }

    std::uint64_t handle() const override { return m_window.value; }

    void refresh() override
    {
        if (!isWindow(m_window))
            return;
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            show(static_cast<int>(row), true);
    }

private:
    const ControlPort& portOf(int row) const { return m_effect.info().controls[m_rows[static_cast<std::size_t>(row)]]; }
    std::size_t controlOf(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    DialogResource makeTemplate() const
    {
        DialogResource dialog;
        dialog.style = style::Child | style::Visible | style::DialogSetFont;
        const int rows = static_cast<int>(m_rows.size());
        const int columns = std::max(1, (rows + kRowsPerColumn - 1) / kRowsPerColumn);
        const int rowsShown = std::min(rows, kRowsPerColumn);
        dialog.rect = {0, 0, columns * kColumnWidth, 2 * kMargin + std::max(1, rowsShown) * kRowHeight - (kRowHeight - kFieldHeight)};
        for (int row = 0; row < rows; ++row) {
            const ControlPort& port = portOf(row);
            const int left = (row / kRowsPerColumn) * kColumnWidth + kMargin;
            const int top = kMargin + (row % kRowsPerColumn) * kRowHeight;
            const int fieldLeft = left + kLabelWidth + kGap;
            dialog.items.push_back({static_cast<std::uint32_t>(labelId(row)), controlclass::Static, labelOf(port),
                {left, top + (kFieldHeight - kLabelHeight) / 2, kLabelWidth, kLabelHeight},
                style::Child | style::Visible | style::StaticLeft});
            if (isChoice(port)) {
                dialog.items.push_back({static_cast<std::uint32_t>(valueId(row)), controlclass::ComboBox, "",
                    {fieldLeft, top, kSliderWidth + kGap + kEditWidth, kFieldHeight},
                    style::Child | style::Visible | style::TabStop | style::VScroll | style::ComboDropDownList});
                continue;
            }
            dialog.items.push_back({static_cast<std::uint32_t>(sliderId(row)), controlclass::ScrollBar, "",
                {fieldLeft, top + 3, kSliderWidth, kFieldHeight - 6},
                style::Child | style::Visible | style::TabStop | SBS_HORZ});
            dialog.items.push_back({static_cast<std::uint32_t>(valueId(row)), controlclass::Edit, "",
                {fieldLeft + kSliderWidth + kGap, top, kEditWidth, kFieldHeight},
                style::Child | style::Visible | style::TabStop | style::Border | style::EditAutoHScroll});
            const std::size_t c = controlOf(row);
            std::string range = formatValue(m_effect.minimum(c)) + " ... " + formatValue(m_effect.maximum(c));
            if (port.logarithmic)
                range += " (log)";
            dialog.items.push_back({static_cast<std::uint32_t>(rangeId(row)), controlclass::Static, range,
                {fieldLeft + kSliderWidth + kGap + kEditWidth + kGap, top + (kFieldHeight - kLabelHeight) / 2,
                    kRangeWidth, kLabelHeight},
                style::Child | style::Visible | style::StaticLeft});
        }
        return dialog;
    }

    std::intptr_t dispatch(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)
    {
        if (m_closing)
            return 0;
        switch (message) {
        case WM_INITDIALOG:
            m_window = dialog;
            initControls();
            refresh();
            return 0;
        case WM_COMMAND:
            command(static_cast<int>(loWord(wParam)), hiWord(wParam));
            return 1;
        case WM_HSCROLL:
            scroll(static_cast<int>(getDlgCtrlID(WindowHandle::fromParam(static_cast<std::int64_t>(lParam)))) - sliderId(0),
                loWord(wParam), static_cast<int>(hiWord(wParam)));
            return 1;
        case WM_DESTROY:
            m_closing = true;
            return 0;
        default:
            return 0;
        }
    }

    void initControls()
    {
        for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
            const ControlPort& port = portOf(row);
            if (isChoice(port)) {
                for (const ScalePoint& choice : choicesOf(port))
                    sendDlgItemMessage(m_window, valueId(row), CB_ADDSTRING, 0, reinterpret_cast<LParam>(choice.label.c_str()));
            } else {
                sendDlgItemMessage(m_window, sliderId(row), SBM_SETRANGE, 0, kSliderSteps);
            }
        }
    }

    // Shows the value in effect; the edit only when asked (not while the user types in it).
    void show(int row, bool edit)
    {
        const ControlPort& port = portOf(row);
        const std::size_t c = controlOf(row);
        const float value = m_effect.value(c);
        m_showing = true;
        if (isChoice(port)) {
            const auto choices = choicesOf(port);
            std::size_t nearest = 0;
            for (std::size_t i = 1; i < choices.size(); ++i)
                if (std::fabs(choices[i].value - value) < std::fabs(choices[nearest].value - value))
                    nearest = i;
            sendDlgItemMessage(m_window, valueId(row), CB_SETCURSEL, static_cast<WParam>(nearest));
        } else {
            sendDlgItemMessage(m_window, sliderId(row), SBM_SETPOS,
                static_cast<WParam>(sliderPosition(port, m_effect.minimum(c), m_effect.maximum(c), value)), 1);
            if (edit)
                setDlgItemText(m_window, valueId(row), formatValue(value));
        }
        m_showing = false;
    }

    void command(int id, std::uint16_t code)
    {
        const int row = id - valueId(0);
        if (m_showing || row < 0 || row >= static_cast<int>(m_rows.size()))
            return;
        const ControlPort& port = portOf(row);
        const std::size_t c = controlOf(row);
        if (isChoice(port)) {
            const auto selected = sendDlgItemMessage(m_window, id, CB_GETCURSEL);
            const auto choices = choicesOf(port);
            if (code == CBN_SELCHANGE && selected >= 0 && static_cast<std::size_t>(selected) < choices.size())
                m_effect.setValue(c, choices[static_cast<std::size_t>(selected)].value);
            return;
        }
        if (code == EN_CHANGE) {
            if (const auto value = parseValue(getDlgItemText(m_window, id)))
                if (m_effect.setValue(c, *value))
                    show(row, false);
        } else if (code == EN_KILLFOCUS) {
            show(row, true); // text that was not taken gives way to the value in effect
        }
    }

    void scroll(int row, std::uint16_t code, int thumb)
    {
        if (row < 0 || row >= static_cast<int>(m_rows.size()) || isChoice(portOf(row)))
            return;
        const ControlPort& port = portOf(row);
        const std::size_t c = controlOf(row);
        const float low = m_effect.minimum(c);
        const float high = m_effect.maximum(c);
        const int position = sliderPosition(port, low, high, m_effect.value(c));
        int target = position;
        switch (code) {
        case SB_LINELEFT: target -= kSliderSteps / 100; break;
        case SB_LINERIGHT: target += kSliderSteps / 100; break;
        case SB_PAGELEFT: target -= kSliderSteps / 10; break;
        case SB_PAGERIGHT: target += kSliderSteps / 10; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: target = thumb; break;
        case SB_LEFT: target = 0; break;
        case SB_RIGHT: target = kSliderSteps; break;
        default: return;
        }
        target = std::clamp(target, 0, kSliderSteps);
        float value = sliderValue(port, low, high, target);
        // An integer port moves by at least one whole step per press.
        if ((port.integer || port.enumeration) && value == m_effect.value(c) && target != position)
            value += target > position ? 1.0f : -1.0f;
        if (m_effect.setValue(c, value))
            show(row, true);
    }

    Lv2Effect& m_effect;
    std::vector<std::size_t> m_rows; // the controls shown, by row
    WindowHandle m_window;
    bool m_showing = false;
    bool m_closing = false;
};

} // namespace

int sliderPosition(const ControlPort& port, float minimum, float maximum, float value)
{
    if (!(maximum > minimum))
        return 0;
    double fraction = 0.0;
    if (port.logarithmic && minimum * maximum > 0.0f)
        fraction = std::log(static_cast<double>(value) / minimum) / std::log(static_cast<double>(maximum) / minimum);
    else
        fraction = (static_cast<double>(value) - minimum) / (static_cast<double>(maximum) - minimum);
    if (!std::isfinite(fraction))
        fraction = 0.0;
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kSliderSteps));
}

float sliderValue(const ControlPort& port, float minimum, float maximum, int position)
{
    const double fraction = std::clamp(position, 0, kSliderSteps) / static_cast<double>(kSliderSteps);
    double value = 0.0;
    if (port.logarithmic && minimum * maximum > 0.0f)
        value = minimum * std::pow(static_cast<double>(maximum) / minimum, fraction);
    else
        value = minimum + fraction * (static_cast<double>(maximum) - minimum);
    if (port.integer || port.enumeration)
        value = std::round(value);
    return static_cast<float>(std::clamp(value, static_cast<double>(minimum), static_cast<double>(maximum)));
}

std::string formatValue(float value)
{
    if (value == 0.0f)
        value = 0.0f; // no "-0"
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 5);
    return std::string(buffer, result.ptr);
}

std::optional<float> parseValue(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string number(text);
    std::replace(number.begin(), number.end(), ',', '.');
    if (!number.empty() && number[0] == '+')
        number.erase(0, 1);
    if (number.empty() || number[0] == '+')
        return std::nullopt;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::unique_ptr<SettingsView> createSettingsWindow(Lv2Effect& effect, std::uint64_t parent)
{
    auto window = std::make_unique<SettingsWindow>(effect);
    if (!window->create(WindowHandle(parent)))
        return nullptr;
    return window;
}

} // namespace quen::lv2
