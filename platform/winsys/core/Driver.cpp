#include "platform/winsys/core/Driver.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/winsys/core/Internal.h"

namespace quen::winsys {

void MemoryClipboard::empty()
{
    std::lock_guard lock(m_mutex);
    m_data.clear();
}

void MemoryClipboard::set(std::uint32_t format, std::vector<std::uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_data.begin(), m_data.end(), [&](const auto& entry) { return entry.first == format; });
    if (it != m_data.end())
        it->second = std::move(data);
    else
        m_data.emplace_back(format, std::move(data));
}

std::optional<std::vector<std::uint8_t>> MemoryClipboard::get(std::uint32_t format)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_data.begin(), m_data.end(), [&](const auto& entry) { return entry.first == format; });
    if (it == m_data.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::uint32_t> MemoryClipboard::formats()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint32_t> result;
    for (const auto& entry : m_data)
        result.push_back(entry.first);
    return result;
}

void Driver::wait(int queueFd, int timeoutMs)
{
    pollfd fd{queueFd, POLLIN, 0};
    ::poll(&fd, 1, timeoutMs); // EINTR: the caller looks again
}

namespace {

// Stands in when no backend is registered: windows exist only in the core.
class NullDriver : public Driver {
public:
    const char* name() const override { return "null"; }
    ClipboardStore& clipboard() override { return m_clipboard; }

private:
    MemoryClipboard m_clipboard;
};

struct DriverRegistry {
    std::mutex mutex; // guards factories
    std::map<std::string, DriverFactory> factories;
};

DriverRegistry& driverRegistry()
{
    static auto* registry = new DriverRegistry; // never destroyed; filled by static initialisers
    return *registry;
}

std::string wantedDriver(const char* quenWinsys, const char* display)
{
    if (quenWinsys && *quenWinsys)
        return detail::toLowerAscii(quenWinsys);
    return display && *display ? "x11" : "headless";
}

} // namespace

void registerDriver(const std::string& name, DriverFactory factory)
{
    DriverRegistry& registry = driverRegistry();
    std::lock_guard lock(registry.mutex);
    registry.factories[name] = std::move(factory);
}

std::string chooseDriverName(const char* quenWinsys, const char* display)
{
    const std::string wanted = wantedDriver(quenWinsys, display);
    DriverRegistry& registry = driverRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.factories.count(wanted))
        return wanted;
    if (registry.factories.count("headless"))
        return "headless";
    return "null";
}

namespace {

// The backend startChosenDriver made, taken by driver() at its first call.
std::atomic<Driver*> g_started{nullptr};
// Set while startChosenDriver runs a factory on this thread: where its failure goes.
thread_local std::string* t_startFailure = nullptr;

DriverFactory factoryNamed(const std::string& name)
{
    DriverRegistry& registry = driverRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.factories.find(name);
    return it != registry.factories.end() ? it->second : DriverFactory();
}

} // namespace

void reportDriverStartFailure(const std::string& why)
{
    if (t_startFailure)
        *t_startFailure = why;
    else
        std::fprintf(stderr, "winsys: %s\n", why.c_str());
}

bool startChosenDriver(std::string* why)
{
    const char* quenWinsys = std::getenv("QUEN_WINSYS");
    const char* display = std::getenv("DISPLAY");
    const std::string wanted = wantedDriver(quenWinsys, display);
    const DriverFactory factory = factoryNamed(wanted);
    if (!factory) {
        if (why)
            *why = "no \"" + wanted + "\" window system in this build";
        return false;
    }
    std::string failure;
    t_startFailure = &failure;
    std::unique_ptr<Driver> made = factory();
    t_startFailure = nullptr;
    if (!made) {
        if (why)
            *why = failure.empty() ? "the \"" + wanted + "\" window system could not start" : failure;
        return false;
    }
    Driver* expected = nullptr;
    if (!g_started.compare_exchange_strong(expected, made.get()))
        return true; // started before: that one stays
    made.release(); // never destroyed, as driver()'s own
    return true;
}

Driver& driver()
{
    static Driver* const instance = []() -> Driver* {
        if (Driver* started = g_started.load())
            return started;
        const char* quenWinsys = std::getenv("QUEN_WINSYS");
        const char* display = std::getenv("DISPLAY");
        const std::string name = chooseDriverName(quenWinsys, display);
        if (quenWinsys && *quenWinsys && name != wantedDriver(quenWinsys, display))
            std::fprintf(stderr, "winsys: no \"%s\" backend in this build, using \"%s\"\n", quenWinsys, name.c_str());
        DriverFactory factory;
        {
            DriverRegistry& registry = driverRegistry();
            std::lock_guard lock(registry.mutex);
            auto it = registry.factories.find(name);
            if (it != registry.factories.end())
                factory = it->second;
        }
        std::unique_ptr<Driver> made = factory ? factory() : nullptr;
        if (!made && name != "headless") {
            // The backend could not start (it said why): headless stands in.
            DriverRegistry& registry = driverRegistry();
            std::lock_guard lock(registry.mutex);
            auto it = registry.factories.find("headless");
            if (it != registry.factories.end()) {
                std::fprintf(stderr, "winsys: the \"%s\" backend could not start, using \"headless\"\n", name.c_str());
                made = it->second();
            }
        }
        return made ? made.release() : new NullDriver; // never destroyed
    }();
    return *instance;
}

void setCursor(int cursorId)
{
    driver().setCursor(cursorId);
}

void setWindowIcon(WindowHandle hwnd, const Bitmap& icon)
{
    driver().setWindowIcon(hwnd, icon);
}

double displayScale()
{
    return driver().scale();
}

} // namespace quen::winsys
