#pragma once
// The window system's basic types: the window handle, message parameters, the message
// record, and the records some messages point to (CREATESTRUCT, WINDOWPOS).

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/winsys/gdi/Geometry.h"

namespace quen::winsys {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// A window handle: an 8-byte value, null = 0. The low 32 bits name a slot of the window
// table, the high 32 bits the slot's generation, so a handle of a destroyed window is never
// taken for a window created later in the same slot. Every call accepts any value: a null,
// stale or made-up handle is simply not a window.
struct WindowHandle {
    std::uint64_t value = 0;

    constexpr WindowHandle() = default;
    constexpr explicit WindowHandle(std::uint64_t v) : value(v) {}
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(WindowHandle a, WindowHandle b) { return a.value == b.value; }
    friend constexpr bool operator!=(WindowHandle a, WindowHandle b) { return a.value != b.value; }
    friend constexpr bool operator<(WindowHandle a, WindowHandle b) { return a.value < b.value; }

    // For carrying a handle in a message parameter, as the system does (WM_COMMAND's lParam,
    // WM_SETFOCUS's wParam ...).
    constexpr WParam wParam() const { return static_cast<WParam>(value); }
    constexpr LParam lParam() const { return static_cast<LParam>(value); }
    static constexpr WindowHandle fromParam(std::uint64_t v) { return WindowHandle(v); }
    static constexpr WindowHandle fromParam(std::int64_t v) { return WindowHandle(static_cast<std::uint64_t>(v)); }
};

// Z-order places for setWindowPos (HWND_TOP, HWND_BOTTOM).
inline constexpr WindowHandle HWND_TOP{0};
inline constexpr WindowHandle HWND_BOTTOM{1};

// A message as GetMessage returns it (MSG): time is the tick count when it was posted,
// pt the cursor position in screen coordinates at that moment.
struct Message {
    WindowHandle hwnd;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    std::uint32_t time = 0;
    Point pt;
};

// A window procedure. Its owner thread calls it; it may send, post, create and destroy
// windows (also the one it serves).
using WindowProc = std::function<LResult(WindowHandle, std::uint32_t, WParam, LParam)>;

// lParam of WM_NCCREATE and WM_CREATE (CREATESTRUCT), fields in the system's order.
struct CreateStruct {
    void* createParams = nullptr;
    void* instance = nullptr;
    std::intptr_t menu = 0;      // the control id of a child window
    WindowHandle parent;         // the parent, or the owner of a top-level window
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    std::uint32_t style = 0;
    const char* name = nullptr;  // window text, UTF-8
    const char* className = nullptr;
    std::uint32_t exStyle = 0;
};

// lParam of WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED (WINDOWPOS).
struct WindowPos {
    WindowHandle hwnd;
    WindowHandle insertAfter;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::uint32_t flags = 0;
};

// GetWindowPlacement / SetWindowPlacement (WINDOWPLACEMENT without its length field).
struct WindowPlacement {
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 1; // SW_SHOWNORMAL
    Point minPosition{-1, -1};
    Point maxPosition{-1, -1};
    Rect normalPosition;       // screen coordinates for top-level windows
};

// ---- Parameter helpers (LOWORD, HIWORD, MAKELPARAM, GET_X_LPARAM ...) ---------------------
constexpr std::uint16_t loWord(std::uint64_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
constexpr std::uint16_t hiWord(std::uint64_t v) { return static_cast<std::uint16_t>((v >> 16) & 0xFFFF); }
constexpr LParam makeLParam(int lo, int hi)
{
    return static_cast<LParam>((static_cast<std::uint32_t>(lo) & 0xFFFF) |
                               ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}
constexpr WParam makeWParam(int lo, int hi) { return static_cast<WParam>(makeLParam(lo, hi)); }
constexpr int getXLParam(LParam l) { return static_cast<std::int16_t>(loWord(static_cast<std::uint64_t>(l))); }
constexpr int getYLParam(LParam l) { return static_cast<std::int16_t>(hiWord(static_cast<std::uint64_t>(l))); }
constexpr int getWheelDeltaWParam(WParam w) { return static_cast<std::int16_t>(hiWord(w)); }
constexpr std::uint32_t getKeyStateWParam(WParam w) { return loWord(w); }

} // namespace quen::winsys

template <>
struct std::hash<quen::winsys::WindowHandle> {
    std::size_t operator()(quen::winsys::WindowHandle h) const noexcept
    {
        return std::hash<std::uint64_t>()(h.value);
    }
};
