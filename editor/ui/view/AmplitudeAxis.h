#pragma once
// Channel lanes of the data area and the amplitude axis beside them. Each channel gets an
// equal horizontal lane; full scale (±1.0) reaches two pixels short of the lane's edges.
// The axis labels each lane in dB (0, -3, -6 ... towards the centre line, which is
// -∞) or in percent, keeping labels at least MinLabelSpacing pixels apart.

#include <string>
#include <vector>

#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::ui::view {

enum class AmplitudeScale { Decibels, Percent };

struct ChannelLane {
    int top = 0;
    int bottom = 0; // exclusive
    float gain = 1.0f; // the vertical zoom: a value of 1 / gain reaches the lane's edge

    int Centre() const { return (top + bottom) / 2; }
    int HalfHeight() const { return (bottom - top) / 2 - 2; }
    // The y of a sample value, clamped to the lane.
    int ValueToY(float value) const;
    // The value at a y of the lane.
    float YToValue(int y) const;
};

// Lanes for channels over [top, bottom), one pixel apart, at a vertical gain.
std::vector<ChannelLane> LayoutLanes(int top, int bottom, int channels, float gain = 1.0f);

struct AmplitudeTick {
    float value = 0; // linear level, 0 .. 1 (drawn above and below the centre line)
    std::string label;
    bool operator==(const AmplitudeTick&) const = default;
};

// The labelled levels of one half lane of halfHeight pixels, from full scale down; the
// centre line (value 0) comes last.
// At a gain above 1 only the levels the lane still reaches are labelled.
std::vector<AmplitudeTick> AmplitudeTicks(AmplitudeScale scale, int halfHeight, float gain = 1.0f);

class AmplitudeAxis {
public:
    static constexpr int MinLabelSpacing = 14;

    AmplitudeScale scale = AmplitudeScale::Decibels;

    // Fills the band and labels every lane.
    void Draw(winsys::DeviceContext& dc, const winsys::Rect& band, const std::vector<ChannelLane>& lanes) const;
};

} // namespace quen::ui::view
