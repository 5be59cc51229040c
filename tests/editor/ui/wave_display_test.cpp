// The wave display and the amplitude axis drawn into an image: splice points and their
// cross-fade handles, hit tests, and axis labels that keep their distance.
#include <gtest/gtest.h>

#include <memory>

#include "editor/ui/view/AmplitudeAxis.h"
#include "editor/ui/view/WaveDisplay.h"
#include "tests/editor/ui/FakeStream.h"

namespace quen::ui::view {
namespace {

using namespace winsys;

// A document of silence in pieces: splice points at 2000 (cut) and 6000 (cross-fade of 500).
class PiecedDocument final : public ViewDocument {
public:
    // Both splice points, at 2000 and 6000, fall inside these 10,000 frames.
    FramePos Length() const override { return 10'000; }
    audio::WaveFormat Format() const override { return audio::WaveFormat::Pcm(44'100, 16, 1).FloatView(); }
    void ColumnExtremes(const std::vector<FramePos>& bounds, std::vector<float>& out) override
    {
        // n + 1 column bounds give n columns, each with two values, all zero for silence.
        out.assign((bounds.size() - 1) * 2, 0.0f);
    }
    bool ReadSamples(FrameRange range, std::vector<float>& out) override
    {
        out.assign(static_cast<std::size_t>(range.Length()), 0.0f);
        return true;
    }
    std::vector<SpliceMark> SpliceMarks(FrameRange range) const override
    {
        std::vector<SpliceMark> marks;
        // Both ends of the range are inclusive, so a mark exactly on a view edge is still
        // returned.
        for (const SpliceMark& mark : {SpliceMark{2000, 0}, SpliceMark{6000, 500}})
            if (mark.position >= range.start && mark.position <= range.end)
                marks.push_back(mark);
        return marks;
    }
};

TEST(WaveDisplay, SplicePointsAreDrawnAndHit)
{
    PiecedDocument document;
    ViewGeometry g;
    g.SetDocumentLength(document.Length());
    g.SetDataArea(0, 999);
    // A 1000 by 200 pixel rectangle, matching the 0..999 data area given to the geometry.
    const Rect data{0, 0, 1000, 200};
    WaveDisplay display;
    MemoryDC dc(1000, 200);
    display.Draw(dc, document, g, data, {0, 0}, 0, 1000);
    const Bitmap image = dc.snapshot();

    const int cut = g.SampleToX(2000);
    const int fade = g.SampleToX(6000);
    // The cross-fade handle sits at the splice plus its length of 500, that is at 6500.
    const int handle = g.SampleToX(6500);
    // Dashed lines down the whole height at both splice points.
    const auto dashes = [&](int x) {
        int count = 0;
        // Counting starts at row 10, below the handle drawn near the top.
        for (int y = 10; y < 200; ++y)
            count += image.getPixel(x, y) == display.palette.splice;
        return count;
    };
    // More than 60 of the 190 rows in the splice colour marks a dashed line; none in the next
    // column shows the line is one pixel wide.
    EXPECT_GT(dashes(cut), 60);
    EXPECT_GT(dashes(fade), 60);
    EXPECT_EQ(dashes(cut + 1), 0);
    EXPECT_EQ(image.getPixel(handle, 2), display.palette.splice);
    EXPECT_EQ(image.getPixel(cut + 10, 20), display.palette.background);

    // The splice line catches clicks up to 3 columns right of the cut and 2 left of the fade, but
    // not 5; the handle is hit only near the top of its column.
    struct Case {
        Point point;
        WaveDisplay::HitKind kind;
        FramePos position;
    } cases[] = {
        {{cut, 100}, WaveDisplay::HitKind::Splice, 2000},
        {{cut + 3, 150}, WaveDisplay::HitKind::Splice, 2000},
        {{cut + 5, 100}, WaveDisplay::HitKind::None, 0},
        {{fade - 2, 100}, WaveDisplay::HitKind::Splice, 6000},
        {{handle + 2, 3}, WaveDisplay::HitKind::CrossFade, 6000},
        {{handle, 100}, WaveDisplay::HitKind::None, 0}, // below the handle: nothing
        {{500, 100}, WaveDisplay::HitKind::None, 0},
    };
    for (const auto& c : cases) {
        const auto hit = display.HitTest(document, g, data, c.point);
        EXPECT_EQ(hit.kind, c.kind) << c.point.x << "," << c.point.y;
        if (c.kind != WaveDisplay::HitKind::None) {
            EXPECT_EQ(hit.mark.position, c.position);
        }
    }
}

TEST(AmplitudeAxis, LabelsKeepTheirDistanceAtEveryHeight)
{
    for (AmplitudeScale scale : {AmplitudeScale::Decibels, AmplitudeScale::Percent})
        for (int half : {10, 30, 60, 140, 400}) {
            const auto ticks = AmplitudeTicks(scale, half);
            ASSERT_FALSE(ticks.empty());
            // At every height tested, the last tick is 0.
            EXPECT_EQ(ticks.back().value, 0.0f);
            // The value difference times half is taken as the pixel distance between neighbouring
            // labels, which may fall one pixel short of MinLabelSpacing.
            for (std::size_t i = 1; i < ticks.size(); ++i)
                EXPECT_GE((ticks[i - 1].value - ticks[i].value) * half, AmplitudeAxis::MinLabelSpacing - 1)
                    << half << " px, " << ticks[i].label;
        }
    // At 140 pixels the decibel ticks start at 0 and step to -1, and the percent ticks start at
    // 100%.
    const auto db = AmplitudeTicks(AmplitudeScale::Decibels, 140);
    EXPECT_EQ(db.front().label, "0");
    EXPECT_EQ(db[1].label, "-1");
    EXPECT_EQ(AmplitudeTicks(AmplitudeScale::Percent, 140).front().label, "100%");
}

} // namespace
} // namespace quen::ui::view
