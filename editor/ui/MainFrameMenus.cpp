// The frame's menus: the processing plug-ins inserted by their menu paths, the Windows menu
// of every live editor window, its commands, and dropped files.

#include "editor/processing/PluginCatalogue.h"
#include "editor/ui/MainFrame.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::ui {

using namespace winsys;
namespace res = resources;

namespace {

// The category words of plug-in menu paths, in the user's language.
std::string categoryText(const std::string& word, const std::function<std::string(std::uint32_t)>& load)
{
    if (word == "VOLUME")
        return load(res::IDS_MENU_VOLUME);
    if (word == "TOOLS")
        return load(res::IDS_MENU_TOOLS);
    if (word == "EFFECTS")
        return load(res::IDS_MENU_EFFECTS);
    if (word == "ENHANCEMENT")
        return load(res::IDS_MENU_ENHANCEMENT);
    return word;
}

// The submenu of menu whose item text is text; null when none.
MenuHandle findSubmenu(MenuHandle menu, const std::string& text)
{
    const int count = getMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const MenuHandle sub = getSubMenu(menu, i);
        if (sub && getMenuString(menu, static_cast<std::uint32_t>(i), MF_BYPOSITION) == text)
            return sub;
    }
    return {};
}

// The menu bar's first four menus (File, Edit, View, Sound) stay in front of the plug-in
// menus.
constexpr std::uint32_t kFirstPluginMenu = 4;

} // namespace

void CMainFrame::InsertMenuPath(const std::string& path, std::uint32_t commandId)
{
    const MenuHandle bar = GetMenu();
    if (!bar)
        return;
    const auto load = [this](std::uint32_t id) { return LoadString(id); };
    MenuHandle menu = bar;
    std::string rest = path;
    for (std::size_t slash; (slash = rest.find('\\')) != std::string::npos;) {
        const std::string text = categoryText(rest.substr(0, slash), load);
        rest.erase(0, slash + 1);
        MenuHandle sub = findSubmenu(menu, text);
        if (!sub) {
            sub = createPopupMenu();
            if (menu == bar)
                insertMenu(bar, kFirstPluginMenu, MF_BYPOSITION | MF_POPUP, sub.value, text);
            else
                appendMenu(menu, MF_POPUP, sub.value, text);
        }
        menu = sub;
    }
    if (rest == "SEPARATOR")
        appendMenu(menu, MF_SEPARATOR, 0);
    else if (!rest.empty())
        appendMenu(menu, MF_STRING, commandId, rest);
}

void CMainFrame::BuildMenu()
{
    for (const processing::PluginMenuItem& item : processing::CPluginCatalogue::Process().MenuItems())
        if (item.commandId >= static_cast<std::int32_t>(processing::CPluginCatalogue::FirstCommandId) && item.commandId <= 3000)
            InsertMenuPath(item.path, static_cast<std::uint32_t>(item.commandId));
    InsertMenuPath("ENHANCEMENT\\SEPARATOR", 0);
    InsertMenuPath("ENHANCEMENT\\" + LoadString(res::IDS_MENU_NOISE_ANALYSIS), ID_NOISE_ANALYSIS);
    DrawMenuBar();
}

void CMainFrame::OnUpdatePluginCommand(framework::CCmdUI* ui)
{
    // The view answers for the plug-ins it can run; what reaches the frame has no view to run
    // in.
    ui->Enable(false);
}

void CMainFrame::OnInitMenu(MenuHandle menu)
{
    CKelvoFrameWnd::OnInitMenu(menu);
    UpdateWindowsMenu();
}

void CMainFrame::UpdateWindowsMenu()
{
    const MenuHandle bar = GetMenu();
    const int menus = getMenuItemCount(bar);
    if (menus < 3)
        return;
    // The Windows menu is the third from the end of the menu bar.
    const MenuHandle windows = getSubMenu(bar, menus - 3);
    if (!windows)
        return;
    // Everything but the separator and "close all windows" at its end goes.
    while (getMenuItemCount(windows) > 2)
        deleteMenu(windows, 0, MF_BYPOSITION);
    std::vector<WindowEntry> entries;
    if (const auto list = CurrentHooks().editorWindows)
        entries = list();
    const std::string untitled = LoadString(res::IDS_UNTITLED_RECORDING);
    const std::size_t count = std::min<std::size_t>(entries.size(), ID_WINDOW_LAST - ID_WINDOW_FIRST + 1);
    for (std::size_t i = 0; i < count; ++i)
        insertMenu(windows, static_cast<std::uint32_t>(i), MF_BYPOSITION | MF_STRING,
            ID_WINDOW_FIRST + i, entries[i].path.empty() ? untitled : entries[i].path);
}

void CMainFrame::OnWindowList(std::uint32_t id)
{
    if (const auto activate = CurrentHooks().activateWindow)
        activate(id - ID_WINDOW_FIRST);
}

void CMainFrame::OpenDroppedFiles(const std::vector<std::string>& paths)
{
    const auto open = CurrentHooks().openFile;
    if (!open)
        return;
    // The first file goes where a recent file would (this window when it holds no audio),
    // every further one into a window of its own.
    for (std::size_t i = 0; i < paths.size(); ++i)
        open(i == 0 ? m_hWnd : WindowHandle{}, paths[i]);
}

} // namespace quen::ui
