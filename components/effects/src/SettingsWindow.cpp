/*
 * Builds a dialog template in memory with one row per parameter, creates it as a child of the
 * host's window, and keeps its controls and a ParameterAccess in step. Messages reach dispatch
 * through a lambda that holds this. WM_INITDIALOG fills the lists and shows every value,
 * WM_COMMAND turns edits and list picks into parameter sets, and UDN_DELTAPOS steps a value. The
 * m_showing flag stops values written by show from coming back as edits, and m_closing silences
 * everything after WM_DESTROY.
 */
#include "components/effects/src/SettingsWindow.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::effects {

using namespace quen::winsys;

namespace {

// Layout in pixels: one row per parameter.
constexpr int kMargin = 8;
constexpr int kRowHeight = 28;
constexpr int kLabelWidth = 120;
constexpr int kLabelHeight = 16;
constexpr int kFieldHeight = 22;
constexpr int kEditWidth = 84;
constexpr int kSpinWidth = 16;
constexpr int kListWidth = kEditWidth + kSpinWidth;
constexpr int kListDropHeight = 120;
constexpr int kGap = 8;

// A drop-down list needs both conditions, so a non-integral parameter with choices still gets an
// edit and a spin.
bool isChoice(const ParameterSpec& spec) { return spec.integral && !spec.choices.empty(); }

double stepOf(const ParameterSpec& spec)
{
    if (spec.step > 0.0)
        return spec.step;
    // Without an explicit step, integral parameters move by 1 and others by a hundredth of their
    // range, e.g. a range of 0 ... 50 steps by 0.5.
    return spec.integral ? 1.0 : (spec.maximum - spec.minimum) / 100.0;
}

DialogResource settingsTemplate(std::span<const ParameterSpec> specs)
{
    DialogResource dialog;
    dialog.id = 0;
    dialog.style = style::Child | style::Visible | style::DialogSetFont;
    const int fieldLeft = kMargin + kLabelWidth + kGap;
    // The height leaves out the spacing after the last row: one row gives 2 x 8 + 28 - 6 = 38,
    // that is margin, field, margin; the width is 8 + 120 + 8 + 100 + 8 = 244.
    dialog.rect = {0, 0, fieldLeft + kListWidth + kMargin,
        2 * kMargin + static_cast<int>(specs.size()) * kRowHeight - (kRowHeight - kFieldHeight)};
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const ParameterSpec& spec = specs[i];
        const int index = static_cast<int>(i);
        const int top = kMargin + index * kRowHeight;
        const std::string label = spec.name.empty() ? "Value" : std::string(spec.name);
        // The label is centred on the field: (22 - 16) / 2 puts it 3 pixels below the row's top.
        dialog.items.push_back({static_cast<std::uint32_t>(settingsLabelId(index)), controlclass::Static, label + ":",
            {kMargin, top + (kFieldHeight - kLabelHeight) / 2, kLabelWidth, kLabelHeight},
            style::Child | style::Visible | style::StaticLeft});
        const auto valueId = static_cast<std::uint32_t>(settingsValueId(index));
        if (isChoice(spec)) {
            // The list's height covers its opened drop-down, not just the 22-pixel field.
            dialog.items.push_back({valueId, controlclass::ComboBox, "", {fieldLeft, top, kListWidth, kListDropHeight},
                style::Child | style::Visible | style::TabStop | style::VScroll | style::ComboDropDownList});
        } else {
            dialog.items.push_back({valueId, controlclass::Edit, "", {fieldLeft, top, kEditWidth, kFieldHeight},
                style::Child | style::Visible | style::TabStop | style::Border | style::EditAutoHScroll});
            // Right after its edit, so that the spin takes the edit as its buddy.
            dialog.items.push_back({static_cast<std::uint32_t>(settingsSpinId(index)), controlclass::UpDown, "",
                {fieldLeft + kEditWidth, top, kSpinWidth, kFieldHeight},
                style::Child | style::Visible | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS});
        }
    }
    return dialog;
}

class SettingsWindow final : public SettingsView {
public:
    // Only a reference is kept, so the ParameterAccess must outlive this window.
    explicit SettingsWindow(ParameterAccess& parameters) : m_parameters(parameters) {}

