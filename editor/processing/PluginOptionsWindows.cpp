/*
 * Builds the writer options dialog and the manager settings dialog at run time as in-memory
 * templates, runs them modally, and implements the reference-counted host through which the
 * manager asks for them. Each dialog reads its rows once in its constructor. Template lays out
 * controls from those rows, and onMessage fills the controls on WM_INITDIALOG and then handles
 * clicks and list notifications. On OK the options dialog calls apply, which reads every control
 * through readValues, calls Set for each row and then Save. The settings dialog maps list entries
 * back to rows through item data.
 */
#include "editor/processing/PluginOptionsWindows.h"

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::processing {

namespace {

namespace st = winsys::style;
namespace cls = winsys::controlclass;
using winsys::DialogItemResource;
using winsys::DialogResource;
using winsys::WindowHandle;

// Pixels at 96 dpi, as in every dialog of the editor.
constexpr int Margin = 11;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 23;
constexpr int ButtonGap = 6;
constexpr int FieldHeight = 21;
constexpr int LabelHeight = 13;
constexpr int LabelToField = 4;
constexpr int RowGap = 11;
constexpr int NumberWidth = 80;
constexpr int SpinWidth = 17;

constexpr std::uint32_t Base = st::Child | st::Visible;
// Each focusable control also starts its own group, so every one is a separate tab stop and
// arrow-key group.
constexpr std::uint32_t Focusable = Base | st::TabStop | st::Group;

// A plug-in's text shown on a static: "&" is a character there, not a mnemonic.
std::string literal(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c;
        // Each '&' is doubled, so "R&B" becomes "R&&B", which a static shows as one ampersand with
        // nothing underlined.
        if (c == '&')
            shown += '&';
    }
    return shown;
}

DialogItemResource item(int id, const char* className, std::string text, winsys::ResourceRect rect,
                        std::uint32_t style)
{
    return DialogItemResource{static_cast<std::uint32_t>(id), className, std::move(text), rect, style};
}

DialogItemResource button(int id, std::string text, int x, int y, std::uint32_t extra = 0)
{
    return item(id, cls::Button, std::move(text), {x, y, ButtonWidth, ButtonHeight}, Focusable | extra);
}

DialogItemResource label(int id, std::string text, int x, int y, int width)
{
    return item(id, cls::Static, std::move(text), {x, y, width, LabelHeight}, Base | st::StaticLeft);
}

int messageBoxFor(WindowHandle dialog, const std::string& text)
{
    // The message box takes the dialog's caption as its title, so it names the window it came
    // from.
    return winsys::messageBox(dialog, text, winsys::getWindowText(dialog),
                              winsys::MB_OK | winsys::MB_ICONEXCLAMATION);
}

// In a WM_COMMAND the low word of wParam is the control id and the high word is the notification
// code.
int command(winsys::WParam wParam) { return winsys::loWord(wParam); }
int notification(winsys::WParam wParam) { return winsys::hiWord(wParam); }

} // namespace

WindowHandle WindowFromOwner(void* ownerWindow)
{
    // The handle travels as a pointer-sized integer in both directions; a null owner becomes a
    // handle of value 0.
    return WindowHandle(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ownerWindow)));
}

void* OwnerFromWindow(WindowHandle window)
{
    // The inverse of WindowFromOwner, used to pass a dialog as the owner of a window the manager
    // shows.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.value));
}

// ---------------------------------------------------------------------------------------
// The writer options window

CWriterOptionsDialog::CWriterOptionsDialog(apm::IPluginOptions& options, std::string writerName)
    : m_options(options), m_rows(ReadOptionRows(options)), m_caption(std::move(writerName) + " options")
{
}

