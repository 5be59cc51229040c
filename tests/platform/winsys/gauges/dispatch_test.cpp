// The dispatch entry: how values convert, what a call answers when its member, argument
// count or types are wrong, the stock properties, and the property values a control reads
// from its window text when it is created.

#include <gtest/gtest.h>

#include <limits>

#include "GaugeTestSupport.h"

using namespace quen::winsys;
using namespace quen::test;

// Out-of-range values, NaN and 3e10 give Overflow. Floats round to the nearest integer, with
// halves going to even, so 2.5 becomes 2 and -0.6 becomes -1. An int32 converts to a colour with
// its low byte as red, but an int16 does not. Strings never convert to or from numbers.
TEST(GaugeVariant, ConvertsBetweenNumbersAndRefusesWhatDoesNotFit)
{
    struct Row {
        Variant from;
        VarType to;
        Conversion expected;
        Variant value;
    };
    const std::vector<Row> table = {
        {Variant::int32(-80), VarType::Int16, Conversion::Ok, Variant::int16(-80)},
        {Variant::int32(40000), VarType::Int16, Conversion::Overflow, {}},
        {Variant::int32(std::numeric_limits<std::int32_t>::min()), VarType::Int16, Conversion::Overflow, {}},
        {Variant::real(2.5f), VarType::Int16, Conversion::Ok, Variant::int16(2)}, // to the nearest even
        {Variant::real(-0.6f), VarType::Int32, Conversion::Ok, Variant::int32(-1)},
        {Variant::real(3e10f), VarType::Int32, Conversion::Overflow, {}},
        {Variant::real(std::numeric_limits<float>::quiet_NaN()), VarType::Int16, Conversion::Overflow, {}},
        {Variant::int16(7), VarType::Float, Conversion::Ok, Variant::real(7.0f)},
        {Variant::int16(0), VarType::Bool, Conversion::Ok, Variant::boolean(false)},
        {Variant::boolean(true), VarType::Int16, Conversion::Ok, Variant::int16(1)},
        {Variant::int32(0x0000FF), VarType::Color, Conversion::Ok, Variant::colour(rgb(255, 0, 0))},
        {Variant::int16(1), VarType::Color, Conversion::TypeMismatch, {}},
        {Variant::string("12"), VarType::Int16, Conversion::TypeMismatch, {}},
        {Variant::int16(12), VarType::String, Conversion::TypeMismatch, {}},
        {Variant(), VarType::Int16, Conversion::TypeMismatch, {}},
    };
    for (const Row& row : table) {
        Variant out;
        // The output is compared only on success; after a failure its contents are not checked.
        EXPECT_EQ(row.from.convert(row.to, out), row.expected) << describe(row.from);
        if (row.expected == Conversion::Ok) {
            EXPECT_EQ(out, row.value) << describe(row.from) << " gave " << describe(out);
        }
    }
}

// Parsing takes the whole text or nothing. A trailing unit, empty text or an out-of-range number
// gives nullopt. Colours need '#' and six hex digits, so "#FF8000" is red 255, green 128, blue 0.
TEST(GaugeVariant, ParsesTemplateTextStrictly)
{
    EXPECT_EQ(Variant::parse(VarType::Int16, "-60"), Variant::int16(-60));
    EXPECT_EQ(Variant::parse(VarType::Int16, "40000"), std::nullopt);
    EXPECT_EQ(Variant::parse(VarType::Int16, "12dB"), std::nullopt);
    EXPECT_EQ(Variant::parse(VarType::Int32, ""), std::nullopt);
    EXPECT_EQ(Variant::parse(VarType::Float, "-49.5"), Variant::real(-49.5f));
    EXPECT_EQ(Variant::parse(VarType::Bool, "true"), Variant::boolean(true));
    EXPECT_EQ(Variant::parse(VarType::Bool, "yes"), std::nullopt);
    EXPECT_EQ(Variant::parse(VarType::Color, "#FF8000"), Variant::colour(rgb(255, 128, 0)));
    EXPECT_EQ(Variant::parse(VarType::Color, "#FF80"), std::nullopt);
    EXPECT_EQ(Variant::parse(VarType::String, "dB"), Variant::string("dB"));
}