    // The window goes with its owner: the dialog procedure is taken away first, so that
    // nothing of the closing window calls back into a half-destroyed effect.
    ~SettingsWindow() override
    {
        if (isWindow(m_window)) {
            setDialogProc(m_window, {});
            destroyWindow(m_window);
        }
    }
    // Copies are barred because the dialog procedure captures this, so a copy would never receive
    // the dialog's messages.
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    bool create(WindowHandle parent)
    {
        if (!isWindow(parent))
            return false;
        // m_window is also set in WM_INITDIALOG, which arrives before createDialogIndirect
        // returns, so that initControls and refresh already have the handle.
        m_window = createDialogIndirect(settingsTemplate(m_parameters.parameterSpecs()), parent,
            [this](WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam) {
                return dispatch(dialog, message, wParam, lParam);
            });
        return isWindow(m_window);
    }

    std::uint64_t handle() const override { return m_window.value; }

    void refresh() override
    {
        if (!isWindow(m_window))
            return; // the host destroyed its dialog, and this window with it
        const auto specs = m_parameters.parameterSpecs();
        for (std::size_t i = 0; i < specs.size(); ++i)
            show(static_cast<int>(i));
    }

private:
    std::intptr_t dispatch(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)
    {
        if (m_closing)
            return 0;
        switch (message) {
        case WM_INITDIALOG:
            m_window = dialog;
            initControls();
            refresh();
            return 0; // the focus stays where the host put it
        case WM_COMMAND:
            // The low word of wParam is the control id, and the high word is its notification
            // code.
            command(static_cast<int>(loWord(wParam)), hiWord(wParam));
            return 1;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->code != UDN_DELTAPOS)
                return 0;
            // The spin's id less the first spin id gives the row: id 1202 gives index 2.
            spin(static_cast<int>(header->idFrom) - settingsSpinId(0),
                reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            // The spin keeps no position of its own: the edit's value is the position.
            setWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
            return 1;
        }
        case WM_DESTROY:
            m_closing = true; // the controls' last notifications change nothing
            return 0;
        default:
            return 0;
        }
    }

    bool validIndex(int index) const
    {
        // Negative indexes, such as those from label ids below the first value id, are refused,
        // and so are indexes past the last parameter.
        return index >= 0 && static_cast<std::size_t>(index) < m_parameters.parameterSpecs().size();
    }

    // Drop-down lists get their choices; spins get the range -1 ... 1 at position 0, so
    // that every press asks with a delta of +1 (up) or -1 (down): the press is refused
    // and the value steps instead, in the parameter's own units.
    void initControls()
    {
        const auto specs = m_parameters.parameterSpecs();
        for (std::size_t i = 0; i < specs.size(); ++i) {
            if (!isChoice(specs[i])) {
                const int spinId = settingsSpinId(static_cast<int>(i));
                // wParam is the lower bound and lParam the upper, so the range is -1 ... 1.
                sendDlgItemMessage(m_window, spinId, UDM_SETRANGE32, static_cast<WParam>(-1), 1);
                sendDlgItemMessage(m_window, spinId, UDM_SETPOS32, 0, 0);
                continue;
            }
            // The k-th entry stands for the value minimum + k, as both show and command assume.
            for (const std::string_view choice : specs[i].choices) {
                const std::string text(choice);
                sendDlgItemMessage(m_window, settingsValueId(static_cast<int>(i)), CB_ADDSTRING, 0,
                    reinterpret_cast<LParam>(text.c_str()));
            }
        }
    }

    // Puts the parameter's value into its control without taking it back as an edit.
    void show(int index)
    {
        const ParameterSpec& spec = m_parameters.parameterSpecs()[static_cast<std::size_t>(index)];
        const double value = m_parameters.parameterValue(index);
        // While this is set, command ignores the EN_CHANGE raised by setDlgItemText, so the
        // formatted text, rounded to six digits, is not parsed and set back as the value.
        m_showing = true;
        if (isChoice(spec))
            sendDlgItemMessage(m_window, settingsValueId(index), CB_SETCURSEL,
                static_cast<WParam>(std::lround(value - spec.minimum)));
        else
            setDlgItemText(m_window, settingsValueId(index), formatParameterValue(value));
        m_showing = false;
    }

    void command(int id, std::uint16_t code)
    {
        const int index = id - settingsValueId(0);
        if (m_showing || !validIndex(index))
            return;
        const ParameterSpec& spec = m_parameters.parameterSpecs()[static_cast<std::size_t>(index)];
        if (isChoice(spec)) {
            // Only a new selection sets the value; other list notifications are ignored.
            if (code != CBN_SELCHANGE)
                return;
            const auto selected = sendDlgItemMessage(m_window, id, CB_GETCURSEL);
            // A negative result means nothing is selected, and the value stays as it is.
            if (selected >= 0)
                m_parameters.setParameterValue(index, spec.minimum + static_cast<double>(selected));
            return;
        }
        if (code == EN_CHANGE) {
            // Each keystroke parses the whole text. A valid number sets the parameter at once,
            // while partial text such as "-" leaves the old value. The edit is not rewritten here,
            // so typing is not disturbed.
            if (const auto value = parseParameterValue(getDlgItemText(m_window, id)))
                m_parameters.setParameterValue(index, *value);
        } else if (code == EN_KILLFOCUS) {
            show(index); // text that was not taken gives way to the value in effect
        }
    }

    void spin(int index, int delta)
    {
        if (!validIndex(index) || delta == 0)
            return;
        const ParameterSpec& spec = m_parameters.parameterSpecs()[static_cast<std::size_t>(index)];
        // Up raises the value; the result snaps to the step's grid and stays in range.
        const double step = stepOf(spec);
        // Example with step 0.5 and value 1.3, pressing up: moved = 1.8, and 1.8 / 0.5 = 3.6
        // rounds to 4, giving 2.0; the clamp then keeps the result within minimum ... maximum.
        const double moved = m_parameters.parameterValue(index) + delta * step;
        const double snapped = std::clamp(std::round(moved / step) * step, spec.minimum, spec.maximum);
        // The control is rewritten only when setParameterValue reports success.
        if (m_parameters.setParameterValue(index, spec.integral ? std::round(snapped) : snapped))
            show(index);
    }

    ParameterAccess& m_parameters;
    WindowHandle m_window;
    bool m_showing = false;
    bool m_closing = false;
};

} // namespace

