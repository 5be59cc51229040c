#pragma once
// Helpers for menu tests: a test menu bar, a responder installed for one scope, the place
// where pictures of menus are written.

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/winsys/core/Input.h"
#include "platform/winsys/headless/Headless.h"
#include "platform/winsys/menus/Menu.h"
#include "tests/platform/winsys/core/WinsysTestSupport.h"

namespace quen::test {

using namespace quen::winsys;

// Command ids of the test menu.
enum : std::uint32_t {
    IdNew = 100,
    IdOpen = 101,
    IdSave = 102,
    IdExit = 103,
    IdUndo = 200,
    IdCut = 201,
    IdPaste = 202,
    IdZoomIn = 300,
    IdZoomOut = 301,
    IdAbout = 400,
};

// "&File" (New, Open, Save, -, Exit), "&Edit" (Undo, Cut, Paste, Zoom > (In, Out)), "&Help" (About).
inline MenuHandle makeTestBar()
{
    const MenuHandle file = createPopupMenu();
    appendMenu(file, MF_STRING, IdNew, "&New\tCtrl+N");
    appendMenu(file, MF_STRING, IdOpen, "&Open...\tCtrl+O");
    appendMenu(file, MF_STRING, IdSave, "&Save\tCtrl+S");
    appendMenu(file, MF_SEPARATOR, 0);
    appendMenu(file, MF_STRING, IdExit, "E&xit");
    const MenuHandle zoom = createPopupMenu();
    appendMenu(zoom, MF_STRING, IdZoomIn, "Zoom &in");
    appendMenu(zoom, MF_STRING, IdZoomOut, "Zoom &out");
    const MenuHandle edit = createPopupMenu();
    appendMenu(edit, MF_STRING, IdUndo, "&Undo\tCtrl+Z");
    appendMenu(edit, MF_STRING | MF_CHECKED, IdCut, "Cu&t\tCtrl+X");
    appendMenu(edit, MF_STRING | MF_GRAYED, IdPaste, "&Paste\tCtrl+V");
    appendMenu(edit, MF_POPUP, zoom.id(), "&Zoom");
    const MenuHandle help = createPopupMenu();
    appendMenu(help, MF_STRING, IdAbout, "&About");
    const MenuHandle bar = createMenu();
    appendMenu(bar, MF_POPUP, file.id(), "&File");
    appendMenu(bar, MF_POPUP, edit.id(), "&Edit");
    appendMenu(bar, MF_POPUP, help.id(), "&Help");
    return bar;
}

// Installs a responder for one scope (null function: none).
class ScopedResponder {
public:
    explicit ScopedResponder(std::function<void(const ModalLoop&)> respond)
    {
        headless::setModalResponder(std::move(respond));
    }
    ~ScopedResponder() { headless::setModalResponder(std::shared_ptr<headless::ModalResponder>()); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;
};

// Where pictures go: $QUEN_TEST_PICTURES when set (kept for looking at), else the folder given.
inline std::string picturePath(const std::string& fallbackFolder, const std::string& name)
{
    if (const char* dir = std::getenv("QUEN_TEST_PICTURES"); dir && *dir)
        return std::string(dir) + "/" + name;
    return fallbackFolder + name;
}

// The center of a screen rectangle in a window's client coordinates (for injectClick).
inline Point clientCenter(WindowHandle hwnd, const Rect& screen)
{
    return screenToClient(hwnd, {(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2});
}

// Clicks the center of a menu item (of the window's bar or an open popup).
inline bool clickMenuItem(WindowHandle hwnd, MenuHandle menu, int position)
{
    Rect r;
    if (!getMenuItemRect(hwnd, menu, position, r))
        return false;
    return injectClick(hwnd, clientCenter(hwnd, r));
}

} // namespace quen::test
