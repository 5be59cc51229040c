#pragma once
// The values that the gauge controls' properties, methods and events carry: a small tagged
// union of the types their interface uses (16- and 32-bit integers, a float, a boolean, a
// UTF-8 string, a colour, a font). A value of one numeric type converts to another the way
// a dispatch call coerces its arguments: integers, floats and booleans convert among each
// other (a float is rounded to the nearest integer, halves to even; a number out of the
// target's range is an overflow, never wrapped); strings, colours and fonts convert only to
// themselves (a 32-bit integer is also taken as a colour 0x00BBGGRR).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/winsys/gdi/Color.h"
#include "platform/winsys/gdi/GdiObjects.h"

namespace quen::winsys::gauges {

enum class VarType : std::uint8_t { Empty, Int16, Int32, Float, Bool, String, Color, Font };

// A colour as a value of its own, so that it is not taken for a plain number.
struct Colour {
    ColorRef value = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// Why a value did not convert.
enum class Conversion { Ok, TypeMismatch, Overflow };

class Variant {
public:
    Variant() = default;
    static Variant int16(std::int16_t v) { return Variant(Storage(std::in_place_index<1>, v)); }
    static Variant int32(std::int32_t v) { return Variant(Storage(std::in_place_index<2>, v)); }
    static Variant real(float v) { return Variant(Storage(std::in_place_index<3>, v)); }
    static Variant boolean(bool v) { return Variant(Storage(std::in_place_index<4>, v)); }
    static Variant string(std::string v) { return Variant(Storage(std::in_place_index<5>, std::move(v))); }
    static Variant colour(ColorRef v) { return Variant(Storage(std::in_place_index<6>, Colour{v})); }
    static Variant font(Font v) { return Variant(Storage(std::in_place_index<7>, std::move(v))); }

    VarType type() const { return static_cast<VarType>(m_value.index()); }
    bool empty() const { return type() == VarType::Empty; }

    // The value as the given type (Empty never converts).
    Conversion convert(VarType to, Variant& out) const;

    // Shortcuts for values already of (or converting to) a type; nullopt when they do not.
    std::optional<std::int16_t> asInt16() const;
    std::optional<std::int32_t> asInt32() const;
    std::optional<float> asFloat() const;
    std::optional<bool> asBool() const;
    std::optional<std::string> asString() const;
    std::optional<ColorRef> asColour() const;
    std::optional<Font> asFont() const;

    // Reads a value of the given type from text, as a template stores it: integers in
    // decimal, floats as C numbers ("." decimal point), booleans as 0/1/true/false, colours
    // as "#RRGGBB", strings as they are. Fonts are not read from text. nullopt when the text
    // is no such value (trailing characters included) or an integer is out of range.
    static std::optional<Variant> parse(VarType type, std::string_view text);

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    using Storage = std::variant<std::monostate, std::int16_t, std::int32_t, float, bool, std::string, Colour, Font>;
    explicit Variant(Storage v) : m_value(std::move(v)) {}
    Storage m_value;
};

// A readable form for test messages and diagnostics ("int16 70", "string \"dB\"").
std::string describe(const Variant& v);

} // namespace quen::winsys::gauges
