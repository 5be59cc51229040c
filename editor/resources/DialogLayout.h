#pragma once
// Building blocks for the dialog templates (internal to the resource module): one metric
// for every dialog, and one function per kind of control with its usual styles.
//
// Metrics (pixels at 96 dpi, 8-point sans): margins 11; push buttons 75 x 23, 6 apart;
// edits and closed combo boxes 21 high; labels 13 high; check boxes and radio buttons 17
// high, 21 apart in a column; OK and Cancel sit at the bottom right.
//
// Every control that takes the focus is a tab stop; radio buttons of one group follow each
// other with the Group style on the first only, and every other focusable control carries
// Group, so arrow keys move only within radio groups.

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"

#include <string>
#include <utility>
#include <vector>

namespace quen::resources::layout {

using winsys::DialogItemResource;
using winsys::DialogResource;
using winsys::ResourceRect;
namespace st = winsys::style;
namespace cls = winsys::controlclass;

inline constexpr int kMargin = 11;
inline constexpr int kButtonWidth = 75;
inline constexpr int kButtonHeight = 23;
inline constexpr int kButtonGap = 6;
inline constexpr int kEditHeight = 21;
inline constexpr int kLabelHeight = 13;
inline constexpr int kCheckHeight = 17;
inline constexpr int kCheckPitch = 21;
inline constexpr int kLabelToField = 4;   // label bottom to its field
inline constexpr int kRowGap = 11;        // between field rows
inline constexpr int kBrowseWidth = 27;   // "..." buttons
inline constexpr int kSpinWidth = 17;

inline constexpr std::uint32_t kBase = st::Child | st::Visible;
inline constexpr std::uint32_t kFocusable = kBase | st::TabStop | st::Group;

inline DialogItemResource control(std::uint32_t id, const char* className, std::string text,
                                  ResourceRect rect, std::uint32_t style)
{
    return DialogItemResource{id, className, std::move(text), rect, style};
}

inline DialogItemResource label(std::string text, int x, int y, int w, int h = kLabelHeight,
                                std::uint32_t id = IDC_STATIC)
{
    return control(id, cls::Static, std::move(text), {x, y, w, h}, kBase | st::StaticLeft);
}

inline DialogItemResource button(std::uint32_t id, std::string text, int x, int y,
                                 int w = kButtonWidth, bool isDefault = false)
{
    return control(id, cls::Button, std::move(text), {x, y, w, kButtonHeight},
                   kFocusable | (isDefault ? st::DefPushButton : st::PushButton));
}

inline DialogItemResource checkBox(std::uint32_t id, std::string text, int x, int y, int w)
{
    return control(id, cls::Button, std::move(text), {x, y, w, kCheckHeight},
                   kFocusable | st::AutoCheckBox);
}

// firstOfGroup: the first radio button of a group (Group and TabStop).
inline DialogItemResource radio(std::uint32_t id, std::string text, int x, int y, int w,
                                bool firstOfGroup)
{
    return control(id, cls::Button, std::move(text), {x, y, w, kCheckHeight},
                   kBase | st::AutoRadioButton | (firstOfGroup ? st::Group | st::TabStop : 0u));
}

inline DialogItemResource groupBox(std::uint32_t id, std::string text, ResourceRect rect)
{
    return control(id, cls::Button, std::move(text), rect, kBase | st::GroupBox);
}

inline DialogItemResource edit(std::uint32_t id, int x, int y, int w, std::uint32_t extra = 0)
{
    return control(id, cls::Edit, "", {x, y, w, kEditHeight},
                   kFocusable | st::Border | st::EditAutoHScroll | extra);
}

inline DialogItemResource dropDownList(std::uint32_t id, int x, int y, int w)
{
    return control(id, cls::ComboBox, "", {x, y, w, kEditHeight},
                   kFocusable | st::VScroll | st::ComboDropDownList);
}

inline DialogItemResource dropDownEdit(std::uint32_t id, int x, int y, int w)
{
    return control(id, cls::ComboBox, "", {x, y, w, kEditHeight},
                   kFocusable | st::VScroll | st::ComboDropDown);
}

inline DialogItemResource spin(std::uint32_t id, int x, int y)
{
    return control(id, cls::UpDown, "", {x, y, kSpinWidth, kEditHeight}, kBase);
}

// A control of one of the custom classes (customclass), or a placeholder.
inline DialogItemResource custom(std::uint32_t id, const char* className, ResourceRect rect,
                                 std::uint32_t style = kBase)
{
    return control(id, className, "", rect, style);
}

// OK ("Да", default) and Cancel ("Отмена") at the bottom right of a client area of width w,
// their top at y.
inline void addOkCancel(std::vector<DialogItemResource>& items, int w, int y)
{
    const int cancelX = w - kMargin - kButtonWidth;
    items.push_back(button(IDOK, "Да", cancelX - kButtonGap - kButtonWidth, y, kButtonWidth, true));
    items.push_back(button(IDCANCEL, "Отмена", cancelX, y));
}

// Client height of a dialog whose last row of buttons starts at y.
inline constexpr int heightBelowButtons(int y) { return y + kButtonHeight + kMargin; }

inline DialogResource modalDialog(std::uint32_t id, std::string caption, int w, int h,
                                  std::vector<DialogItemResource> items)
{
    DialogResource d{id, std::move(caption), {0, 0, w, h}};
    d.items = std::move(items);
    return d;
}

inline DialogResource dialogBar(std::uint32_t id, int w, int h, std::vector<DialogItemResource> items)
{
    DialogResource d{id, "", {0, 0, w, h}};
    d.style = kDialogBarStyle;
    d.items = std::move(items);
    return d;
}

inline DialogResource propertyPage(std::uint32_t id, std::string caption, int w, int h,
                                   std::vector<DialogItemResource> items)
{
    DialogResource d{id, std::move(caption), {0, 0, w, h}};
    d.style = kPropertyPageStyle;
    d.items = std::move(items);
    return d;
}

// Subsystem parts of the dialog list (each in its own file).
std::vector<DialogResource> frameDialogs();      // 100, 128, 170, 6015, 6030, 6034, 6036
std::vector<DialogResource> deviceDialogs();     // 131, 136, 148, 154
std::vector<DialogResource> processingDialogs(); // 134, 167, 6059, 6061, 6062
std::vector<DialogResource> settingsDialogs();   // 151, 152, 6005, 6040

} // namespace quen::resources::layout
