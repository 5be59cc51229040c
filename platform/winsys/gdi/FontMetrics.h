#pragma once
// Text metrics per font, measured once and kept for the process. A font is a value (face,
// height, weight, style), so fonts that compare equal share one entry. Controls ask for the
// metrics of their font for every row they paint; measuring lays text out with Pango, which
// must not happen row by row.

#include <cstdint>

#include "platform/winsys/gdi/DeviceContext.h"
#include "platform/winsys/gdi/GdiObjects.h"

namespace quen::winsys {

// The font's metrics at scale 1 (logical pixels), as DeviceContext::getTextMetrics gives
// them for that font. Any thread.
TextMetrics cachedFontMetrics(const Font& font);

// How many times metrics have been measured for the cache (its misses), for tests.
std::uint64_t fontMetricsMeasurements();

} // namespace quen::winsys
