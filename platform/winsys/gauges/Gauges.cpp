/*
 * Registers the five gauge window classes and turns a control's class id into its class name.
 * Registration runs once while this file's statics initialise and may be called again; a class
 * that getClassInfo already finds is left alone. For lookup, braces are stripped from both ids and
 * the rest is compared without regard to case. The axis has two ids, and both give its one class
 * name.
 */
#include "platform/winsys/gauges/Gauges.h"

#include <array>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gauges/GaugeBase.h"

namespace quen::winsys::gauges {

namespace {

struct GaugeClass {
    const char* name;
    void (*registerFn)();
};

constexpr std::array<GaugeClass, 5> Classes = {{
    {knob::ClassName, registerKnob},
    {ledmeter::ClassName, registerLedMeter},
    {levelslider::ClassName, registerLevelSlider},
    {axis::ClassName, registerAxis},
    {curveedit::ClassName, registerCurveEdit},
}};

struct ClassIdName {
    const char* classId;
    const char* name;
};

constexpr std::array<ClassIdName, 6> ClassIds = {{
    {knob::ClassId, knob::ClassName},
    {ledmeter::ClassId, ledmeter::ClassName},
    {levelslider::ClassId, levelslider::ClassName},
    {axis::ClassId, axis::ClassName},
    {axis::CreateClassId, axis::ClassName},
    {curveedit::ClassId, curveedit::ClassName},
}};

// The id without braces, for comparing.
std::string_view bare(std::string_view id)
{
    // Braces are removed only as a pair: "{abc" stays as it is.
    if (id.size() >= 2 && id.front() == '{' && id.back() == '}')
        return id.substr(1, id.size() - 2);
    return id;
}

// Registers at static initialisation. The bool only gives the call a place to run.
[[maybe_unused]] const bool g_registered = (registerGaugeControls(), true);

} // namespace

void registerGaugeControls()
{
    // Classes already registered are skipped, so a repeated call registers only what a test took
    // away.
    for (const GaugeClass& c : Classes)
        if (!getClassInfo(c.name))
            c.registerFn();
}

const char* classNameForClassId(std::string_view classId)
{
    const std::string_view wanted = bare(classId);
    // "{6683a3cd-...}" and "6683A3CD-..." match alike; the first matching entry wins, and an
    // unknown id gives null.
    for (const ClassIdName& entry : ClassIds)
        if (controls::equalsNoCase(bare(entry.classId), wanted))
            return entry.name;
    return nullptr;
}

} // namespace quen::winsys::gauges
