#pragma once
// The one entry through which the gauge controls (knob, LED meter, level slider, axis,
// curve display) are driven: a property read, a property write or a method call, each by
// its number with typed arguments (Variant). It is the GM_DISPATCH message, sent to the
// control (from any thread: the sender waits while the control's thread carries it out),
// with lParam pointing to a DispatchCall that the control fills in.
//
// Arguments are coerced to the types the member declares (an int16 property takes an int32
// or a float that fits; see Variant); a method may leave trailing arguments out where its
// control says so. Properties -501 (back colour), -513 (fore colour) and -512 (font) are
// common to every gauge; a font set by WM_SETFONT (a dialog's template font) is the same
// property.
//
// Events go to the parent as WM_NOTIFY with the code GN_EVENT and an NMGAUGEEVENT record:
// the event's number and its arguments, valid while the notification is handled. Controls
// raise events only for changes the user makes, never for values a program sets.
//
// A control's window text, when it is not empty, holds the property values stored with
// the control on a dialog template: "1=-60;2=0;4=dB" sets property 1 to -60, 2 to 0 and 4
// to "dB", in that order, when the control is created. Each value is read as the type of
// its property (Variant::parse); an entry that names no property or does not read as its
// type is left out.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Types.h"
#include "platform/winsys/gauges/Variant.h"

namespace quen::winsys::gauges {

enum class DispatchKind : std::uint8_t { Get, Put, Method };

enum class DispatchStatus : std::uint8_t {
    Ok,
    NotAGauge,      // the window is no gauge control (or no window)
    UnknownMember,  // no property or method of that number (or a method called as a property)
    BadArgCount,    // too few or too many arguments
    TypeMismatch,   // an argument of a type that does not convert
    Overflow,       // a number out of the declared type's range
};
const char* statusName(DispatchStatus status);

struct DispatchCall {
    DispatchKind kind = DispatchKind::Get;
    int id = 0;
    std::span<const Variant> args; // Put: one value; Method: the arguments
    Variant result;                // Get: the value; Method: its result (Empty for none)
    DispatchStatus status = DispatchStatus::NotAGauge;
};

// wParam 0, lParam DispatchCall*; a gauge answers 1.
constexpr std::uint32_t GM_DISPATCH = WM_USER + 0x0E01;
// Paints the whole control into the DeviceContext* in wParam (logical pixels; the DC's
// scale applies), at its origin, whatever is invalid (WM_PRINTCLIENT for the gauges).
constexpr std::uint32_t GM_PRINT = WM_USER + 0x0E02;

// The WM_NOTIFY code of an event and its record.
constexpr std::uint32_t GN_EVENT = 0u - 3100u;
struct NMGAUGEEVENT {
    NMHDR hdr;
    int eventId = 0;
    std::span<const Variant> args;
};

// The dispatch entry and its shortcuts. NotAGauge for windows of other classes.
DispatchStatus dispatch(WindowHandle gauge, DispatchCall& call);
DispatchStatus getProperty(WindowHandle gauge, int id, Variant& value);
DispatchStatus putProperty(WindowHandle gauge, int id, const Variant& value);
DispatchStatus invoke(WindowHandle gauge, int id, std::span<const Variant> args, Variant* result = nullptr);
inline DispatchStatus invoke(WindowHandle gauge, int id, std::initializer_list<Variant> args,
                             Variant* result = nullptr)
{
    return invoke(gauge, id, std::span<const Variant>(args.begin(), args.size()), result);
}

// The stock properties every gauge has.
namespace stock {
constexpr int BackColor = -501; // colour
constexpr int ForeColor = -513; // colour
constexpr int Font = -512;      // font
} // namespace stock

} // namespace quen::winsys::gauges
