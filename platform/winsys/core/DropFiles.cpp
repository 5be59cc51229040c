#include "platform/winsys/core/DropFiles.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::winsys {

namespace {

struct Drop {
    std::vector<std::string> paths;
    Point point;        // client coordinates of the receiver
    bool inClient = false;
};

struct DropTable {
    std::mutex mutex; // guards everything below
    std::unordered_map<DropHandle, Drop> drops;
    DropHandle next = 1; // 64 bits: never wraps, so a handle is never given twice
};

DropTable& dropTable()
{
    static auto* table = new DropTable; // never destroyed: drops may be read during exit
    return *table;
}

bool acceptsFiles(WindowHandle hwnd)
{
    return (static_cast<std::uint32_t>(getWindowLongPtr(hwnd, GWL_EXSTYLE)) & WS_EX_ACCEPTFILES) != 0;
}

// Whether the window or one of its descendants accepts files.
bool treeAcceptsFiles(WindowHandle root)
{
    bool any = acceptsFiles(root);
    if (!any)
        enumChildWindows(root, [&](WindowHandle child) {
            any = acceptsFiles(child);
            return !any;
        });
    return any;
}

} // namespace

bool dragAcceptFiles(WindowHandle hwnd, bool accept)
{
    if (!isWindow(hwnd))
        return false;
    const auto exStyle = static_cast<std::uint32_t>(getWindowLongPtr(hwnd, GWL_EXSTYLE));
    setWindowLongPtr(hwnd, GWL_EXSTYLE, accept ? (exStyle | WS_EX_ACCEPTFILES) : (exStyle & ~WS_EX_ACCEPTFILES));
    // The driver hears about it on the window's own thread.
    const WindowHandle root = getAncestor(hwnd, GA_ROOT);
    runOnWindowThread(root, [root] { driver().setAcceptFiles(root, treeAcceptsFiles(root)); });
    return true;
}

WindowHandle dropTargetAt(Point screen)
{
    const WindowHandle under = windowFromPoint(screen);
    // A window a modal dialog has disabled takes no files, as it takes no other input.
    if (!under || !isWindowEnabled(getAncestor(under, GA_ROOT)))
        return {};
    for (WindowHandle hwnd = under; hwnd; hwnd = getAncestor(hwnd, GA_PARENT))
        if (acceptsFiles(hwnd))
            return hwnd;
    return {};
}

bool dropFiles(Point screen, std::vector<std::string> paths)
{
    if (paths.empty())
        return false;
    const WindowHandle target = dropTargetAt(screen);
    if (!target)
        return false;
    Drop drop;
    drop.paths = std::move(paths);
    drop.point = screenToClient(target, screen);
    drop.inClient = getClientRect(target).contains(drop.point);
    DropHandle handle = 0;
    {
        DropTable& table = dropTable();
        std::lock_guard lock(table.mutex);
        handle = table.next++;
        table.drops.emplace(handle, std::move(drop));
    }
    if (postMessage(target, WM_DROPFILES, handle, 0))
        return true;
    dragFinish(handle);
    return false;
}

bool injectDropFiles(WindowHandle hwnd, Point client, std::vector<std::string> paths)
{
    return isWindow(hwnd) && dropFiles(clientToScreen(hwnd, client), std::move(paths));
}

std::uint32_t dragQueryFileCount(DropHandle handle)
{
    DropTable& table = dropTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.drops.find(handle);
    return it == table.drops.end() ? 0 : static_cast<std::uint32_t>(it->second.paths.size());
}

std::string dragQueryFile(DropHandle handle, std::uint32_t index)
{
    DropTable& table = dropTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.drops.find(handle);
    if (it == table.drops.end() || index >= it->second.paths.size())
        return {};
    return it->second.paths[index];
}

bool dragQueryPoint(DropHandle handle, Point& point)
{
    DropTable& table = dropTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.drops.find(handle);
    if (it == table.drops.end())
        return false;
    point = it->second.point;
    return it->second.inClient;
}

void dragFinish(DropHandle handle)
{
    DropTable& table = dropTable();
    std::lock_guard lock(table.mutex);
    table.drops.erase(handle);
}

} // namespace quen::winsys