DialogResource CWriterOptionsDialog::Template() const
{
    constexpr int width = 400;
    constexpr int inner = width - 2 * Margin;
    std::vector<DialogItemResource> items;
    // y runs down the dialog as controls are added, and its final value sets the dialog's height.
    int y = Margin;
    if (m_rows.empty()) {
        items.push_back(label(IDC_OPTIONS_NONE, "This format has no options.", Margin, y, inner));
        y += LabelHeight + RowGap;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const OptionRow& row = m_rows[i];
        const int index = static_cast<int>(i);
        // Ids are a base plus the row's position, so row 2's label is IDC_OPTIONS_LABEL + 2;
        // onMessage, showValues and readValues find controls by the same sum, and with at most 64
        // rows the ranges, 100 apart, never overlap.
        items.push_back(label(IDC_OPTIONS_LABEL + index, literal(row.label) + ":", Margin, y, inner));
        y += LabelHeight + LabelToField;
        if (row.isChoice()) {
            // A template carries no list entries, so the drop-down list is filled at
            // WM_INITDIALOG.
            items.push_back(item(IDC_OPTIONS_VALUE + index, cls::ComboBox, "", {Margin, y, inner, FieldHeight},
                                 Focusable | st::VScroll | st::ComboDropDownList));
        } else {
            items.push_back(item(IDC_OPTIONS_VALUE + index, cls::Edit, "", {Margin, y, NumberWidth, FieldHeight},
                                 Focusable | st::Border | st::EditAutoHScroll));
            // The spin takes the edit before it as its buddy and writes its position there.
            items.push_back(item(IDC_OPTIONS_SPIN + index, winsys::controlclass::UpDown, "",
                                 {Margin + NumberWidth, y, SpinWidth, FieldHeight},
                                 Base | winsys::UDS_AUTOBUDDY | winsys::UDS_SETBUDDYINT | winsys::UDS_NOTHOUSANDS
                                     | winsys::UDS_ARROWKEYS));
            // The range text sits right of the spin and is centred on the field: (21 - 13) / 2 = 4
            // pixels below its top.
            const int rangeX = Margin + NumberWidth + SpinWidth + ButtonGap;
            items.push_back(label(winsys::IDC_STATIC,
                                  "from " + std::to_string(row.minimum) + " to " + std::to_string(row.maximum),
                                  rangeX, y + (FieldHeight - LabelHeight) / 2, width - Margin - rangeX));
        }
        y += FieldHeight + RowGap;
    }
    y += RowGap;
    // Defaults is offered only when there is a row to reset.
    if (!m_rows.empty())
        items.push_back(button(IDC_OPTIONS_DEFAULTS, "&Defaults", Margin, y));
    const int cancelX = width - Margin - ButtonWidth;
    // Cancel is at 400 - 11 - 75 = 314 and OK one button width and a gap to its left, at 233.
    items.push_back(button(winsys::IDOK, "OK", cancelX - ButtonGap - ButtonWidth, y, st::DefPushButton));
    items.push_back(button(winsys::IDCANCEL, "Cancel", cancelX, y));

    DialogResource dialog{0, m_caption, {0, 0, width, y + ButtonHeight + Margin}};
    dialog.items = std::move(items);
    return dialog;
}

apm::HResult CWriterOptionsDialog::Run(WindowHandle owner)
{
    // Reset on each run, because apply only ever sets it, and a failure from an earlier run must
    // not carry over.
    m_saveFailed = false;
    // The lambda captures this; the modal dialog runs to its end inside this call, so the object
    // outlives every message it handles.
    const std::intptr_t result = winsys::dialogBoxIndirect(
        Template(), owner,
        [this](WindowHandle dialog, std::uint32_t message, winsys::WParam wParam, winsys::LParam) {
            return onMessage(dialog, message, wParam);
        });
    if (result == winsys::IDOK)
        return m_saveFailed ? apm::E_Fail : apm::S_Ok;
    if (result == winsys::IDCANCEL)
        return apm::S_Cancelled;
    // Any other result, such as a dialog that could not be created, counts as a failure.
    return apm::E_Fail;
}

