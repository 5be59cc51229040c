#pragma once
// The gauge controls that the editor's dialogs place by class name: knob, LED meter, level
// slider, axis and curve display. Their classes register themselves when the library loads
// (registerGaugeControls registers them again after a test unregistered them), so a dialog
// template naming them builds them. They paint with the gdi layer, so the headless backend
// paints them into its images as the X11 one paints them on the screen.
//
// Each control is driven through the dispatch entry (Dispatch.h) by the numbers in its
// header, and raises its events to its parent as WM_NOTIFY.

#include <string_view>

#include "platform/winsys/gauges/Axis.h"
#include "platform/winsys/gauges/CurveEdit.h"
#include "platform/winsys/gauges/Dispatch.h"
#include "platform/winsys/gauges/Knob.h"
#include "platform/winsys/gauges/LedMeter.h"
#include "platform/winsys/gauges/LevelSlider.h"

namespace quen::winsys::gauges {

void registerGaugeControls();

// The class name for a control's class id ("{8352EDFE-...}", braces and case as one likes);
// null for an id that names no gauge.
const char* classNameForClassId(std::string_view classId);

} // namespace quen::winsys::gauges
