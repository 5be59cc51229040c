#pragma once
// CGaugeWnd: what the editor's gauge wrappers (CKnob, CLEDMeter, CLevelSlider, CAxisCtrl,
// CCurveEdit) share. A wrapper owns or binds one gauge control: it creates the control of
// its class id, or binds to the control with an id on a dialog built from a template
// (subclassing it, so the object sees its messages). Each property access and method call
// is one call of the gauge's dispatch entry by number; failures come back as the dispatch
// status (the callers ignore them, as they ignore failed calls of the system's controls).
//
// Events: a gauge sends them to its parent as WM_NOTIFY. A parent that is a CWnd offers the
// notification to the wrapper (message reflection); a parent run by a dialog procedure
// hands it on with ReflectNotify. The wrapper turns it into a call of its handler.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "editor/framework/Wnd.h"
#include "platform/winsys/gauges/Dispatch.h"

namespace quen::devices {

using winsys::LParam;
using winsys::LResult;
using winsys::Rect;
using winsys::WindowHandle;
using winsys::WParam;
using winsys::gauges::DispatchStatus;
using winsys::gauges::Variant;

class CGaugeWnd : public framework::CWnd {
public:
    using EventHandler = std::function<void(int eventId, std::span<const Variant> args)>;

    // The control of the wrapper's class id, a child of the parent. False when the class id
    // names no registered control (the editor then reports that a control is missing).
    bool CreateControl(const Rect& rect, WindowHandle parent, std::uint32_t id,
                       std::uint32_t style = winsys::WS_VISIBLE);
    bool CreateControl(const Rect& rect, framework::CWnd* parent, std::uint32_t id,
                       std::uint32_t style = winsys::WS_VISIBLE);
    // Binds to the control with that id on a dialog. False when there is none, or it is no
    // control of the wrapper's class.
    bool BindDlgItem(WindowHandle dialog, std::uint32_t id);

    const char* GetClassId() const { return m_classId; }
    virtual const char* GetRuntimeClassName() const = 0;

    // The dispatch entry.
    DispatchStatus GetProperty(int id, Variant& value) const;
    DispatchStatus SetProperty(int id, const Variant& value);
    DispatchStatus InvokeMethod(int id, std::initializer_list<Variant> args, Variant* result = nullptr);

    // Every event of the control (the typed handlers of the wrappers come first).
    void SetEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }

    bool OnChildNotify(std::uint32_t message, WParam wParam, LParam lParam, LResult* pResult) override;
    // For a parent run by a dialog procedure: offers a WM_NOTIFY to the wrapper of the
    // control that sent it; true when a wrapper took it.
    static bool ReflectNotify(LParam lParam);

protected:
    explicit CGaugeWnd(const char* classId) : m_classId(classId) {}
    virtual void OnGaugeEvent(int eventId, std::span<const Variant> args);

    // Property reads that answer a default when the call fails.
    std::int16_t GetInt16(int id) const;
    std::int32_t GetInt32(int id) const;
    float GetFloat(int id) const;
    bool GetBool(int id) const;
    std::string GetString(int id) const;

private:
    const char* m_classId;
    EventHandler m_onEvent;
};

} // namespace quen::devices
