#pragma once
// The data a resource module holds: string tables, menus, accelerators and dialog
// templates. Plain data, so the editor's resources are written as tables and the window
// system builds windows, menus and dialogs from them. Numbers (ids, styles, key codes)
// are the system's own.

#include <cstdint>
#include <string>
#include <vector>

namespace quen::winsys {

// ---- Window and control styles (the system's bit values) -------------------------------
namespace style {
constexpr std::uint32_t Child = 0x40000000;      // WS_CHILD
constexpr std::uint32_t Visible = 0x10000000;    // WS_VISIBLE
constexpr std::uint32_t Disabled = 0x08000000;   // WS_DISABLED
constexpr std::uint32_t Border = 0x00800000;     // WS_BORDER
constexpr std::uint32_t VScroll = 0x00200000;    // WS_VSCROLL
constexpr std::uint32_t HScroll = 0x00100000;    // WS_HSCROLL
constexpr std::uint32_t Group = 0x00020000;      // WS_GROUP
constexpr std::uint32_t TabStop = 0x00010000;    // WS_TABSTOP
constexpr std::uint32_t Caption = 0x00C00000;    // WS_CAPTION
constexpr std::uint32_t SysMenu = 0x00080000;    // WS_SYSMENU
constexpr std::uint32_t ThickFrame = 0x00040000; // WS_THICKFRAME
constexpr std::uint32_t Popup = 0x80000000;      // WS_POPUP
constexpr std::uint32_t OverlappedWindow = 0x00CF0000; // WS_OVERLAPPEDWINDOW

// Buttons
constexpr std::uint32_t PushButton = 0x0;        // BS_PUSHBUTTON
constexpr std::uint32_t DefPushButton = 0x1;     // BS_DEFPUSHBUTTON
constexpr std::uint32_t CheckBox = 0x2;          // BS_CHECKBOX
constexpr std::uint32_t AutoCheckBox = 0x3;      // BS_AUTOCHECKBOX
constexpr std::uint32_t RadioButton = 0x4;       // BS_RADIOBUTTON
constexpr std::uint32_t GroupBox = 0x7;          // BS_GROUPBOX
constexpr std::uint32_t AutoRadioButton = 0x9;   // BS_AUTORADIOBUTTON
constexpr std::uint32_t ButtonIcon = 0x40;       // BS_ICON
// Statics
constexpr std::uint32_t StaticLeft = 0x0;        // SS_LEFT
constexpr std::uint32_t StaticCenter = 0x1;      // SS_CENTER
constexpr std::uint32_t StaticRight = 0x2;       // SS_RIGHT
constexpr std::uint32_t StaticNotify = 0x100;    // SS_NOTIFY
// Edits
constexpr std::uint32_t EditMultiLine = 0x4;     // ES_MULTILINE
constexpr std::uint32_t EditAutoHScroll = 0x80;  // ES_AUTOHSCROLL
constexpr std::uint32_t EditReadOnly = 0x800;    // ES_READONLY
constexpr std::uint32_t EditNumber = 0x2000;     // ES_NUMBER
// Combo boxes
constexpr std::uint32_t ComboDropDown = 0x2;     // CBS_DROPDOWN (editable)
constexpr std::uint32_t ComboDropDownList = 0x3; // CBS_DROPDOWNLIST
// List boxes
constexpr std::uint32_t ListNotify = 0x1;        // LBS_NOTIFY
constexpr std::uint32_t ListExtendedSel = 0x800; // LBS_EXTENDEDSEL
// Report list views
constexpr std::uint32_t ListViewReport = 0x1;    // LVS_REPORT
constexpr std::uint32_t ListViewSingleSel = 0x4; // LVS_SINGLESEL
constexpr std::uint32_t ListViewEditLabels = 0x200; // LVS_EDITLABELS
// Dialogs
constexpr std::uint32_t DialogModalFrame = 0x80; // DS_MODALFRAME
constexpr std::uint32_t DialogSetFont = 0x40;    // DS_SETFONT
} // namespace style

// ---- Control classes named on templates -----------------------------------------------
namespace controlclass {
inline constexpr const char* Button = "Button";
inline constexpr const char* Static = "Static";
inline constexpr const char* Edit = "Edit";
inline constexpr const char* ComboBox = "ComboBox";
inline constexpr const char* ListBox = "ListBox";
inline constexpr const char* ScrollBar = "ScrollBar";
inline constexpr const char* ListView = "SysListView32";
inline constexpr const char* UpDown = "msctls_updown32";
inline constexpr const char* Progress = "msctls_progress32";
inline constexpr const char* TabControl = "SysTabControl32";
inline constexpr const char* Tooltip = "tooltips_class32";
inline constexpr const char* TrackBar = "msctls_trackbar32";
} // namespace controlclass

// A rectangle in pixels at 96 dots per inch (scaled with the display).
struct ResourceRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct StringResource {
    std::uint32_t id;
    std::string text;
};

// One menu entry. A separator has id 0, no text and no children; a popup has children.
struct MenuItemResource {
    std::uint32_t id = 0;
    std::string text;        // "&" marks the mnemonic, "\t" starts the shortcut text
    std::vector<MenuItemResource> children;
    bool separator = false;
    bool checked = false;
    bool grayed = false;
};

struct MenuResource {
    std::uint32_t id;
    std::vector<MenuItemResource> items; // for a menu bar: its popups
};

// Accelerator flags (the system's values).
namespace accel {
constexpr std::uint16_t VirtKey = 0x01; // FVIRTKEY
constexpr std::uint16_t Shift = 0x04;   // FSHIFT
constexpr std::uint16_t Control = 0x08; // FCONTROL
constexpr std::uint16_t Alt = 0x10;     // FALT
} // namespace accel

struct AcceleratorEntry {
    std::uint16_t flags;
    std::uint16_t key;       // virtual-key code (the system's numbers)
    std::uint32_t commandId;
};

struct AcceleratorResource {
    std::uint32_t id;
    std::vector<AcceleratorEntry> entries;
};

struct DialogItemResource {
    std::uint32_t id;          // control id (0xFFFF = static without id)
    std::string className;     // one of controlclass, or a custom registered class
    std::string text;
    ResourceRect rect;
    std::uint32_t style = style::Child | style::Visible;
};

struct DialogResource {
    std::uint32_t id;
    std::string caption;
    ResourceRect rect;         // client size in width/height; left/top as placement hint
    std::uint32_t style = style::Popup | style::Caption | style::SysMenu | style::DialogModalFrame;
    std::string fontName = "MS Sans Serif";
    int fontPointSize = 8;
    std::vector<DialogItemResource> items;
};

// Translation entry of a language dictionary: the resource text and its translation.
struct DictionaryEntry {
    std::string original;
    std::string translated;
};

} // namespace quen::winsys