std::string formatParameterValue(double value)
{
    // -0.0 compares equal to 0.0, so this assignment turns a negative zero into a positive one.
    if (value == 0.0)
        value = 0.0; // no "-0"
    char buffer[32];
    // General format with six significant digits: 0.1 gives "0.1" and 1234567 gives "1.23457e+06";
    // 32 bytes hold any such result.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::optional<double> parseParameterValue(std::string_view text)
{
    // Only spaces and tabs count as blanks.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::string number(text);
    // So "1,5" reads as 1.5.
    std::replace(number.begin(), number.end(), ',', '.');
    std::size_t start = 0;
    // std::from_chars accepts a leading minus but not a plus, so a plus is skipped here.
    if (!number.empty() && number[0] == '+')
        start = 1;
    // A sign must stand before a digit or the decimal mark ("+-1" and "+" are no numbers).
    if (start == 1 && (number.size() == 1 || number[1] == '-'))
        return std::nullopt;
    if (number.size() <= start)
        return std::nullopt;
    double value = 0.0;
    const char* first = number.data() + start;
    const char* last = number.data() + number.size();
    // Fixed format refuses exponents: in "1e3" parsing stops at the e, and end != last rejects it,
    // as it rejects any trailing text. isfinite refuses infinities and NaN.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::unique_ptr<SettingsView> createSettingsWindow(ParameterAccess& parameters, std::uint64_t parent)
{
    auto window = std::make_unique<SettingsWindow>(parameters);
    // If create fails, the window is destroyed here, and its destructor finds no window to close.
    if (!window->create(WindowHandle(parent)))
        return nullptr;
    return window;
}

} // namespace quen::effects
