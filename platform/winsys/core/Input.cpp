#include "platform/winsys/core/Input.h"

#include <array>
#include <mutex>

#include "platform/base/Time.h"
#include "platform/winsys/core/Internal.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/Utf8.h"

namespace quen::winsys {
namespace detail {
namespace {

// The input state of the "hardware": keys and buttons as injected, and the cursor.
struct AsyncInput {
    std::mutex mutex; // the input lock: guards keys and cursor
    std::array<std::uint8_t, 256> keys{};
    Point cursor{0, 0};
};

AsyncInput& asyncInput()
{
    static auto* input = new AsyncInput; // never destroyed
    return *input;
}

// Scan codes (set 1) of the keys whose side matters; right Ctrl and Alt are extended keys.
constexpr std::uint32_t ScanLShift = 0x2A;
constexpr std::uint32_t ScanRShift = 0x36;
constexpr std::uint32_t ScanCtrl = 0x1D;
constexpr std::uint32_t ScanAlt = 0x38;

void setKey(std::array<std::uint8_t, 256>& keys, int vk, bool down)
{
    std::uint8_t& k = keys[static_cast<std::size_t>(vk) & 0xFF];
    if (down && !(k & 0x80))
        k ^= 0x01; // each press toggles
    k = static_cast<std::uint8_t>(down ? (k | 0x80) : (k & ~0x80));
}

// Sets a side key and its generic key (down while either side is).
void setSidedKey(std::array<std::uint8_t, 256>& keys, int vk, bool down)
{
    setKey(keys, vk, down);
    int generic = 0;
    int left = 0;
    switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: generic = VK_SHIFT; left = VK_LSHIFT; break;
    case VK_LCONTROL: case VK_RCONTROL: generic = VK_CONTROL; left = VK_LCONTROL; break;
    case VK_LMENU: case VK_RMENU: generic = VK_MENU; left = VK_LMENU; break;
    default: return;
    }
    const bool any = (keys[static_cast<std::size_t>(left)] & 0x80) || (keys[static_cast<std::size_t>(left + 1)] & 0x80);
    setKey(keys, generic, any);
}

// Generic Shift/Ctrl/Alt stand for their left key.
int sidedKey(int vk)
{
    switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return vk;
    }
}

int genericKey(int vk)
{
    switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

// The side key a key message stands for, from its scan code and extended bit.
int sidedKeyOfMessage(const Message& msg)
{
    const auto vk = static_cast<int>(msg.wParam);
    const auto scan = static_cast<std::uint32_t>((msg.lParam >> 16) & 0xFF);
    const bool extended = (msg.lParam >> 24) & 1;
    switch (vk) {
    case VK_SHIFT: return scan == ScanRShift ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return vk;
    }
}

std::uint32_t mouseKeyFlags(const std::array<std::uint8_t, 256>& keys)
{
    std::uint32_t mk = 0;
    if (keys[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
    return mk;
}

// The button a mouse message presses (> 0) or releases (< 0); 0 for none.
int buttonChange(std::uint32_t message)
{
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: return VK_LBUTTON;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: return VK_RBUTTON;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: return VK_MBUTTON;
    case WM_LBUTTONUP: return -VK_LBUTTON;
    case WM_RBUTTONUP: return -VK_RBUTTON;
    case WM_MBUTTONUP: return -VK_MBUTTON;
    default: return 0;
    }
}

std::shared_ptr<ThreadQueue> queueOf(WindowHandle hwnd)
{
    return windowTarget(hwnd).queue;
}

WindowHandle foregroundWindow()
{
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    return table.find(table.foreground) ? table.foreground : WindowHandle{};
}

} // namespace

Point cursorPosition()
{
    AsyncInput& input = asyncInput();
    std::lock_guard lock(input.mutex);
    return input.cursor;
}

void updateKeyStateFromMessage(ThreadQueue& queue, const Message& msg)
{
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        setSidedKey(queue.keyState, sidedKeyOfMessage(msg), true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        setSidedKey(queue.keyState, sidedKeyOfMessage(msg), false);
        break;
    default:
        if (const int button = buttonChange(msg.message))
            setKey(queue.keyState, button > 0 ? button : -button, button > 0);
        break;
    }
}

void releaseInputState(ThreadQueue& queue, WindowHandle hwnd)
{
    const auto within = [&](WindowHandle w) { return w && (w == hwnd || isChild(hwnd, w)); };
    if (within(queue.capture.load()))
        releaseCapture();
    if (queue.active.load() == hwnd) {
        WindowHandle next = getWindow(hwnd, GW_OWNER);
        if (next && (!isWindowVisible(next) || !isWindowEnabled(next)))
            next = WindowHandle{};
        setActiveWindow(next);
    }
    if (within(queue.focus.load()))
        setFocus((getWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) ? getAncestor(hwnd, GA_PARENT) : WindowHandle{});
}

} // namespace detail

using namespace detail;

WindowHandle setFocus(WindowHandle hwnd)
{
    ThreadQueue& queue = *currentQueue();
    if (hwnd && !isOwnWindow(hwnd))
        return {};
    WindowHandle old = queue.focus.load();
    if (old == hwnd)
        return old;
    if (hwnd) {
        const WindowHandle root = getAncestor(hwnd, GA_ROOT);
        if (queue.active.load() != root) {
            setActiveWindow(root); // its default handling may move the focus already
            if (!isWindow(hwnd))
                return {};
            old = queue.focus.load();
            if (old == hwnd)
                return old;
        }
    }
    queue.focus.store(hwnd);
    if (old && isWindow(old))
        sendMessage(old, WM_KILLFOCUS, hwnd.wParam(), 0);
    if (hwnd && queue.focus.load() == hwnd)
        sendMessage(hwnd, WM_SETFOCUS, old.wParam(), 0);
    return old;
}

WindowHandle getFocus()
{
    const ThreadQueue* queue = currentQueueIfAny();
    return queue ? queue->focus.load() : WindowHandle{};
}

WindowHandle setActiveWindow(WindowHandle hwnd)
{
    ThreadQueue& queue = *currentQueue();
    if (hwnd) {
        if (!isOwnWindow(hwnd))
            return {};
        hwnd = getAncestor(hwnd, GA_ROOT);
    }
    const WindowHandle old = queue.active.load();
    if (hwnd) {
        WindowTable& table = windowTable();
        std::lock_guard lock(table.mutex);
        table.foreground = hwnd;
    }
    if (old == hwnd)
        return old;
    queue.active.store(hwnd);
    if (old && isWindow(old))
        sendMessage(old, WM_ACTIVATE, makeWParam(WA_INACTIVE, 0), hwnd.lParam());
    if (hwnd && queue.active.load() == hwnd)
        sendMessage(hwnd, WM_ACTIVATE, makeWParam(WA_ACTIVE, isIconic(hwnd) ? 1 : 0), old.lParam());
    if (!hwnd && queue.focus.load())
        setFocus(WindowHandle{});
    return old;
}

WindowHandle getActiveWindow()
{
    const ThreadQueue* queue = currentQueueIfAny();
    return queue ? queue->active.load() : WindowHandle{};
}

WindowHandle getForegroundWindow()
{
    return foregroundWindow();
}

WindowHandle setCapture(WindowHandle hwnd)
{
    ThreadQueue& queue = *currentQueue();
    if (!hwnd || !isOwnWindow(hwnd))
        return {};
    const WindowHandle old = queue.capture.exchange(hwnd);
    if (old && old != hwnd)
        sendMessage(old, WM_CAPTURECHANGED, 0, hwnd.lParam());
    return old;
}

bool releaseCapture()
{
    ThreadQueue* queue = currentQueueIfAny();
    if (!queue)
        return true;
    const WindowHandle old = queue->capture.exchange(WindowHandle{});
    if (old)
        sendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle getCapture()
{
    const ThreadQueue* queue = currentQueueIfAny();
    return queue ? queue->capture.load() : WindowHandle{};
}

std::int16_t getKeyState(int vk)
{
    const ThreadQueue* queue = currentQueueIfAny();
    if (!queue)
        return 0;
    const std::uint8_t k = queue->keyState[static_cast<std::size_t>(vk) & 0xFF];
    return static_cast<std::int16_t>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

std::int16_t getAsyncKeyState(int vk)
{
    AsyncInput& input = asyncInput();
    std::lock_guard lock(input.mutex);
    return (input.keys[static_cast<std::size_t>(vk) & 0xFF] & 0x80) ? static_cast<std::int16_t>(0x8000) : 0;
}

Point getCursorPos()
{
    return cursorPosition();
}

namespace {

// A key goes down or up, for the calling thread or the foreground window's thread. scan and
// extended as the display reported them; without a display (scan 0) the side keys get
// their scan codes here.
bool postKey(int vk, bool down, std::uint32_t scan, bool extended, bool toCallingThread)
{
    int sided = sidedKey(vk);
    if (scan != 0 && (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)) {
        Message probe;
        probe.wParam = static_cast<WParam>(vk);
        probe.lParam = static_cast<LParam>((static_cast<std::uint64_t>(scan & 0xFF) << 16) |
                                           (extended ? (1u << 24) : 0u));
        sided = sidedKeyOfMessage(probe);
    }
    const int generic = genericKey(sided);
    bool alt = false;
    bool ctrl = false;
    bool wasDown = false;
    Point cursor;
    {
        AsyncInput& input = asyncInput();
        std::lock_guard lock(input.mutex);
        wasDown = (input.keys[static_cast<std::size_t>(sided) & 0xFF] & 0x80) != 0;
        alt = (input.keys[VK_MENU] & 0x80) != 0;
        setSidedKey(input.keys, sided, down);
        if (generic == VK_MENU)
            alt = true; // Alt's own messages are system keys, down and up
        ctrl = (input.keys[VK_CONTROL] & 0x80) != 0;
        cursor = input.cursor;
    }
    const std::shared_ptr<ThreadQueue> queue =
        toCallingThread ? currentQueue() : queueOf(foregroundWindow());
    if (!queue)
        return false;
    const bool system = generic == VK_F10 || (alt && !ctrl);
    const std::uint32_t message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    if (scan == 0) {
        switch (sided) {
        case VK_LSHIFT: scan = ScanLShift; break;
        case VK_RSHIFT: scan = ScanRShift; break;
        case VK_LCONTROL: scan = ScanCtrl; break;
        case VK_RCONTROL: scan = ScanCtrl; extended = true; break;
        case VK_LMENU: scan = ScanAlt; break;
        case VK_RMENU: scan = ScanAlt; extended = true; break;
        default: break;
        }
    }
    std::uint64_t lParam = 1 | (static_cast<std::uint64_t>(scan) << 16);
    if (extended)
        lParam |= 1u << 24;
    if (alt && generic != VK_MENU)
        lParam |= 1u << 29;
    if (wasDown || !down)
        lParam |= 1u << 30;
    if (!down)
        lParam |= 1u << 31;
    const Message msg{WindowHandle{}, message, static_cast<WParam>(generic), static_cast<LParam>(lParam),
                      platform::tickCount(), cursor};
    return postToQueue(*queue, {msg, true, true});
}

} // namespace

bool injectKey(int vk, bool down)
{
    return postKey(vk, down, 0, false, false);
}

bool injectKeyFromDisplay(int vk, bool down, std::uint32_t scanCode, bool extended)
{
    return postKey(vk, down, scanCode, extended, true);
}

bool injectKeyPress(int vk)
{
    return injectKey(vk, true) && injectKey(vk, false);
}

bool injectText(std::string_view text)
{
    const std::shared_ptr<ThreadQueue> queue = queueOf(foregroundWindow());
    if (!queue)
        return false;
    const Point cursor = cursorPosition();
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Char c = utf8::decode(text, i);
        i += c.length;
        const Message msg{WindowHandle{}, WM_CHAR, c.code, 1, platform::tickCount(), cursor};
        if (!postToQueue(*queue, {msg, true, true}))
            return false;
    }
    return true;
}

bool injectMouse(WindowHandle hwnd, std::uint32_t message, Point client, int wheelDelta)
{
    if (!isWindow(hwnd))
        return false;
    const Point screen = clientToScreen(hwnd, client);
    std::uint32_t mk = 0;
    {
        AsyncInput& input = asyncInput();
        std::lock_guard lock(input.mutex);
        input.cursor = screen;
        if (const int button = buttonChange(message))
            setKey(input.keys, button > 0 ? button : -button, button > 0);
        mk = mouseKeyFlags(input.keys);
    }
    const std::uint32_t time = platform::tickCount();
    if (message == WM_MOUSEWHEEL) {
        const std::shared_ptr<ThreadQueue> queue = queueOf(hwnd);
        const Message msg{WindowHandle{}, message, makeWParam(static_cast<int>(mk), wheelDelta),
                          makeLParam(screen.x, screen.y), time, screen};
        return queue && postToQueue(*queue, {msg, true, true});
    }
    const std::shared_ptr<ThreadQueue> owner = queueOf(hwnd);
    WindowHandle target = owner ? owner->capture.load() : WindowHandle{};
    if (!target) {
        target = windowFromPoint(screen);
        if (!target || !isWindowEnabled(getAncestor(target, GA_ROOT)))
            return false;
    }
    const std::shared_ptr<ThreadQueue> queue = queueOf(target);
    if (!queue)
        return false;
    const Point local = screenToClient(target, screen);
    const Message msg{target, message, mk, makeLParam(local.x, local.y), time, screen};
    // Outside the client area (a frame, a menu bar) the window's hit test decides when the
    // message is taken whether it becomes a non-client message; captured input never does.
    const bool captured = owner && owner->capture.load() == target;
    const bool nonClient = !captured && !getClientRect(target).contains(local);
    const bool findTarget = !captured && !isOwnWindow(target);
    return postToQueue(*queue, {msg, true, false, nonClient, findTarget});
}

bool injectClick(WindowHandle hwnd, Point client)
{
    return injectMouse(hwnd, WM_LBUTTONDOWN, client) && injectMouse(hwnd, WM_LBUTTONUP, client);
}

} // namespace quen::winsys
