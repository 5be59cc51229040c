#pragma once
// Inside the bars: class registration (each window class's file has one) and the geometry
// the control bar and the floating window share. Not part of the public interface.

#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/Geometry.h"

namespace quen::winsys::bars {

class DockSite;

void registerToolbar();
void registerStatusBar();
void registerControlBar();
void registerMiniFrame();
void registerDockOutline();
// All of them (done when the library loads).
void registerBarClasses();

// Control bar decoration: the border around the content, the gripper's thickness.
inline constexpr int BarBorder = 2;
inline constexpr int GripperSize = 8;

// Floating window decoration: the frame around the bar and its caption strip.
inline constexpr int MiniBorder = 3;
int miniCaptionHeight();
// Ties a floating window to the site and the bar it holds (null site: it forgets them).
void attachMiniFrame(WindowHandle mini, DockSite* site, WindowHandle bar);

// How far inside a side's innermost row a dragged bar still docks.
inline constexpr int DockSnap = 24;
// How far the mouse must move with the button down before a drag starts.
inline constexpr int DragThreshold = 4;

} // namespace quen::winsys::bars
