#pragma once
// Control bars: the frame of a toolbar or a dialog bar that docks along a side of its frame
// window or floats in a small tool window (platform/winsys/bars/DockSite.h does that).
//
// A control bar ("QuenControlBar") is a child window holding one content window (a toolbar,
// a dialog built from a template) below or beside its gripper. It stands in one of three
// modes (BarMode): docked along the top or bottom, docked along a side, or floating; it asks
// its content for its size in a mode (BARM_CALCSIZE) and tells it the mode (BARM_SETMODE).
// The messages its content sends up (WM_COMMAND, WM_NOTIFY, WM_HSCROLL, WM_VSCROLL) go on to
// the bar's owner, the frame, wherever the bar stands. Its title (the window text) names the
// floating window. Pressing the gripper starts dragging the bar (through its dock site);
// double-clicking it floats the bar or docks it back.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys::bars {

class DockSite;

inline constexpr const char* ControlBarClass = "QuenControlBar";
inline constexpr const char* MiniFrameClass = "QuenMiniFrame";

// A hidden control bar, child of frame, owned by it (the frame gets its content's messages).
// barStyle holds CBRS_* bits (CBRS_GRIPPER, CBRS_TOOLTIPS, CBRS_FLYBY, CBRS_SIZE_DYNAMIC, the
// side it first stands on); the window styles (WS_VISIBLE ...) are given apart.
WindowHandle createControlBar(WindowHandle frame, int id, std::string_view title, std::uint32_t barStyle,
                              std::uint32_t windowStyle = WS_CHILD | WS_VISIBLE);
bool isControlBar(WindowHandle hwnd);

// The content fills the bar (less its gripper and border). The bar becomes its parent.
bool setBarContent(WindowHandle bar, WindowHandle content);
WindowHandle getBarContent(WindowHandle bar);

// A dialog bar: a control bar whose content is a child dialog made from the template (its
// controls notify the frame). Null with *error set when the dialog cannot be made.
WindowHandle createDialogBar(WindowHandle frame, const DialogResource& dialog, int id, std::string_view title,
                             std::uint32_t barStyle, std::string* error = nullptr,
                             std::uint32_t windowStyle = WS_CHILD | WS_VISIBLE);

std::uint32_t getBarStyle(WindowHandle bar);
void setBarStyle(WindowHandle bar, std::uint32_t barStyle);
// The sides (CBRS_ALIGN_*) a bar may be dragged to; 0 (the start) keeps it where it is put.
void enableBarDocking(WindowHandle bar, std::uint32_t sides);
std::uint32_t getBarDocking(WindowHandle bar);
WindowHandle getBarOwner(WindowHandle bar);

// The whole bar's size in a mode (content, gripper and border); request is what a floating,
// resizable bar is offered ({0, 0}: its natural size).
Size calcBarSize(WindowHandle bar, BarMode mode, Size request = {});
BarMode getBarMode(WindowHandle bar);
// Puts the bar (and its content) in a mode; the caller moves it.
void setBarMode(WindowHandle bar, BarMode mode);

// The dock site that moves the bar when it is dragged (null: dragging does nothing).
void setBarDockSite(WindowHandle bar, DockSite* site);
DockSite* getBarDockSite(WindowHandle bar);

// The gripper's area (client coordinates; empty when the bar has none in its mode).
Rect getBarGripper(WindowHandle bar);

} // namespace quen::winsys::bars
