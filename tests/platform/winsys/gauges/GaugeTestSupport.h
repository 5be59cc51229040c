#pragma once
// Helpers for the gauge tests: a host window that records the events its gauges raise, and
// short ways to read and write their properties.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/gauges/Gauges.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/platform/winsys/controls/ControlTestSupport.h"

namespace quen::test {

using namespace quen::winsys::gauges;

// A host whose log holds "event ID:N VALUE..." for each gauge event.
class GaugeHost : public ControlHost {
public:
    GaugeHost()
    {
        onNotify = [this](const NMHDR* hdr) -> std::optional<LResult> {
            if (hdr->code != GN_EVENT)
                return std::nullopt;
            const auto* event = reinterpret_cast<const NMGAUGEEVENT*>(hdr);
            std::string line = "event " + std::to_string(hdr->idFrom) + ":" + std::to_string(event->eventId);
            for (const Variant& v : event->args)
                line += " " + describe(v);
            events.push_back(line);
            return 0;
        };
    }
    std::vector<std::string> takeEvents() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

inline std::string knobEvent(int id, int value)
{
    return "event " + std::to_string(id) + ":1 int16 " + std::to_string(value);
}

inline Variant get(WindowHandle gauge, int id)
{
    Variant v;
    const DispatchStatus status = getProperty(gauge, id, v);
    EXPECT_EQ(status, DispatchStatus::Ok) << "property " << id << ": " << statusName(status);
    return v;
}

inline void put(WindowHandle gauge, int id, const Variant& v)
{
    const DispatchStatus status = putProperty(gauge, id, v);
    EXPECT_EQ(status, DispatchStatus::Ok) << "property " << id << " = " << describe(v) << ": " << statusName(status);
}

inline int getInt(WindowHandle gauge, int id)
{
    return get(gauge, id).asInt32().value_or(-99999);
}

// The image of a window as painted now.
inline Bitmap imageOf(WindowHandle hwnd)
{
    return headless::windowImage(hwnd);
}

// Keeps a picture of a window when $QUEN_TEST_PICTURES names a folder.
inline void keepPicture(WindowHandle hwnd, const std::string& name)
{
    const char* dir = std::getenv("QUEN_TEST_PICTURES");
    if (!dir || !*dir)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    std::string error;
    EXPECT_TRUE(headless::saveWindowPng(hwnd, (std::filesystem::path(dir) / name).string(), &error)) << error;
}

} // namespace quen::test
