/*
 * Converts a Variant between its value types, builds typed values from text and formats a Variant
 * for display. convert is the only conversion path. Numbers and bools go through a double,
 * whole-number targets are rounded to the nearest value and checked against their range, and an
 * Int32 becomes a colour by keeping its low 24 bits. The as... accessors convert into a scratch
 * Variant and turn any result other than Ok into an empty optional, while String and Font come
 * back only when the Variant already holds that type. parse accepts a text only if all of it is
 * read and the value fits the type.
 */
#include "platform/winsys/gauges/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quen::winsys::gauges {

namespace {

// Non-finite values count as overflow. The range test checks the rounded value, so for int16,
// 32767.4 passes and 32767.6 (which rounds to 32768) fails. On failure out is left untouched.
template <class Int>
Conversion toInteger(double value, Int& out)
{
    if (!std::isfinite(value))
        return Conversion::Overflow;
    // nearbyint follows the current rounding mode; in the default mode ties go to even, so 2.5
    // gives 2.
    const double rounded = std::nearbyint(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        return Conversion::Overflow;
    out = static_cast<Int>(rounded);
    return Conversion::Ok;
}

} // namespace

Conversion Variant::convert(VarType to, Variant& out) const
{
    const VarType from = type();
    if (from == VarType::Empty || to == VarType::Empty)
        return Conversion::TypeMismatch;
    // The same type copies as it is, with no range check.
    if (from == to) {
        out = *this;
        return Conversion::Ok;
    }
    switch (to) {
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Float:
    case VarType::Bool: {
        std::optional<double> number;
        switch (from) {
        // Alternatives 1 to 7 of m_value hold Int16, Int32, Float, Bool, String, Color and Font,
        // in that order, as the accessors below read them.
        case VarType::Int16: number = std::get<1>(m_value); break;
        case VarType::Int32: number = std::get<2>(m_value); break;
        case VarType::Float: number = std::get<3>(m_value); break;
        case VarType::Bool: number = std::get<4>(m_value) ? 1.0 : 0.0; break;
        default: return Conversion::TypeMismatch;
        }
        if (to == VarType::Bool) {
            // Any nonzero number is true, 0.5 included.
            out = boolean(*number != 0.0);
            return Conversion::Ok;
        }
        if (to == VarType::Float) {
            out = real(static_cast<float>(*number));
            return Conversion::Ok;
        }
        if (to == VarType::Int16) {
            std::int16_t v = 0;
            const Conversion c = toInteger(*number, v);
            if (c == Conversion::Ok)
                out = int16(v);
            return c;
        }
        std::int32_t v = 0;
        const Conversion c = toInteger(*number, v);
        if (c == Conversion::Ok)
            out = int32(v);
        return c;
    }
    case VarType::Color:
        if (from == VarType::Int32) {
            // Only the low 24 bits are kept, so 0x01FF0000 becomes 0x00FF0000. Strings don't
            // convert to a colour here; only parse reads "#RRGGBB".
            out = colour(static_cast<ColorRef>(std::get<2>(m_value)) & 0x00FFFFFFu);
            return Conversion::Ok;
        }
        return Conversion::TypeMismatch;
    default:
        return Conversion::TypeMismatch;
    }
}

std::optional<std::int16_t> Variant::asInt16() const
{
    Variant v;
    // A Float of 3.6 gives 4, a Bool true gives 1, and a String gives no value.
    return convert(VarType::Int16, v) == Conversion::Ok ? std::optional(std::get<1>(v.m_value)) : std::nullopt;
}

std::optional<std::int32_t> Variant::asInt32() const
{
    Variant v;
    return convert(VarType::Int32, v) == Conversion::Ok ? std::optional(std::get<2>(v.m_value)) : std::nullopt;
}

std::optional<float> Variant::asFloat() const
{
    Variant v;
    return convert(VarType::Float, v) == Conversion::Ok ? std::optional(std::get<3>(v.m_value)) : std::nullopt;
}

std::optional<bool> Variant::asBool() const
{
    Variant v;
    return convert(VarType::Bool, v) == Conversion::Ok ? std::optional(std::get<4>(v.m_value)) : std::nullopt;
}

std::optional<std::string> Variant::asString() const
{
    // No conversion here, so an Int16 holding 5 gives no string.
    return type() == VarType::String ? std::optional(std::get<5>(m_value)) : std::nullopt;
}

std::optional<ColorRef> Variant::asColour() const
{
    Variant v;
    return convert(VarType::Color, v) == Conversion::Ok ? std::optional(std::get<6>(v.m_value).value) : std::nullopt;
}

std::optional<Font> Variant::asFont() const
{
    return type() == VarType::Font ? std::optional(std::get<7>(m_value)) : std::nullopt;
}

std::optional<Variant> Variant::parse(VarType type, std::string_view text)
{
    // The whole text must be a number, with no spaces or leading '+'. The range is checked on a
    // long long, so "40000" is refused for Int16.
    const auto integer = [&](long long min, long long max) -> std::optional<long long> {
        long long v = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, v);
        if (ec != std::errc() || ptr != end || v < min || v > max)
            return std::nullopt;
        return v;
    };
    switch (type) {
    case VarType::Int16:
        if (const auto v = integer(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()))
            return int16(static_cast<std::int16_t>(*v));
        return std::nullopt;
    case VarType::Int32:
        if (const auto v = integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
            return int32(static_cast<std::int32_t>(*v));
        return std::nullopt;
    case VarType::Float: {
        float v = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, v);
        // Infinities and NaN are refused even when the text spells them.
        if (ec != std::errc() || ptr != end || !std::isfinite(v))
            return std::nullopt;
        return real(v);
    }
    case VarType::Bool:
        // Only these four spellings are accepted, with case mattering.
        if (text == "1" || text == "true")
            return boolean(true);
        if (text == "0" || text == "false")
            return boolean(false);
        return std::nullopt;
    case VarType::String:
        return string(std::string(text));
    case VarType::Color: {
        // Exactly '#' followed by six hex digits.
        if (text.size() != 7 || text[0] != '#')
            return std::nullopt;
        unsigned v = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data() + 1, end, v, 16);
        if (ec != std::errc() || ptr != end)
            return std::nullopt;
        // The parsed number is shifted down by 16, 8 and 0 bits for red, green and blue.
        return colour(rgb(static_cast<int>(v >> 16), static_cast<int>(v >> 8), static_cast<int>(v)));
    }
    default:
        return std::nullopt;
    }
}

// The result is the type name followed by the value: "int16 5", a float in %g, a colour as
// "#RRGGBB" in upper-case hex, a font as its face and height. Each dereference follows a check of
// the same type, so the accessor holds a value there. Types outside the switch give "?".
std::string describe(const Variant& v)
{
    char buffer[64];
    switch (v.type()) {
    case VarType::Empty: return "empty";
    case VarType::Int16: return "int16 " + std::to_string(*v.asInt16());
    case VarType::Int32: return "int32 " + std::to_string(*v.asInt32());
    case VarType::Float:
        std::snprintf(buffer, sizeof buffer, "float %g", static_cast<double>(*v.asFloat()));
        return buffer;
    case VarType::Bool: return *v.asBool() ? "bool true" : "bool false";
    case VarType::String: return "string \"" + *v.asString() + "\"";
    case VarType::Color:
        std::snprintf(buffer, sizeof buffer, "colour #%02X%02X%02X", getRValue(*v.asColour()),
                      getGValue(*v.asColour()), getBValue(*v.asColour()));
        return buffer;
    case VarType::Font: return "font \"" + v.asFont()->face + "\" " + std::to_string(v.asFont()->height);
    }
    return "?";
}

} // namespace quen::winsys::gauges