std::intptr_t CWriterOptionsDialog::onMessage(WindowHandle dialog, std::uint32_t message, winsys::WParam wParam)
{
    if (message == winsys::WM_INITDIALOG) {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const int id = IDC_OPTIONS_VALUE + static_cast<int>(i);
            if (m_rows[i].isChoice()) {
                // Entries are added in choices order, so a list position equals the position in
                // choices, which showValues and readValues rely on.
                for (const OptionChoice& choice : m_rows[i].choices)
                    winsys::sendDlgItemMessage(dialog, id, winsys::CB_ADDSTRING, 0,
                                               reinterpret_cast<winsys::LParam>(choice.label.c_str()));
            } else {
                // The 32-bit range message lets limits beyond 16 bits work; the minimum goes in
                // wParam and the maximum in lParam.
                winsys::sendDlgItemMessage(dialog, IDC_OPTIONS_SPIN + static_cast<int>(i), winsys::UDM_SETRANGE32,
                                           static_cast<winsys::WParam>(m_rows[i].minimum),
                                           static_cast<winsys::LParam>(m_rows[i].maximum));
            }
        }
        // The controls start with the writer's current values, not the defaults.
        showValues(dialog, false);
        return 1; // the first control takes the focus
    }
    // Edit and combo notifications also arrive as WM_COMMAND; only button clicks pass this check.
    if (message != winsys::WM_COMMAND || notification(wParam) != winsys::BN_CLICKED)
        return 0;
    switch (command(wParam)) {
    case winsys::IDOK:
        // When apply fails, the window stays open; a message box has already said why.
        if (apply(dialog))
            winsys::endDialog(dialog, winsys::IDOK);
        return 1;
    case winsys::IDCANCEL:
        winsys::endDialog(dialog, winsys::IDCANCEL);
        return 1;
    case IDC_OPTIONS_DEFAULTS:
        // Only the controls change; nothing reaches the writer until OK.
        showValues(dialog, true);
        return 1;
    default:
        return 0;
    }
}

void CWriterOptionsDialog::showValues(WindowHandle dialog, bool defaults) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const OptionRow& row = m_rows[i];
        const std::int32_t value = defaults ? row.defaultValue : row.value;
        const int id = IDC_OPTIONS_VALUE + static_cast<int>(i);
        if (row.isChoice()) {
            // choiceIndex cannot return -1 here, because value and defaultValue are both values
            // the row accepts.
            winsys::sendDlgItemMessage(dialog, id, winsys::CB_SETCURSEL,
                                       static_cast<winsys::WParam>(row.choiceIndex(value)));
        } else {
            // The edit shows the number and is what readValues parses; the spin gets the same
            // position so its arrows step from it.
            winsys::setDlgItemInt(dialog, id, value);
            winsys::sendDlgItemMessage(dialog, IDC_OPTIONS_SPIN + static_cast<int>(i), winsys::UDM_SETPOS32, 0,
                                       value);
        }
    }
}

bool CWriterOptionsDialog::readValues(WindowHandle dialog, std::vector<std::int32_t>& values) const
{
    values.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const OptionRow& row = m_rows[i];
        const int id = IDC_OPTIONS_VALUE + static_cast<int>(i);
        std::int32_t value = 0;
        bool usable = false;
        if (row.isChoice()) {
            const auto selected = winsys::sendDlgItemMessage(dialog, id, winsys::CB_GETCURSEL);
            // No selection gives a negative result, which, like a position past the choices, makes
            // the row unusable.
            usable = selected >= 0 && static_cast<std::size_t>(selected) < row.choices.size();
            if (usable)
                value = row.choices[static_cast<std::size_t>(selected)].value;
        } else {
            // Whatever the spin wrote or the user typed goes through the same parse and range
            // check.
            usable = ParseOptionValue(row, winsys::getDlgItemText(dialog, id), value) == ValueCheck::Ok;
        }
        // The first bad row stops the reading: its message is shown and the focus moves to its
        // control, and later rows are not checked.
        if (!usable) {
            complain(dialog, OptionRangeMessage(row));
            winsys::setDialogFocus(dialog, winsys::getDlgItem(dialog, id));
            return false;
        }
        // One value per row, in row order, so apply can index values like m_rows.
        values.push_back(value);
    }
    return true;
}

bool CWriterOptionsDialog::apply(WindowHandle dialog)
{
    std::vector<std::int32_t> values;
    if (!readValues(dialog, values))
        return false;
    // Every row is sent, changed or not, in row order.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_options.Set(m_rows[i].name.c_str(), values[i]))
            continue;
        // The writer refused a value it described as valid: put back the ones already set,
        // so that a window that stays open has changed nothing.
        for (std::size_t j = 0; j < i; ++j)
            m_options.Set(m_rows[j].name.c_str(), m_rows[j].value);
        complain(dialog, "\"" + m_rows[i].label + "\": the writer did not accept the value "
                             + std::to_string(values[i]) + ".");
        return false;
    }
    // m_rows is updated only after every Set has succeeded, so the rollback above always restores
    // the values from before this OK.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].value = values[i];
    // Save comes after all the Sets; if it fails, true is still returned so the window closes, and
    // m_saveFailed turns Run's result into E_Fail.
    if (!m_options.Save()) {
        complain(dialog, "The options are used until the editor ends, but they could not be saved.");
        m_saveFailed = true;
    }
    return true;
}

