#include "platform/winsys/core/Clipboard.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Internal.h"

namespace quen::winsys {

using namespace detail;

namespace {

struct ClipboardState {
    std::mutex mutex; // the clipboard lock: guards everything below
    platform::ThreadId openedBy = 0;
    WindowHandle openOwner;
    WindowHandle owner;
    std::unordered_map<std::string, std::uint32_t> formatsByName; // lower-case name
    std::vector<std::string> formatNames;                           // index = format - 0xC000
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
    if (name.empty())
        return 0;
    ClipboardState& state = clipboardState();
    std::lock_guard lock(state.mutex);
    const std::string key = toLowerAscii(name);
    auto it = state.formatsByName.find(key);
    if (it != state.formatsByName.end())
        return it->second;
    const auto format = CF_REGISTERED_FIRST + static_cast<std::uint32_t>(state.formatNames.size());
    state.formatNames.emplace_back(name);
    state.formatsByName.emplace(key, format);
    return format;
}

std::string getClipboardFormatName(std::uint32_t format)
{
    ClipboardState& state = clipboardState();
    std::lock_guard lock(state.mutex);
    if (format < CF_REGISTERED_FIRST || format - CF_REGISTERED_FIRST >= state.formatNames.size())
        return {};
    return state.formatNames[format - CF_REGISTERED_FIRST];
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
