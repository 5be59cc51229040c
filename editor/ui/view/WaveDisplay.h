#pragma once
// The wave display: draws each channel's waveform into its lane of the data area, the
// selection highlighted, the edit cursor, the splice points between pieces with their
// cross-fade handles, and answers what lies under a point (splice hit tests, the status
// text of a position).
//
// Drawing reads one (minimum, maximum) pair per pixel column and channel, from the peak
// blocks when a column covers 256 frames or more and from samples otherwise; when every
// sample has a column of its own the samples are drawn as connected points, with dots once
// they are four pixels or more apart.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "editor/ui/view/AmplitudeAxis.h"
#include "editor/ui/view/DisplayRenderer.h"
#include "editor/ui/view/Selection.h"
#include "editor/ui/view/ViewDocument.h"
#include "editor/ui/view/ViewGeometry.h"
#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::ui::view {

struct WavePalette {
    winsys::ColorRef background = winsys::rgb(18, 22, 30);
    winsys::ColorRef wave = winsys::rgb(92, 200, 140);
    winsys::ColorRef selectionBackground = winsys::rgb(44, 68, 120);
    winsys::ColorRef selectionWave = winsys::rgb(200, 232, 255);
    winsys::ColorRef centreLine = winsys::rgb(78, 86, 104);
    winsys::ColorRef grid = winsys::rgb(36, 42, 56);
    winsys::ColorRef separator = winsys::rgb(110, 118, 136);
    winsys::ColorRef cursor = winsys::rgb(255, 255, 255);
    winsys::ColorRef splice = winsys::rgb(236, 190, 64);
    winsys::ColorRef playCursor = winsys::rgb(255, 96, 64);
    winsys::ColorRef divider = winsys::rgb(232, 112, 220);
    winsys::ColorRef dividerText = winsys::rgb(18, 22, 30);
};

class WaveDisplay final : public DisplayRenderer {
public:
    // Pixels around a splice line or a cross-fade handle that hit it.
    static constexpr int HitTolerance = 3;
    static constexpr int HandleSize = 7;
    // Pixels between samples from which each sample gets a dot.
    static constexpr int DotSpacing = 4;

    enum class HitKind { None, Splice, CrossFade, Divider };
    struct Hit {
        HitKind kind = HitKind::None;
        SpliceMark mark;
        int divider = -1; // the index of the divider hit
    };
    // The tracks between the dividers are numbered in a small box each, near the bottom of
    // the data area where the track's visible part begins; a click there selects the track.
    struct TrackLabel {
        winsys::Rect box;
        FrameRange track;
        int number = 0;
    };
    static constexpr int LabelHeight = 14;
    static std::vector<TrackLabel> TrackLabels(const ViewDocument& document, const ViewGeometry& geometry,
        const winsys::Rect& data);
    // The dividers of the visible range as lines across the data area, with the tracks'
    // numbered boxes: drawn over every display, so that tracks show whichever is in force.
    static void DrawDividers(winsys::DeviceContext& dc, const ViewDocument& document, const ViewGeometry& geometry,
        const winsys::Rect& data, const WavePalette& palette);

    AmplitudeScale scale = AmplitudeScale::Decibels;
    // The vertical zoom: samples are drawn gain times larger (clipped at the lane's edges).
    float gain = 1.0f;
    WavePalette palette;

    // Draws the columns [x0, x1) of the data area (client pixels; x1 = data.right + 1 for
    // all of it).
    void Draw(winsys::DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry,
        const winsys::Rect& data, FrameRange selection, int x0, int x1) override;
    DisplayType Type() const override { return DisplayType::Wave; }
    int ColumnsPerScreen(int screenWidth) const override { return screenWidth; }
    void SetGain(float value) override { gain = value; }

    // The splice line, cross-fade handle or track divider at a point of the data area.
    Hit HitTest(const ViewDocument& document, const ViewGeometry& geometry, const winsys::Rect& data,
        winsys::Point point) const;

    // The status text of a point: its position and the level of the channel under it
    // (string 165, or 166 for silence).
    std::string Describe(ViewDocument& document, const ViewGeometry& geometry, const winsys::Rect& data,
        winsys::Point point) override;

    // The x range [first, last] the selection covers, clamped to the data area; first >
    // last when it covers nothing drawable.
    static std::pair<int, int> SelectionColumns(const ViewGeometry& geometry, FrameRange selection);

private:
    void DrawColumns(winsys::DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry,
        const std::vector<ChannelLane>& lanes, std::pair<int, int> selected, int x0, int x1);
    void DrawSamples(winsys::DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry,
        const std::vector<ChannelLane>& lanes, std::pair<int, int> selected, const winsys::Rect& data, int x0, int x1);

    // The status texts, loaded once per display (a drag describes every mouse move).
    struct StatusTexts {
        std::string position;
        std::string amplitude;
        std::string silence;
    };
    const StatusTexts& Texts();

    std::vector<FramePos> m_bounds;
    std::vector<float> m_values;
    std::optional<StatusTexts> m_texts;
};

} // namespace quen::ui::view