// The knob starts at 30. Of the puts below, only the first succeeds, which the final check relies
// on.
TEST(GaugeDispatch, AnswersWrongMembersCountsAndTypesWithoutChangingAnything)
{
    GaugeHost host;
    const WindowHandle knob = host.add(knob::ClassName, 0, {10, 10, 48, 48}, 1);
    const WindowHandle meter = host.add(ledmeter::ClassName, 0, {70, 10, 200, 14}, 2);
    const WindowHandle curve = host.add(curveedit::ClassName, 0, {70, 40, 200, 80}, 3);
    const WindowHandle plain = host.add("Static", 0, {10, 100, 40, 20}, 4, "x");
    put(knob, knob::Value, Variant::int16(30));

    struct Row {
        const char* what;
        WindowHandle gauge;
        DispatchKind kind;
        int id;
        std::vector<Variant> args;
        DispatchStatus expected;
    };
    // A put needs exactly one argument and a get none. Property and method ids are answered
    // separately by kind. AddPoint accepts two arguments, leaving out the curve number. A null
    // handle or a non-gauge window gives NotAGauge.
    const std::vector<Row> table = {
        {"int32 that fits an int16 property", knob, DispatchKind::Put, knob::Value, {Variant::int32(40)}, DispatchStatus::Ok},
        {"int32 too large for int16", knob, DispatchKind::Put, knob::Value, {Variant::int32(70000)}, DispatchStatus::Overflow},
        {"string for a number", knob, DispatchKind::Put, knob::Value, {Variant::string("5")}, DispatchStatus::TypeMismatch},
        {"no value to put", knob, DispatchKind::Put, knob::Value, {}, DispatchStatus::BadArgCount},
        {"argument to a read", knob, DispatchKind::Get, knob::Value, {Variant::int16(1)}, DispatchStatus::BadArgCount},
        {"unknown property", knob, DispatchKind::Get, 99, {}, DispatchStatus::UnknownMember},
        {"property called as a method", knob, DispatchKind::Method, knob::Value, {}, DispatchStatus::UnknownMember},
        {"method read as a property", meter, DispatchKind::Get, ledmeter::SetLevel, {}, DispatchStatus::UnknownMember},
        {"level without its argument", meter, DispatchKind::Method, ledmeter::SetLevel, {}, DispatchStatus::BadArgCount},
        {"level with two", meter, DispatchKind::Method, ledmeter::SetLevel, {Variant::int16(1), Variant::int16(2)},
         DispatchStatus::BadArgCount},
        {"reset with an argument", meter, DispatchKind::Method, ledmeter::Reset, {Variant::int16(0)}, DispatchStatus::BadArgCount},
        {"point without its curve number", curve, DispatchKind::Method, curveedit::AddPoint,
         {Variant::real(0.5f), Variant::real(0.5f)}, DispatchStatus::Ok},
        {"point with a string", curve, DispatchKind::Method, curveedit::AddPoint,
         {Variant::real(0.5f), Variant::string("y"), Variant::int16(0)}, DispatchStatus::TypeMismatch},
        {"clear, argument 0", curve, DispatchKind::Method, curveedit::Clear, {Variant::int16(0)}, DispatchStatus::Ok},
        {"a window of another class", plain, DispatchKind::Get, 1, {}, DispatchStatus::NotAGauge},
        {"no window", WindowHandle{}, DispatchKind::Get, 1, {}, DispatchStatus::NotAGauge},
    };
    for (const Row& row : table) {
        DispatchCall call;
        call.kind = row.kind;
        call.id = row.id;
        call.args = row.args;
        // dispatch returns the status, and call.status is printed to explain a failure.
        EXPECT_EQ(dispatch(row.gauge, call), row.expected) << row.what << ": " << statusName(call.status);
    }
    // Only the call that fitted changed the value.
    EXPECT_EQ(get(knob, knob::Value), Variant::int16(40));
}

