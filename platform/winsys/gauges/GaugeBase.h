#pragma once
// Inside the gauge controls: the base every gauge derives from. It answers the dispatch
// entry (GM_DISPATCH) from the control's table of members, coercing arguments to the
// declared types before the control sees them, keeps the stock properties (back colour,
// fore colour, font), applies the property values stored in the window text at creation,
// paints on GM_PRINT, and raises events to the parent. Not part of the public interface.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/gauges/Dispatch.h"

namespace quen::winsys::gauges {

// One property or method of a control.
struct Member {
    int id = 0;
    bool method = false;
    VarType type = VarType::Empty;        // a property's type (methods: unused)
    std::array<VarType, 4> params{};      // a method's parameter types
    int paramCount = 0;
    int required = 0;                     // a method's arguments that may not be left out

    static constexpr Member property(int id, VarType type) { return {id, false, type, {}, 0, 0}; }
    static constexpr Member call(int id, std::initializer_list<VarType> params, int required)
    {
        Member m{id, true, VarType::Empty, {}, static_cast<int>(params.size()), required};
        int i = 0;
        for (VarType t : params)
            m.params[static_cast<std::size_t>(i++)] = t;
        return m;
    }
};

class Gauge : public controls::Control {
public:
    Gauge(WindowHandle hwnd, ColorRef backColor, ColorRef foreColor);

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override;

protected:
    // The control's own members (the stock properties are the base's).
    virtual std::span<const Member> members() const = 0;
    // A property's value, of its declared type.
    virtual Variant get(int id) const = 0;
    // A property write with a value already of the declared type.
    virtual void put(int id, const Variant& value) = 0;
    // A method call with the arguments given, each of its declared type (trailing ones
    // that may be left out may be missing). The result, or Empty.
    virtual Variant call(int /*id*/, std::span<const Variant> /*args*/) { return {}; }

    // Sends the event to the parent (WM_NOTIFY, GN_EVENT).
    void raiseEvent(int eventId, std::initializer_list<Variant> args);

    ColorRef backColor() const { return m_backColor; }
    ColorRef foreColor() const { return m_foreColor; }

private:
    DispatchStatus carryOut(DispatchCall& call);
    void applyStoredProperties(std::string_view text);

    ColorRef m_backColor;
    ColorRef m_foreColor;
};

// Registers the classes (each control file has one).
void registerKnob();
void registerLedMeter();
void registerLevelSlider();
void registerAxis();
void registerCurveEdit();

// Focus drawing shared by the focusable gauges: a dotted rectangle just inside r.
void drawGaugeFocus(DeviceContext& dc, const Rect& r);

} // namespace quen::winsys::gauges
