/*
 * Carries out the dispatch entry on both sides. Callers use getProperty, putProperty or invoke,
 * which build a DispatchCall and send it as GM_DISPATCH through dispatch. Gauge::wndProc passes
 * the call to carryOut. carryOut handles the three stock properties itself. For any other id it
 * finds the member in the control's table, checks the argument count and converts each argument to
 * its declared type, and only then calls the control's get, put or call. At WM_CREATE the stored
 * properties in the window text become Put calls through that same carryOut, so they are checked
 * and converted the same way.
 */
#include "platform/winsys/gauges/GaugeBase.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace quen::winsys::gauges {

const char* statusName(DispatchStatus status)
{
    // Gives a fixed text for each status, and "?" for a value outside the enum.
    switch (status) {
    case DispatchStatus::Ok: return "ok";
    case DispatchStatus::NotAGauge: return "not a gauge";
    case DispatchStatus::UnknownMember: return "unknown member";
    case DispatchStatus::BadArgCount: return "bad argument count";
    case DispatchStatus::TypeMismatch: return "type mismatch";
    case DispatchStatus::Overflow: return "overflow";
    }
    return "?";
}

DispatchStatus dispatch(WindowHandle gauge, DispatchCall& call)
{
    // Both status and result are preset so that nothing left from an earlier use survives. A
    // window that does not answer 1 (not a gauge, or no window) ends as NotAGauge even if it wrote
    // a status.
    call.status = DispatchStatus::NotAGauge;
    call.result = Variant();
    if (sendMessage(gauge, GM_DISPATCH, 0, reinterpret_cast<LParam>(&call)) != 1)
        call.status = DispatchStatus::NotAGauge;
    return call.status;
}

DispatchStatus getProperty(WindowHandle gauge, int id, Variant& value)
{
    DispatchCall call;
    call.kind = DispatchKind::Get;
    call.id = id;
    const DispatchStatus status = dispatch(gauge, call);
    // The caller's value is written only on Ok, so a failed read leaves it as it was.
    if (status == DispatchStatus::Ok)
        value = std::move(call.result);
    return status;
}

DispatchStatus putProperty(WindowHandle gauge, int id, const Variant& value)
{
    DispatchCall call;
    call.kind = DispatchKind::Put;
    call.id = id;
    // The span points at the caller's own value; it stays valid because the sender waits while the
    // control carries out the call.
    call.args = std::span<const Variant>(&value, 1);
    return dispatch(gauge, call);
}

DispatchStatus invoke(WindowHandle gauge, int id, std::span<const Variant> args, Variant* result)
{
    DispatchCall call;
    call.kind = DispatchKind::Method;
    call.id = id;
    call.args = args;
    const DispatchStatus status = dispatch(gauge, call);
    // The result is optional: a null pointer discards whatever the method returned.
    if (status == DispatchStatus::Ok && result)
        *result = std::move(call.result);
    return status;
}

// ---- Gauge ---------------------------------------------------------------------------------

Gauge::Gauge(WindowHandle hwnd, ColorRef backColor, ColorRef foreColor)
    : Control(hwnd), m_backColor(backColor), m_foreColor(foreColor)
{
}

LResult Gauge::wndProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_CREATE: {
        // The create name is the window text, which holds the stored property values such as
        // "1=-60;2=0".
        const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        if (cs && cs->name)
            applyStoredProperties(cs->name);
        return 0;
    }
    case GM_DISPATCH: {
        auto* call = reinterpret_cast<DispatchCall*>(lParam);
        // A null record is answered with 0, which dispatch reports as NotAGauge.
        if (!call)
            return 0;
        call->status = carryOut(*call);
        // The 1 only tells dispatch that a gauge answered; the call's real outcome is in
        // call->status.
        return 1;
    }
    case GM_PRINT: {
        auto* dc = reinterpret_cast<DeviceContext*>(wParam);
        if (!dc)
            return 0;
        // The DC's state is saved and restored around painting, so the font, background mode and
        // anything paint selects do not stay on the caller's DC.
        const int saved = dc->saveDC();
        {
            auto keep = dc->select(font());
            dc->setBkMode(BkMode::Transparent);
            paint(*dc);
        }
        dc->restoreDC(saved);
        return 1;
    }
    default:
        return Control::wndProc(message, wParam, lParam);
    }
}