TEST(GaugeDispatch, StockColoursAndTheFontADialogSends)
{
    GaugeHost host;
    const WindowHandle axis = host.add(axis::ClassName, 0, {10, 10, 200, 24}, 1);
    put(axis, stock::BackColor, Variant::colour(rgb(0, 0, 64)));
    // 0x00FFFF reads back as red 255, green 255, blue 0, the same low-byte-is-red layout as in the
    // conversion table.
    put(axis, stock::ForeColor, Variant::int32(0x00FFFF)); // a plain number is a colour too
    EXPECT_EQ(get(axis, stock::ForeColor), Variant::colour(rgb(255, 255, 0)));
    // The bottom-right pixel of the 200 by 24 control shows the back colour that was put.
    EXPECT_EQ(imageOf(axis).getPixel(199, 23), rgb(0, 0, 64));
    const Font tahoma = Font::points("Tahoma", 9);
    // WM_SETFONT carries a pointer to the Font in wParam, and the Font property then reads back
    // equal to it.
    sendMessage(axis, WM_SETFONT, reinterpret_cast<WParam>(&tahoma), 0);
    EXPECT_EQ(get(axis, stock::Font).asFont(), tahoma);
    // Putting the Font property changes the font the window reports.
    put(axis, stock::Font, Variant::font(Font::points("Courier New", 10)));
    EXPECT_EQ(windowFont(axis).face, "Courier New");
    EXPECT_EQ(putProperty(axis, stock::Font, Variant::int16(3)), DispatchStatus::TypeMismatch);
}

TEST(GaugeDispatch, StoredPropertiesInTheWindowTextApplyInOrderAndSkipWhatDoesNotRead)
{
    GaugeHost host;
    // The entries apply left to right. "3=loud" does not read as an int16, so the earlier -12
    // stays. The non-numeric id, unknown id 99, empty entry, "5" with no '=' and the oversized
    // number are skipped without stopping the rest.
    const WindowHandle knob =
        host.add(knob::ClassName, 0, {10, 10, 48, 60}, 1, "1=-60;2=0;3=-12;4=dB;3=loud;x=1;99=4;;5;6=40000000000");
    EXPECT_EQ(getInt(knob, knob::Min), -60);
    EXPECT_EQ(getInt(knob, knob::Max), 0);
    EXPECT_EQ(getInt(knob, knob::Value), -12);
    EXPECT_EQ(get(knob, knob::Unit), Variant::string("dB"));
    EXPECT_EQ(getInt(knob, knob::Step), 1);
    // The negative id -501 reaches the stock back colour, and "8=1" turns Thousands on.
    const WindowHandle axis = host.add(axis::ClassName, 0, {10, 80, 200, 24}, 2, "1=-80;2=0;-501=#102030;8=1");
    EXPECT_EQ(getInt(axis, axis::Min), -80);
    EXPECT_EQ(get(axis, axis::Thousands), Variant::boolean(true));
    EXPECT_EQ(get(axis, stock::BackColor), Variant::colour(rgb(0x10, 0x20, 0x30)));
}

TEST(GaugeDispatch, ClassIdsNameTheClasses)
{
    // An id may be written with or without braces and in lower case. Two different ids name the
    // axis class.
    EXPECT_STREQ(classNameForClassId("{8352EDFE-28C3-4012-90BC-43B0AF7B7E57}"), knob::ClassName);
    EXPECT_STREQ(classNameForClassId("3cec18d8-3c79-4570-82e6-81d54ab300c3"), ledmeter::ClassName);
    EXPECT_STREQ(classNameForClassId("{BCD7AC23-9FB7-4E16-9C97-D5225D2567B5}"), axis::ClassName);
    EXPECT_STREQ(classNameForClassId("{A7F78220-7648-4826-837B-6001E2AD7824}"), axis::ClassName);
    // An id that matches no class gives nullptr.
    EXPECT_EQ(classNameForClassId("{00000000-0000-0000-0000-000000000000}"), nullptr);
    EXPECT_EQ(classNameForClassId(""), nullptr);
}