void CWriterOptionsDialog::complain(WindowHandle dialog, const std::string& text) const
{
    messageBoxFor(dialog, text);
}

// ---------------------------------------------------------------------------------------
// The manager's settings window

CManagerSettingsDialog::CManagerSettingsDialog(apm::IPluginManager& manager) : m_rows(ReadPluginList(manager)) {}

DialogResource CManagerSettingsDialog::Template() const
{
    constexpr int width = 420;
    constexpr int inner = width - 2 * Margin;
    // listTop is 11 + 13 + 4 = 28 and buttonsY is 28 + 220 + 11 = 259, so the window is 259 + 23 +
    // 11 = 293 pixels high.
    constexpr int listTop = Margin + LabelHeight + LabelToField;
    constexpr int listHeight = 220;
    constexpr int buttonsY = listTop + listHeight + RowGap;
    // The label comes just before the list box, so its "&Plug-ins" mnemonic moves the focus to the
    // list; Options starts disabled until updateOptionsButton runs.
    std::vector<DialogItemResource> items = {
        label(winsys::IDC_STATIC, "&Plug-ins:", Margin, Margin, inner),
        item(IDC_SETTINGS_PLUGINS, cls::ListBox, "", {Margin, listTop, inner, listHeight},
             Focusable | st::Border | st::VScroll | st::ListNotify),
        button(IDC_SETTINGS_OPTIONS, "&Options...", Margin, buttonsY, st::Disabled),
        button(winsys::IDCANCEL, "Close", width - Margin - ButtonWidth, buttonsY, st::DefPushButton),
    };
    DialogResource dialog{0, "Audio file plug-ins", {0, 0, width, buttonsY + ButtonHeight + Margin}};
    dialog.items = std::move(items);
    return dialog;
}

apm::HResult CManagerSettingsDialog::Run(WindowHandle owner)
{
    const std::intptr_t result = winsys::dialogBoxIndirect(
        Template(), owner,
        [this](WindowHandle dialog, std::uint32_t message, winsys::WParam wParam, winsys::LParam) {
            return onMessage(dialog, message, wParam);
        });
    // Close sends IDCANCEL; both it and IDOK count as a normal close.
    return result == winsys::IDCANCEL || result == winsys::IDOK ? apm::S_Ok : apm::E_Fail;
}

std::intptr_t CManagerSettingsDialog::onMessage(WindowHandle dialog, std::uint32_t message, winsys::WParam wParam)
{
    if (message == winsys::WM_INITDIALOG) {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const std::string text = m_rows[i].text();
            // The row index is stored as item data, so a selection maps back to m_rows without
            // relying on list positions; an entry whose LB_ADDSTRING failed gets no data.
            const auto position = winsys::sendDlgItemMessage(dialog, IDC_SETTINGS_PLUGINS, winsys::LB_ADDSTRING, 0,
                                                             reinterpret_cast<winsys::LParam>(text.c_str()));
            if (position >= 0)
                winsys::sendDlgItemMessage(dialog, IDC_SETTINGS_PLUGINS, winsys::LB_SETITEMDATA,
                                           static_cast<winsys::WParam>(position), static_cast<winsys::LParam>(i));
        }
        // The first entry is selected so that the Options button reflects a real row from the
        // start.
        if (!m_rows.empty())
            winsys::sendDlgItemMessage(dialog, IDC_SETTINGS_PLUGINS, winsys::LB_SETCURSEL, 0);
        updateOptionsButton(dialog);
        return 1;
    }
    if (message != winsys::WM_COMMAND)
        return 0;
    switch (command(wParam)) {
    case IDC_SETTINGS_PLUGINS:
        // A selection change only enables or disables Options; a double click opens the window
        // directly, and showSelectedOptions ignores rows without options.
        if (notification(wParam) == winsys::LBN_SELCHANGE)
            updateOptionsButton(dialog);
        else if (notification(wParam) == winsys::LBN_DBLCLK)
            showSelectedOptions(dialog);
        return 1;
    case IDC_SETTINGS_OPTIONS:
        if (notification(wParam) == winsys::BN_CLICKED)
            showSelectedOptions(dialog);
        return 1;
    case winsys::IDOK:
    case winsys::IDCANCEL:
        // The command id itself becomes the dialog's result.
        winsys::endDialog(dialog, command(wParam));
        return 1;
    default:
        return 0;
    }
}