DispatchStatus Gauge::carryOut(DispatchCall& call)
{
    // The result is cleared first, so every failing path leaves it Empty.
    call.result = Variant();
    // The stock properties.
    if (call.id == stock::BackColor || call.id == stock::ForeColor || call.id == stock::Font) {
        const VarType type = call.id == stock::Font ? VarType::Font : VarType::Color;
        // Stock ids are properties only: calling one as a method is UnknownMember.
        if (call.kind == DispatchKind::Method)
            return DispatchStatus::UnknownMember;
        if (call.kind == DispatchKind::Get) {
            if (!call.args.empty())
                return DispatchStatus::BadArgCount;
            call.result = call.id == stock::Font        ? Variant::font(font())
                          : call.id == stock::BackColor ? Variant::colour(m_backColor)
                                                        : Variant::colour(m_foreColor);
            return DispatchStatus::Ok;
        }
        if (call.args.size() != 1)
            return DispatchStatus::BadArgCount;
        Variant value;
        // Overflow is kept apart from other failures, which all become TypeMismatch; the same
        // mapping recurs for control members below.
        if (const Conversion c = call.args[0].convert(type, value); c != Conversion::Ok)
            return c == Conversion::Overflow ? DispatchStatus::Overflow : DispatchStatus::TypeMismatch;
        if (call.id == stock::Font)
            m_font = *value.asFont();
        else if (call.id == stock::BackColor)
            m_backColor = *value.asColour();
        else
            m_foreColor = *value.asColour();
        // A stock change only repaints. The control's put is not called; it reads the new colours
        // through backColor() and foreColor() when it paints.
        invalidate();
        return DispatchStatus::Ok;
    }

    const std::span<const Member> table = members();
    const auto it = std::find_if(table.begin(), table.end(), [&](const Member& m) { return m.id == call.id; });
    // An id that exists but is asked for as the wrong kind (a property called, or a method read)
    // counts as UnknownMember, the same as an unknown id.
    if (it == table.end() || it->method != (call.kind == DispatchKind::Method))
        return DispatchStatus::UnknownMember;
    const Member& member = *it;
    if (call.kind == DispatchKind::Get) {
        if (!call.args.empty())
            return DispatchStatus::BadArgCount;
        call.result = get(member.id);
        return DispatchStatus::Ok;
    }
    if (call.kind == DispatchKind::Put) {
        if (call.args.size() != 1)
            return DispatchStatus::BadArgCount;
        Variant value;
        if (const Conversion c = call.args[0].convert(member.type, value); c != Conversion::Ok)
            return c == Conversion::Overflow ? DispatchStatus::Overflow : DispatchStatus::TypeMismatch;
        // put only ever sees a value already converted to the member's type, so the controls read
        // it with as...() without checking.
        put(member.id, value);
        return DispatchStatus::Ok;
    }
    // The count must lie between required and paramCount: AddPoint (3 parameters, 2 required)
    // accepts 2 or 3 arguments.
    if (call.args.size() > static_cast<std::size_t>(member.paramCount) ||
        call.args.size() < static_cast<std::size_t>(member.required))
        return DispatchStatus::BadArgCount;
    const auto given = static_cast<int>(call.args.size());
    // The converted copies go into four slots, the size of Member::params.
    std::array<Variant, 4> typed;
    for (int i = 0; i < given; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (const Conversion c = call.args[index].convert(member.params[index], typed[index]); c != Conversion::Ok)
            return c == Conversion::Overflow ? DispatchStatus::Overflow : DispatchStatus::TypeMismatch;
    }
    // The this-> is needed because the parameter named call hides the member function call.
    call.result = this->call(member.id, std::span<const Variant>(typed.data(), static_cast<std::size_t>(given)));
    return DispatchStatus::Ok;
}

void Gauge::applyStoredProperties(std::string_view text)
{
    const std::span<const Member> table = members();
    while (!text.empty()) {
        // find gives npos for the last entry, which min turns into the text's end; "1=-60;2=0"
        // yields "1=-60", then "2=0". The remove_prefix also copes with a final entry that has no
        // ';'.
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view entry = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        int id = 0;
        const std::string_view name = entry.substr(0, equals);
        // The whole name must be an integer, so "1x" or " 1" is skipped; negative ids such as -501
        // parse.
        const auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (ec != std::errc() || ptr != name.data() + name.size())
            continue;
        const auto it = std::find_if(table.begin(), table.end(), [&](const Member& m) { return m.id == id && !m.method; });
        // Only properties from the table get a type; the two stock colours are forced to Color. A
        // font entry (-512) gets a type only if the control's own table lists it.
        VarType type = it != table.end() ? it->type : VarType::Empty;
        if (id == stock::BackColor || id == stock::ForeColor)
            type = VarType::Color;
        if (type == VarType::Empty)
            continue;
        const std::optional<Variant> value = Variant::parse(type, entry.substr(equals + 1));
        if (!value)
            continue;
        DispatchCall call;
        call.kind = DispatchKind::Put;
        call.id = id;
        call.args = std::span<const Variant>(&*value, 1);
        // The status is ignored, so a value that fails conversion is simply skipped. Entries apply
        // in order, so a repeated id takes its last value.
        carryOut(call);
    }
}

void Gauge::raiseEvent(int eventId, std::initializer_list<Variant> args)
{
    NMGAUGEEVENT event;
    event.eventId = eventId;
    // The span points into the caller's initializer list, so the arguments last only while notify
    // runs.
    event.args = std::span<const Variant>(args.begin(), args.size());
    notify(event.hdr, GN_EVENT);
}

void drawGaugeFocus(DeviceContext& dc, const Rect& r)
{
    // A rectangle of 2 pixels or less on either side gets no focus rectangle.
    if (r.width() > 2 && r.height() > 2)
        dc.drawFocusRect(r);
}

} // namespace quen::winsys::gauges
