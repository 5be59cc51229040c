#include "editor/devices/GaugeWnd.h"

#include <algorithm>
#include <string_view>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gauges/Gauges.h"

namespace quen::devices {

using namespace winsys;
namespace gauges = winsys::gauges;

namespace {

// Class names compare without regard to ASCII case, as the window system compares them.
bool sameClass(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

bool CGaugeWnd::CreateControl(const Rect& rect, WindowHandle parent, std::uint32_t id, std::uint32_t style)
{
    const char* className = gauges::classNameForClassId(m_classId);
    if (!className || !getClassInfo(className))
        return false;
    return CreateEx(0, className, "", style | WS_CHILD, rect.left, rect.top, rect.width(), rect.height(), parent,
                    static_cast<std::intptr_t>(id));
}

bool CGaugeWnd::CreateControl(const Rect& rect, framework::CWnd* parent, std::uint32_t id, std::uint32_t style)
{
    return CreateControl(rect, parent ? parent->m_hWnd : WindowHandle{}, id, style);
}

bool CGaugeWnd::BindDlgItem(WindowHandle dialog, std::uint32_t id)
{
    const WindowHandle control = getDlgItem(dialog, id);
    const char* className = gauges::classNameForClassId(m_classId);
    if (!control || !className || !sameClass(getClassName(control), className))
        return false;
    return SubclassWindow(control);
}

DispatchStatus CGaugeWnd::GetProperty(int id, Variant& value) const
{
    return gauges::getProperty(m_hWnd, id, value);
}

DispatchStatus CGaugeWnd::SetProperty(int id, const Variant& value)
{
    return gauges::putProperty(m_hWnd, id, value);
}

DispatchStatus CGaugeWnd::InvokeMethod(int id, std::initializer_list<Variant> args, Variant* result)
{
    return gauges::invoke(m_hWnd, id, args, result);
}

std::int16_t CGaugeWnd::GetInt16(int id) const
{
    Variant v;
    return GetProperty(id, v) == DispatchStatus::Ok ? v.asInt16().value_or(0) : 0;
}

std::int32_t CGaugeWnd::GetInt32(int id) const
{
    Variant v;
    return GetProperty(id, v) == DispatchStatus::Ok ? v.asInt32().value_or(0) : 0;
}

float CGaugeWnd::GetFloat(int id) const
{
    Variant v;
    return GetProperty(id, v) == DispatchStatus::Ok ? v.asFloat().value_or(0.0f) : 0.0f;
}

bool CGaugeWnd::GetBool(int id) const
{
    Variant v;
    return GetProperty(id, v) == DispatchStatus::Ok && v.asBool().value_or(false);
}

std::string CGaugeWnd::GetString(int id) const
{
    Variant v;
    return GetProperty(id, v) == DispatchStatus::Ok ? v.asString().value_or("") : "";
}

bool CGaugeWnd::OnChildNotify(std::uint32_t message, WParam, LParam lParam, LResult* pResult)
{
    if (message != WM_NOTIFY || !lParam)
        return false;
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->code != gauges::GN_EVENT || hdr->hwndFrom != m_hWnd)
        return false;
    const auto* event = reinterpret_cast<const gauges::NMGAUGEEVENT*>(lParam);
    OnGaugeEvent(event->eventId, event->args);
    if (pResult)
        *pResult = 0;
    return true;
}

bool CGaugeWnd::ReflectNotify(LParam lParam)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr)
        return false;
    CWnd* wnd = FromHandlePermanent(hdr->hwndFrom);
    LResult ignored = 0;
    return wnd && wnd->OnChildNotify(WM_NOTIFY, hdr->idFrom, lParam, &ignored);
}

void CGaugeWnd::OnGaugeEvent(int eventId, std::span<const Variant> args)
{
    if (m_onEvent)
        m_onEvent(eventId, args);
}

} // namespace quen::devices