const PluginListRow* CManagerSettingsDialog::selectedRow(WindowHandle dialog) const
{
    const auto selected = winsys::sendDlgItemMessage(dialog, IDC_SETTINGS_PLUGINS, winsys::LB_GETCURSEL);
    if (selected < 0)
        return nullptr;
    const auto row = winsys::sendDlgItemMessage(dialog, IDC_SETTINGS_PLUGINS, winsys::LB_GETITEMDATA,
                                                static_cast<winsys::WParam>(selected));
    // Item data that is not a valid index into m_rows yields no row.
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

void CManagerSettingsDialog::updateOptionsButton(WindowHandle dialog) const
{
    const PluginListRow* row = selectedRow(dialog);
    // Enabled only when a row is selected and it holds an options interface, which ReadPluginList
    // gives to writers alone.
    winsys::enableWindow(winsys::getDlgItem(dialog, IDC_SETTINGS_OPTIONS), row && row->options);
}

void CManagerSettingsDialog::showSelectedOptions(WindowHandle dialog)
{
    const PluginListRow* row = selectedRow(dialog);
    if (!row || !row->options)
        return;
    // Through the writer's own ShowWindow, so the window the manager shows is the one a
    // caller outside this dialog gets too.
    const apm::HResult shown = row->options->ShowWindow(OwnerFromWindow(dialog));
    // Only these two results get a message here; any other result passes without one.
    if (shown == apm::E_NotAvailable || shown == apm::E_NotImpl)
        messageBoxFor(dialog, "The options window of " + row->name + " cannot be shown.");
}

// ---------------------------------------------------------------------------------------
// The host

ManagerRef<apm::IOptionsWindowHost> COptionsWindowHost::Create()
{
    // The object starts with one reference, which is handed to the returned ManagerRef through
    // adopt.
    return ManagerRef<apm::IOptionsWindowHost>::adopt(new COptionsWindowHost());
}

apm::HResult COptionsWindowHost::QueryInterface(const apm::Guid& iid, void** result)
{
    if (!result)
        return apm::E_Pointer;
    *result = nullptr;
    // *result is already null for every failing path; only IUnknown and IOptionsWindowHost are
    // answered.
    if (!(iid == apm::IID_IUnknown || iid == apm::IID_IOptionsWindowHost))
        return apm::E_NoInterface;
    // The reference is added before the pointer is handed out, because the caller will Release it.
    AddRef();
    *result = static_cast<apm::IOptionsWindowHost*>(this);
    return apm::S_Ok;
}

std::uint32_t COptionsWindowHost::AddRef()
{
    // An increment needs no ordering; the new count is returned.
    return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t COptionsWindowHost::Release()
{
    // acq_rel makes every earlier use of the object visible to the thread that drops the last
    // reference and deletes it.
    const std::uint32_t left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    // left is a local copy, so returning it after the delete does not touch the object.
    return left;
}

// Nothing may leave these two as an exception: the manager calls them through its
// interface, and its callers are not ready for one.
apm::HResult COptionsWindowHost::ShowWriterOptions(apm::IPluginItem* item, apm::IPluginOptions* options,
                                                   void* ownerWindow)
{
    if (!options)
        return apm::E_Pointer;
    try {
        // A null item or an empty display name gives the caption "Writer options".
        const char* name = item ? item->DisplayName() : nullptr;
        CWriterOptionsDialog dialog(*options, name && *name ? name : "Writer");
        // Run returns only when the modal dialog has closed, so the dialog and its rows can live
        // on this stack frame.
        return dialog.Run(WindowFromOwner(ownerWindow));
    } catch (...) {
        // Any exception, for example std::bad_alloc while building rows or strings, becomes
        // E_Fail.
        return apm::E_Fail;
    }
}

apm::HResult COptionsWindowHost::ShowManagerSettings(apm::IPluginManager* manager, void* ownerWindow)
{
    if (!manager)
        return apm::E_Pointer;
    try {
        // The plug-in list is read in the constructor, inside the try, so an exception from that
        // reading also becomes E_Fail.
        CManagerSettingsDialog dialog(*manager);
        return dialog.Run(WindowFromOwner(ownerWindow));
    } catch (...) {
        return apm::E_Fail;
    }
}

} // namespace quen::processing
