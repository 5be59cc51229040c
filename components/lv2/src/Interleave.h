#pragma once
// Interleaved frames (as the component protocol hands them over) into one buffer per channel
// (as LV2 audio ports take them), and back. These run on every block twice, and for a cheap
// plug-in (a gain) they are most of the block's cost, so one and two channels take paths the
// processor does four frames at a time.

#include <cstddef>

namespace quen::lv2 {

// frames x channels samples at in into planes[c][0 .. frames) for each channel c.
void deinterleave(const float* in, std::size_t channels, float* const* planes, std::size_t frames);

// planes[c][0 .. frames) for each channel c into frames x channels samples at out.
void interleave(const float* const* planes, std::size_t channels, float* out, std::size_t frames);

} // namespace quen::lv2
