#pragma once
// The standard controls: window classes of the system's names, registered when the library
// loads (registerStandardControls registers them again after a test unregistered them):
//
//   "Static"            text (SS_LEFT/CENTER/RIGHT, SS_NOTIFY), icon (SS_ICON), frames, etched lines
//   "Button"            push / default push (text, BS_ICON, BS_BITMAP), check box, auto check box,
//                       3-state, radio, auto radio, group box
//   "Edit"              single- and multi-line, caret, selection, clipboard (CF_TEXT UTF-8),
//                       ES_NUMBER, ES_READONLY, ES_PASSWORD, undo
//   "ComboBox"          drop-down list and editable drop-down; the list is a "ComboLBox" popup
//   "ListBox"           single, LBS_MULTIPLESEL and LBS_EXTENDEDSEL selection
//   "SysListView32"     report view: columns, full-row select, in-place label editing
//   "msctls_updown32"   spin with buddy
//   "msctls_progress32" progress bar
//   "ScrollBar"         horizontal and vertical scroll bar controls
//   "SysTabControl32"   tabs
//   "tooltips_class32"  tooltips
//
// Messages, styles and notification codes are in controls/Messages.h. Every control paints
// with the gdi layer in the system colours, takes its font from WM_SETFONT (a dialog sends
// its template font), asks its parent for colours with WM_CTLCOLOR*, notifies its parent
// with WM_COMMAND (classic controls) or WM_NOTIFY (common controls), and answers
// WM_GETDLGCODE for the dialog manager's keyboard navigation.

#include <string>
#include <string_view>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/DeviceContext.h"
#include "platform/winsys/gdi/GdiObjects.h"

namespace quen::winsys {

// Registers every standard control class that is not registered (done at load time).
void registerStandardControls();
// True for the class names above (any case of letters), "ComboLBox" included.
bool isStandardControlClass(std::string_view className);

// Draws a stock icon (IDI_*) into the rectangle (32 x 32 is its natural size).
void drawStockIcon(DeviceContext& dc, const Rect& rect, int iconId);

// The font a window draws with: its WM_GETFONT answer, else the default GUI font.
Font windowFont(WindowHandle hwnd);

// Scroll bar controls (SB_CTL) through the system's calls; SB_HORZ / SB_VERT name window
// scroll bars, which this window system does not draw (they answer false / 0).
bool setScrollInfo(WindowHandle hwnd, int bar, const ScrollInfo& info, bool redraw = true);
bool getScrollInfo(WindowHandle hwnd, int bar, ScrollInfo& info);
int setScrollPos(WindowHandle hwnd, int bar, int pos, bool redraw = true);
int getScrollPos(WindowHandle hwnd, int bar);
bool setScrollRange(WindowHandle hwnd, int bar, int min, int max, bool redraw = true);

} // namespace quen::winsys
