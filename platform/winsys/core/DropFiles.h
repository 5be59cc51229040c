#pragma once
// Dropped files: a window that accepts files (dragAcceptFiles, the style WS_EX_ACCEPTFILES)
// gets WM_DROPFILES when files are dropped on it or on a child of it that does not accept
// them itself. wParam is a drop handle, through which the receiver reads the paths and the
// point of the drop, and which it then gives back with dragFinish (as the system's HDROP).
//
// Where drops come from: the X11 backend's drag and drop (XDND, text/uri-list) from other
// programs; injectDropFiles from tests and from the headless backend's users.
//
// Handles are numbers, not pointers: a handle that was never given or is already finished
// reads as a drop of no files. Every function may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winsys/core/Types.h"

namespace quen::winsys {

using DropHandle = WParam;

// Sets or clears WS_EX_ACCEPTFILES (DragAcceptFiles) and tells the display: the X11 backend
// announces drag and drop (XdndAware) on the X window of the window's root window while a
// window of that tree accepts files. False for no window.
bool dragAcceptFiles(WindowHandle hwnd, bool accept);

// The window that takes files dropped at a screen point: the window there, or its nearest
// ancestor that accepts files; null when none does or the window's root window is disabled
// (a modal dialog runs over it).
WindowHandle dropTargetAt(Point screen);

// Files dropped at a screen point: WM_DROPFILES is posted to the window that takes them.
// False (nothing posted) when no window there accepts files or there are no paths.
bool dropFiles(Point screen, std::vector<std::string> paths);
// The same at a point of a window's client area.
bool injectDropFiles(WindowHandle hwnd, Point client, std::vector<std::string> paths);

// The number of files of a drop (DragQueryFile with index 0xFFFFFFFF).
std::uint32_t dragQueryFileCount(DropHandle drop);
// One path (DragQueryFile); empty for an index past the end.
std::string dragQueryFile(DropHandle drop, std::uint32_t index);
// The point of the drop in the client coordinates of the window that got WM_DROPFILES
// (DragQueryPoint); true when it lies in that window's client area.
bool dragQueryPoint(DropHandle drop, Point& point);
// Releases the drop (DragFinish); the handle reads as empty afterwards.
void dragFinish(DropHandle drop);

} // namespace quen::winsys
