#include "platform/winsys/core/Clipboard.h"

#include <algorithm>
#include <mutex>

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Internal.h"
#include "platform/winsys/core/RegisteredNames.h"

namespace quen::winsys {

using namespace detail;

namespace {

struct ClipboardState {
    std::mutex mutex; // the clipboard lock: guards everything below
    platform::ThreadId openedBy = 0;
    WindowHandle openOwner;
    WindowHandle owner;
};

ClipboardState& clipboardState()
{
    static auto* state = new ClipboardState; // never destroyed
    return *state;
}

bool openByMe(ClipboardState& state)
{
    return state.openedBy != 0 && state.openedBy == platform::currentThreadId();
}

} // namespace

std::uint32_t registerClipboardFormat(std::string_view name)
{
    return registerWindowMessage(name); // one table of registered names, as on the system
}

std::string getClipboardFormatName(std::uint32_t format)
{
    return registeredName(format);
}

bool openClipboard(WindowHandle owner)
{
    ClipboardState& state = clipboardState();
    std::lock_guard lock(state.mutex);
    if (state.openedBy != 0 && !openByMe(state))
        return false;
    state.openedBy = platform::currentThreadId();
    state.openOwner = owner;
    return true;
}

bool closeClipboard()
{
    ClipboardState& state = clipboardState();
    std::lock_guard lock(state.mutex);
    if (!openByMe(state))
        return false;
    state.openedBy = 0;
    state.openOwner = WindowHandle{};
    return true;
}

bool emptyClipboard()
{
    {
        ClipboardState& state = clipboardState();
        std::lock_guard lock(state.mutex);
        if (!openByMe(state))
            return false;
        state.owner = state.openOwner;
    }
    driver().clipboard().empty();
    return true;
}

bool setClipboardData(std::uint32_t format, ClipboardData data)
{
    if (format == 0)
        return false;
    {
        ClipboardState& state = clipboardState();
        std::lock_guard lock(state.mutex);
        if (!openByMe(state))
            return false;
    }
    driver().clipboard().set(format, std::move(data));
    return true;
}

std::optional<ClipboardData> getClipboardData(std::uint32_t format)
{
    {
        ClipboardState& state = clipboardState();
        std::lock_guard lock(state.mutex);
        if (!openByMe(state))
            return std::nullopt;
    }
    return driver().clipboard().get(format);
}

bool isClipboardFormatAvailable(std::uint32_t format)
{
    const std::vector<std::uint32_t> formats = driver().clipboard().formats();
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

std::vector<std::uint32_t> getClipboardFormats()
{
    return driver().clipboard().formats();
}

WindowHandle getClipboardOwner()
{
    WindowHandle owner;
    {
        ClipboardState& state = clipboardState();
        std::lock_guard lock(state.mutex);
        owner = state.owner;
    }
    return isWindow(owner) ? owner : WindowHandle{};
}

} // namespace quen::winsys
