/*
 * Checks ViewGeometry, which maps document frames to pixel columns of a data area and back,
 * through a helper that sets the length, the area and the view in that order. The tests cover
 * XToSample and SampleToX undoing each other at every zoom level, clamping outside the area, and
 * ColumnStart agreeing with SampleToX. They also cover how zooming, normalising, scrolling and the
 * scroll bar keep the view inside the document.
 */
#include <gtest/gtest.h>

#include "editor/ui/view/ViewGeometry.h"
#include "platform/winsys/controls/Messages.h"

namespace quen::ui::view {
namespace {

// The default area runs from column 40 to 1039, so it is 1000 columns wide.
ViewGeometry geometry(FramePos length, FrameRange range, int left = 40, int right = 1039)
{
    ViewGeometry g;
    g.SetDocumentLength(length);
    g.SetDataArea(left, right);
    g.SetView(range);
    return g;
}

TEST(ViewGeometry, ConversionsRoundTripAtEveryZoomLevel)
{
    const FramePos length = 3'000'000;
    // From far out (thousands of frames per pixel) to far in (many pixels per frame).
    for (FramePos width : {length, 1'000'000, 99'999, 12'345, 1'001, 1'000, 999, 640, 100, 37, 2}) {
        for (FramePos start : {0, 17, length / 2, length - width}) {
            // Skips views that would run past the end, such as width 3,000,000 starting at 17.
            if (start + width > length)
                continue;
            const ViewGeometry g = geometry(length, {start, start + width});
            ASSERT_EQ(g.ViewWidth(), width);
            // With the default area Right() - Left() is 999, so widths of 1000 frames or more
            // count as zoomed out and 999 or fewer as zoomed in; 1001, 1000 and 999 sit on that
            // boundary.
            const bool zoomedOut = width - 1 >= g.Right() - g.Left();
            if (zoomedOut) {
                // Every column maps to a sample that maps back to the same column.
                for (int x = g.Left(); x <= g.Right(); ++x)
                    ASSERT_EQ(g.SampleToX(g.XToSample(x)), x) << "width " << width << " start " << start;
            } else {
                // Every sample has a column of its own and maps back to itself.
                for (FramePos s = start; s < start + width; ++s)
                    ASSERT_EQ(g.XToSample(g.SampleToX(s)), s) << "width " << width << " start " << start;
            }
            // Nothing ever lands past the document end, nor outside the data area.
            EXPECT_LE(g.XToSample(g.Right() + 500), length);
            // This holds only if the frame found far left of the area is not negative.
            EXPECT_EQ(g.XToSample(g.Left() - 100'000), std::max<FramePos>(0, g.XToSample(g.Left() - 100'000)));
            EXPECT_EQ(g.SampleToX(length + 10), g.Right());
            EXPECT_EQ(g.SampleToX(-10), g.Left());
        }
    }
}

TEST(ViewGeometry, ColumnsPartitionTheViewConsistentlyWithSampleToX)
{
    for (FramePos width : {2'000'000, 5'000, 1'000, 300}) {
        const ViewGeometry g = geometry(4'000'000, {1000, 1000 + width});
        // ColumnStart(Right() + 1) is the view end, so the columns cover the view with no gap; at
        // 300 frames over 1000 columns some columns must be empty.
        EXPECT_EQ(g.ColumnStart(g.Left()), g.View().start);
        EXPECT_EQ(g.ColumnStart(g.Right() + 1), g.View().end);
        for (int x = g.Left(); x <= g.Right(); ++x) {
            const FramePos first = g.ColumnStart(x);
            ASSERT_LE(first, g.ColumnStart(x + 1));
            // An empty column holds no frame to map, so only non-empty columns are checked at both
            // ends.
            if (first < g.ColumnStart(x + 1)) {
                EXPECT_EQ(g.SampleToX(first), x);
                EXPECT_EQ(g.SampleToX(g.ColumnStart(x + 1) - 1), x);
            }
        }
    }
}

TEST(ViewGeometry, ZoomInIsRefusedBelowHundredFrames)
{
    ViewGeometry g = geometry(10'000, {500, 599});
    EXPECT_FALSE(g.ZoomIn(550));
    EXPECT_EQ(g.View(), (FrameRange{500, 599}));

    g.SetView({0, 3200});
    // From 3200 frames the expected view is 1700 wide: 100 frames left of frame 1000 and 1600
    // right of it.
    EXPECT_TRUE(g.ZoomIn(1000));
    EXPECT_EQ(g.View(), (FrameRange{1000 - 100, 1000 + 1600}));
}

TEST(ViewGeometry, ZoomToSelectionShowsAtLeastFiftyFramesAfterIt)
{
    struct Case {
        FrameRange selection;
        FrameRange view;
    } cases[] = {
        {{1000, 1010}, {1000, 1060}},   // ten frames: the selection and 50 more
        {{9980, 9990}, {9980, 10'000}}, // ... limited by the document end
        {{2000, 5000}, {2000, 5000}},   // wide enough: exactly the selection
        {{10'000, 10'000}, {9998, 10'000}}, // the cursor at the end still shows two frames
    };
    for (const auto& c : cases) {
        ViewGeometry g = geometry(10'000, {0, 10'000});
        g.ZoomTo(c.selection);
        EXPECT_EQ(g.View(), c.view) << c.selection.start;
    }
}

TEST(ViewGeometry, ZoomOutAndShowAllStayInsideTheDocument)
{
    ViewGeometry g = geometry(10'000, {4000, 4160});
    g.ZoomOut();
    // One zoom-out from 160 frames expects 11 more on the left and 161 more on the right, giving
    // {3989, 4321}.
    EXPECT_EQ(g.View(), (FrameRange{4000 - 10 - 1, 4160 + 160 + 1}));
    for (int i = 0; i < 20; ++i)
        g.ZoomOut();
    EXPECT_EQ(g.View(), (FrameRange{0, 10'000}));
    g.SetView({10, 20});
    g.ShowAll();
    EXPECT_EQ(g.View(), (FrameRange{0, 10'000}));
}

TEST(ViewGeometry, LimitNormalisesWidensAndClips)
{
    struct Case {
        FrameRange in;
        FrameRange out;
    } cases[] = {
        {{500, 100}, {100, 500}},
        {{300, 300}, {300, 302}},
        {{-50, 200}, {0, 200}},
        {{900, 2000}, {900, 1000}},
        {{1000, 1000}, {998, 1000}},
    };
    // In order: a reversed range is swapped, an empty one is widened two frames forward, a
    // negative start is clipped to 0, an end past 1000 is clipped, and an empty range at the end
    // is widened backwards.
    for (const auto& c : cases)
        EXPECT_EQ(geometry(1000, c.in).View(), c.out) << c.in.start << ".." << c.in.end;
}

TEST(ViewGeometry, ScrollingKeepsTheWidthAndStopsAtTheEnds)
{
    using namespace winsys;
    ViewGeometry g = geometry(100'000, {0, 8000});
    // Here a line is 100 frames and a page is the width, 8000; thumb 95,000 is pulled back to
    // 92,000 to keep the width. Scroll returns false where the view stays put, and also for
    // SB_ENDSCROLL.
    EXPECT_TRUE(g.Scroll(SB_LINERIGHT, 0));
    EXPECT_EQ(g.View(), (FrameRange{100, 8100}));
    EXPECT_TRUE(g.Scroll(SB_PAGERIGHT, 0));
    EXPECT_EQ(g.View(), (FrameRange{8100, 16'100}));
    EXPECT_TRUE(g.Scroll(SB_THUMBTRACK, 95'000));
    EXPECT_EQ(g.View(), (FrameRange{92'000, 100'000})); // the width is kept at the end
    EXPECT_FALSE(g.Scroll(SB_LINERIGHT, 0));
    EXPECT_TRUE(g.Scroll(SB_LEFT, 0));
    EXPECT_EQ(g.View(), (FrameRange{0, 8000}));
    EXPECT_FALSE(g.Scroll(SB_PAGELEFT, 0));
    EXPECT_TRUE(g.Scroll(SB_RIGHT, 0));
    EXPECT_EQ(g.View(), (FrameRange{92'000, 100'000}));
    EXPECT_FALSE(g.Scroll(SB_ENDSCROLL, 0));
}

TEST(ViewGeometry, ScrollBarFollowsTheViewAndHidesWhenAllIsVisible)
{
    ViewGeometry g = geometry(50'000, {0, 50'000});
    EXPECT_FALSE(g.ScrollBar().visible);
    g.SetView({1000, 3000});
    // The values match 0, the document length, the view width 2000, its start 1000 and visibility.
    EXPECT_EQ(g.ScrollBar(), (ScrollBarState{0, 50'000, 2000, 1000, true}));
    g.ShowAll();
    EXPECT_FALSE(g.ScrollBar().visible);
}

} // namespace
} // namespace quen::ui::view
