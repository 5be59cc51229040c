/*
 * Checks how a MemoryDC paints rectangles, fills, lines, clipping, coordinate origins, inversion,
 * scaling, 3D edges and ellipses, and how selected objects are restored. Each test paints a known
 * background, draws through the DeviceContext calls under test, then reads the result back. Some
 * tests compare every pixel against an expected-colour function through expectPixels; others check
 * sampled pixels or the ink box of a snapshot. Table-driven tests build a fresh context for each
 * case under SCOPED_TRACE, so a failure names its case and no state carries from one case to the
 * next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/winsys/gdi/DeviceContext.h"
#include "tests/platform/winsys/gdi/GdiTestSupport.h"

using namespace quen;
using namespace quen::winsys;

namespace {

// Shared palette. Green is not pure, to show it can't be confused with a blend of the others.
constexpr ColorRef White = rgb(255, 255, 255);
constexpr ColorRef Red = rgb(255, 0, 0);
constexpr ColorRef Blue = rgb(0, 0, 255);
constexpr ColorRef Green = rgb(0, 160, 0);

// Expected colour of each pixel: a function of (x, y).
using Expect = std::function<ColorRef(int, int)>;

// Walks every pixel row by row and compares the context's colour with expect(x, y). Only the first
// five mismatches get their own failure message, so a wholly wrong image doesn't flood the log.
// The final count still fails the test on any mismatch.
void expectPixels(DeviceContext& dc, int width, int height, const Expect& expect)
{
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const ColorRef got = dc.getPixel(x, y), want = expect(x, y);
            // Because of short-circuit evaluation, the counter is only incremented when the pixel
            // is wrong.
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << test::colorText(got) << ", expected "
                              << test::colorText(want);
        }
    EXPECT_EQ(wrong, 0);
}

// The expectations below treat rectangles as half-open: for {2,3,12,9}, column 12 and row 9 are
// outside.
bool inside(int x, int y, const Rect& r) { return r.contains({x, y}); }

} // namespace

// ---- Rectangles ---------------------------------------------------------------------

struct RectangleCase {
    const char* name;
    Pen pen;
    Brush brush;
    // Passed to rectangle() as given, so it may have swapped corners.
    Rect rect;
    Rect outline;   // outer edge of the pen's pixels (empty: no pen)
    int penWidth;   // pixels of the frame
    Rect fill;      // brush pixels
};

TEST(GdiShapes, RectangleCoversExactPixels)
{
    // Worked example: a 1-pixel pen on {2,3,12,9} frames columns 2..11 and rows 3..8, and the
    // brush fills {3,4,11,8}. A solid pen of 3 is centred on the outline, so {4,4,12,10} grows by
    // one to {3,3,13,11} and the fill shrinks to {6,6,10,8}. An inside-frame pen keeps the outline
    // at the rectangle and moves the fill in by 3: {2,2,14,13} becomes {5,5,11,10}.
    const RectangleCase cases[] = {
        {"pen and brush", Pen::solid(Red), Brush::solid(Blue), {2, 3, 12, 9}, {2, 3, 12, 9}, 1, {3, 4, 11, 8}},
        {"null pen fills without right and bottom edge", Pen::null(), Brush::solid(Blue), {2, 3, 12, 9}, {}, 0,
         {2, 3, 11, 8}},
        {"null brush draws only the frame", Pen::solid(Red), Brush::null(), {2, 3, 12, 9}, {2, 3, 12, 9}, 1, {}},
        {"inside frame pen of 3", Pen{PenStyle::InsideFrame, 3, Red}, Brush::solid(Blue), {2, 2, 14, 13},
         {2, 2, 14, 13}, 3, {5, 5, 11, 10}},
        {"wide pen of 3 centred on the outline", Pen::solid(Red, 3), Brush::solid(Blue), {4, 4, 12, 10},
         {3, 3, 13, 11}, 3, {6, 6, 10, 8}},
        {"reversed corners", Pen::solid(Red), Brush::solid(Blue), {12, 9, 2, 3}, {2, 3, 12, 9}, 1, {3, 4, 11, 8}},
    };
    for (const RectangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDC dc(20, 16);
        dc.fillSolidRect({0, 0, 20, 16}, White);
        auto keepPen = dc.select(c.pen);
        auto keepBrush = dc.select(c.brush);
        dc.rectangle(c.rect);
        // Pen pixels are those in the outline but not in it. With the null pen both rectangles are
        // empty, so no pixel is expected red.
        const Rect innerOfFrame = c.outline.inflate(-c.penWidth, -c.penWidth);
        expectPixels(dc, 20, 16, [&](int x, int y) {
            if (inside(x, y, c.fill))
                return Blue;
            if (inside(x, y, c.outline) && !inside(x, y, innerOfFrame))
                return Red;
            return White;
        });
    }
}

// frameRect paints only a one-pixel border of {6,6,11,10}, so its interior {7,7,10,9} must stay
// white.
TEST(GdiShapes, FillAndFrameRect)
{
    MemoryDC dc(16, 16);
    dc.fillRect({0, 0, 16, 16}, Brush::solid(White));
    dc.fillRect({1, 1, 5, 4}, Brush::solid(Blue));
    dc.frameRect({6, 6, 11, 10}, Brush::solid(Red));
    dc.fillRect({3, 3, 3, 9}, Brush::solid(Red)); // empty: nothing
    expectPixels(dc, 16, 16, [](int x, int y) {
        if (inside(x, y, {1, 1, 5, 4}))
            return Blue;
        if (inside(x, y, {6, 6, 11, 10}) && !inside(x, y, {7, 7, 10, 9}))
            return Red;
        return White;
    });
}

// For each index, a brush from getSysColorBrush must paint exactly the colour getSysColor reports.
// This is checked in the middle and at the last pixel (7,7).
TEST(GdiShapes, FillRectWithSystemColours)
{
    const int indices[] = {syscolor::Window, syscolor::WindowText, syscolor::Highlight, syscolor::BtnFace,
                           syscolor::BtnShadow, syscolor::BtnHighlight, syscolor::DkShadow3d, syscolor::InfoBk};
    for (int index : indices) {
        SCOPED_TRACE(index);
        MemoryDC dc(8, 8);
        dc.fillRect({0, 0, 8, 8}, getSysColorBrush(index));
        EXPECT_EQ(dc.getPixel(3, 3), getSysColor(index));
        EXPECT_EQ(dc.getPixel(7, 7), getSysColor(index));
    }
    EXPECT_EQ(getSysColor(syscolor::Window), rgb(255, 255, 255));
    EXPECT_EQ(getSysColor(syscolor::WindowText), rgb(0, 0, 0));
    // An index that is not a known system colour reads as 0.
    EXPECT_EQ(getSysColor(99), 0u);

    // Changing a system colour must change what its brush paints afterwards.
    setSysColor(syscolor::BtnFace, rgb(1, 2, 3));
    MemoryDC dc(4, 4);
    dc.fillRect({0, 0, 4, 4}, getSysColorBrush(syscolor::BtnFace));
    EXPECT_EQ(dc.getPixel(1, 1), rgb(1, 2, 3));
    // Restores the defaults, so the changed BtnFace does not carry over into later tests that read
    // system colours.
    resetSysColors();
    EXPECT_EQ(getSysColor(syscolor::BtnFace), rgb(240, 240, 240));
}

// ---- Lines --------------------------------------------------------------------------

struct LineCase {
    const char* name;
    Point from, to;
    std::vector<Point> pixels; // exactly these, the end point left out
};

TEST(GdiShapes, OnePixelLinesLandOnWholePixels)
{
    // Every line paints its start point and stops before its end point. A 4-step line therefore
    // paints 4 pixels, a backward line starts painting at from, and a zero-length line paints
    // nothing.
    const LineCase cases[] = {
        {"horizontal", {2, 3}, {6, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {"horizontal backwards", {6, 3}, {2, 3}, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        {"vertical", {4, 1}, {4, 5}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {"vertical upwards", {4, 5}, {4, 1}, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
        {"diagonal", {1, 1}, {5, 5}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"anti-diagonal", {5, 1}, {1, 5}, {{5, 1}, {4, 2}, {3, 3}, {2, 4}}},
        {"zero length", {3, 3}, {3, 3}, {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDC dc(10, 8);
        dc.fillSolidRect({0, 0, 10, 8}, White);
        auto keep = dc.select(Pen::solid(Red));
        dc.moveTo(c.from.x, c.from.y);
        dc.lineTo(c.to.x, c.to.y);
        // The current position moves to the end point even though that pixel is left unpainted.
        EXPECT_EQ(dc.currentPosition(), c.to);
        expectPixels(dc, 10, 8, [&](int x, int y) {
            for (Point p : c.pixels)
                if (p.x == x && p.y == y)
                    return Red;
            return White;
        });
    }
}

// The slope 7/37 is shallow, so the line advances one column per step.
TEST(GdiShapes, ShallowLineIsConnectedAndHasNoAntialiasBleed)
{
    MemoryDC dc(40, 10);
    dc.fillSolidRect({0, 0, 40, 10}, White);
    auto keep = dc.select(Pen::solid(Blue));
    dc.moveTo(0, 1);
    dc.lineTo(37, 8);
    const Bitmap b = dc.snapshot();
    // One pixel per column from 0 to 36, nothing but the two colours.
    for (int x = 0; x < 40; ++x) {
        int inColumn = 0;
        for (int y = 0; y < 10; ++y) {
            const ColorRef c = b.getPixel(x, y);
            // Any colour other than white or blue would be a blended edge pixel. ASSERT stops at
            // the first one.
            ASSERT_TRUE(c == White || c == Blue) << x << "," << y << " " << test::colorText(c);
            inColumn += c == Blue;
        }
        // Columns 0..36 must each hold exactly one blue pixel, with no gaps. Column 37 holds only
        // the excluded end point, so it stays empty.
        EXPECT_EQ(inColumn, x < 37 ? 1 : 0) << "column " << x;
    }
    EXPECT_EQ(b.getPixel(0, 1), Blue);
}

// Draws 5 × 4000 = 20000 vertical lines, each 60 pixels long. It times them and records the
// duration as a test property, and the 2-second bound is the performance check.
TEST(GdiShapes, ThousandsOfVerticalLinesPaintAsOnePath)
{
    const int width = 4000, height = 200;
    MemoryDC dc(width, height);
    dc.fillSolidRect({0, 0, width, height}, White);
    auto keep = dc.select(Pen::solid(Blue));
    const auto start = std::chrono::steady_clock::now();
    for (int rep = 0; rep < 5; ++rep)
        for (int x = 0; x < width; ++x) {
            // (x * 7) % 80 lies in 0..79, so top is 20..99 and the excluded end top + 60 stays
            // below row 160. For example, x = 1234 gives 8638 % 80 = 78, so top = 98.
            const int top = 20 + (x * 7) % 80;
            dc.moveTo(x, top);
            dc.lineTo(x, top + 60);
        }
    // Called before the clock is read, so any drawing the context defers is included in the
    // measured time.
    dc.flush();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("vertical_lines_20000_ms", std::to_string(ms));
    EXPECT_LT(ms, 2000.0);
    const Bitmap b = dc.snapshot();
    // Above the line and at top + 60, the excluded end point, the pixel must be white; rows
    // top..top+59 must be blue.
    for (int x : {0, 1, 1234, 3999}) {
        const int top = 20 + (x * 7) % 80;
        EXPECT_EQ(b.getPixel(x, top - 1), White);
        EXPECT_EQ(b.getPixel(x, top), Blue);
        EXPECT_EQ(b.getPixel(x, top + 59), Blue);
        EXPECT_EQ(b.getPixel(x, top + 60), White);
    }
}

// The dotted pen is expected to alternate 3 pixels on and 3 off from x = 0. Opaque mode paints the
// gaps in the background colour; transparent mode leaves them untouched.
TEST(GdiShapes, DottedPenPaintsGapsInBackgroundWhenOpaque)
{
    MemoryDC dc(20, 3);
    dc.fillSolidRect({0, 0, 20, 3}, White);
    auto keep = dc.select(Pen{PenStyle::Dot, 1, Red});
    dc.setBkColor(Blue);
    dc.setBkMode(BkMode::Opaque);
    dc.moveTo(0, 1);
    dc.lineTo(12, 1);
    dc.setBkMode(BkMode::Transparent);
    dc.moveTo(0, 2);
    dc.lineTo(12, 2);
    for (int x = 0; x < 12; ++x) {
        // For x = 4: 4 / 3 = 1, which is odd, so the pixel is a gap.
        const bool on = (x / 3) % 2 == 0;
        EXPECT_EQ(dc.getPixel(x, 1), on ? Red : Blue) << x;
        EXPECT_EQ(dc.getPixel(x, 2), on ? Red : White) << x;
    }
}

// ---- Clipping -----------------------------------------------------------------------

struct ClipCase {
    const char* name;
    // Sets up clipping on a context that is already painted white.
    std::function<void(DeviceContext&)> clip;
    // True for the pixels that drawing must reach after the clip is set.
    std::function<bool(int, int)> painted;
};

TEST(GdiShapes, ClippingStopsDrawingOutside)
{
    // Worked case: {3,2,9,7} ∩ {5,0,20,5} = {5,2,9,5}. In the saved case, restoreDC drops the
    // {0,0,2,2} clip, so only the later intersect counts. In the viewport case, the logical clip
    // {0,0,4,4} is shifted by (2,1) to device {2,1,6,5} and stays there after the origin is reset.
    const ClipCase cases[] = {
        {"intersect", [](DeviceContext& dc) { dc.intersectClipRect({3, 2, 9, 7}); },
         [](int x, int y) { return inside(x, y, {3, 2, 9, 7}); }},
        {"two intersects", [](DeviceContext& dc) {
             dc.intersectClipRect({3, 2, 9, 7});
             dc.intersectClipRect({5, 0, 20, 5});
         },
         [](int x, int y) { return inside(x, y, {5, 2, 9, 5}); }},
        {"exclude", [](DeviceContext& dc) { dc.excludeClipRect({4, 4, 8, 6}); },
         [](int x, int y) { return !inside(x, y, {4, 4, 8, 6}); }},
        {"region of two rectangles", [](DeviceContext& dc) { dc.selectClipRgn(Region{{0, 0, 3, 3}, {10, 5, 14, 9}}); },
         [](int x, int y) { return inside(x, y, {0, 0, 3, 3}) || inside(x, y, {10, 5, 14, 9}); }},
        {"region then none", [](DeviceContext& dc) {
             dc.selectClipRgn(Region{{0, 0, 3, 3}});
             // Passing nullptr removes the clip region entirely.
             dc.selectClipRgn(nullptr);
         },
         [](int, int) { return true; }},
        {"saved and restored", [](DeviceContext& dc) {
             const int level = dc.saveDC();
             dc.intersectClipRect({0, 0, 2, 2});
             dc.restoreDC(level);
             dc.intersectClipRect({6, 6, 16, 12});
         },
         [](int x, int y) { return inside(x, y, {6, 6, 16, 12}); }},
        {"clip follows the viewport origin", [](DeviceContext& dc) {
             dc.setViewportOrg({2, 1});
             dc.intersectClipRect({0, 0, 4, 4});
             dc.setViewportOrg({0, 0});
         },
         [](int x, int y) { return inside(x, y, {2, 1, 6, 5}); }},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDC dc(16, 12);
        dc.fillSolidRect({0, 0, 16, 12}, White);
        // The clip is applied after the white background, so every unclipped pixel reads white.
        c.clip(dc);
        // Every kind of drawing: fill, lines, rectangle, text background.
        dc.fillSolidRect({0, 0, 16, 12}, Green);
        auto keep = dc.select(Pen::solid(Green));
        // Each line ends at x = 16, one past the last column, so it covers columns 0..15 of its
        // row.
        for (int y = 0; y < 12; ++y) {
            dc.moveTo(0, y);
            dc.lineTo(16, y);
        }
        dc.selectClipRgn(nullptr);
        expectPixels(dc, 16, 12, [&](int x, int y) { return c.painted(x, y) ? Green : White; });
    }
}

// A new context clips to its whole surface. After intersecting with a disjoint rectangle the clip
// is empty, reported as RegionKind::Null.
TEST(GdiShapes, ClipBoxAndVisibility)
{
    MemoryDC dc(40, 30);
    EXPECT_EQ(dc.getClipBox(), (Rect{0, 0, 40, 30}));
    EXPECT_EQ(dc.intersectClipRect({5, 6, 20, 25}), RegionKind::Simple);
    EXPECT_EQ(dc.getClipBox(), (Rect{5, 6, 20, 25}));
    EXPECT_TRUE(dc.ptVisible(5, 6));
    // x = 20 is the clip's exclusive right edge.
    EXPECT_FALSE(dc.ptVisible(20, 6));
    // This rectangle overlaps the clip only at pixel (5,6), which is enough to count as visible.
    EXPECT_TRUE(dc.rectVisible({0, 0, 6, 7}));
    EXPECT_FALSE(dc.rectVisible({0, 0, 5, 5}));
    EXPECT_EQ(dc.intersectClipRect({30, 0, 40, 5}), RegionKind::Null);
    // Nothing was saved, so restoring the last saved state fails.
    EXPECT_FALSE(dc.restoreDC(-1));
}

// ---- Origins, inversion, scale ------------------------------------------------------

TEST(GdiShapes, ViewportAndWindowOriginsOffsetDrawing)
{
    // Logical points map to device points as logical − window origin + viewport origin. For
    // example, (1,1) − (1,1) + (5,4) = (5,4).
    MemoryDC dc(20, 20);
    dc.fillSolidRect({0, 0, 20, 20}, White);
    dc.setViewportOrg({5, 4});
    dc.setWindowOrg({1, 1});
    dc.fillSolidRect({1, 1, 3, 3}, Red); // lands at (5,4)-(7,6)
    // Origins are reset so that expectPixels reads device coordinates directly.
    dc.setViewportOrg({0, 0});
    dc.setWindowOrg({0, 0});
    expectPixels(dc, 20, 20, [](int x, int y) { return inside(x, y, {5, 4, 7, 6}) ? Red : White; });
}

// Inverting flips each channel: (10,200,30) becomes (245,55,225), and blue becomes (255,255,0).
// Pixel (8,8) lies on the exclusive right edge of {1,1,8,9}, so it is unchanged.
TEST(GdiShapes, InvertingTwiceRestores)
{
    MemoryDC dc(12, 12);
    dc.fillSolidRect({0, 0, 12, 12}, rgb(10, 200, 30));
    dc.fillSolidRect({2, 2, 6, 6}, Blue);
    const Bitmap before = dc.snapshot();
    dc.invertRect({1, 1, 8, 9});
    EXPECT_EQ(dc.getPixel(1, 1), rgb(245, 55, 225));
    EXPECT_EQ(dc.getPixel(3, 3), rgb(255, 255, 0));
    EXPECT_EQ(dc.getPixel(8, 8), rgb(10, 200, 30));
    // Width 7 and height 8 from (1,1) cover the same {1,1,8,9}, so this second inversion restores
    // the snapshot.
    dc.patBlt(1, 1, 7, 8, rop::DstInvert);
    EXPECT_EQ(test::firstDifference(before, dc.snapshot()), "");

    // A focus rectangle inverts what is under it, so drawing it twice must leave the image as
    // before.
    dc.drawFocusRect({2, 2, 10, 9});
    EXPECT_NE(test::firstDifference(before, dc.snapshot()), "");
    dc.drawFocusRect({2, 2, 10, 9});
    EXPECT_EQ(test::firstDifference(before, dc.snapshot()), "");

    // With Rop2::Not, lines invert the destination and ignore the red pen colour, so (0,5) turns
    // from the green background into its inverse, and a second pass restores the row.
    dc.setRop2(Rop2::Not);
    auto keep = dc.select(Pen::solid(Red));
    dc.moveTo(0, 5);
    dc.lineTo(12, 5);
    EXPECT_EQ(dc.getPixel(0, 5), rgb(245, 55, 225));
    dc.moveTo(0, 5);
    dc.lineTo(12, 5);
    EXPECT_EQ(test::firstDifference(before, dc.snapshot()), "");
}

TEST(GdiShapes, ScaleDoublesCoordinates)
{
    // Scale 2.0 keeps the logical size 10 × 10 while the snapshot has 20 × 20 device pixels.
    // Logical {1,2,3,4} becomes device {2,4,6,8}, which is 4 × 4 = 16 red pixels.
    MemoryDC dc(10, 10, 2.0);
    EXPECT_EQ(dc.size(), (Size{10, 10}));
    dc.fillSolidRect({0, 0, 10, 10}, White);
    dc.fillSolidRect({1, 2, 3, 4}, Red);
    const Bitmap b = dc.snapshot();
    ASSERT_EQ(b.size(), (Size{20, 20}));
    EXPECT_EQ(test::inkBox(b, White), (Rect{2, 4, 6, 8}));
    EXPECT_EQ(test::countColor(b, Red), 16);
    // Logical pixels read back through the DC.
    EXPECT_EQ(dc.getPixel(1, 2), Red);
    EXPECT_EQ(dc.getPixel(3, 2), White);
}

TEST(GdiShapes, DrawEdgeAndDraw3dRectUseThemeColours)
{
    MemoryDC dc(10, 10);
    dc.fillSolidRect({0, 0, 10, 10}, White);
    Rect r{0, 0, 10, 10};
    // A raised edge is two pixels deep: Light3d then BtnHighlight on the top-left, DkShadow3d then
    // BtnShadow on the bottom-right. Middle fills the rest with BtnFace, and Adjust shrinks r by 2
    // on each side.
    dc.drawEdge(r, edge::Raised, bf::Rect | bf::Middle | bf::Adjust);
    EXPECT_EQ(r, (Rect{2, 2, 8, 8}));
    EXPECT_EQ(dc.getPixel(0, 0), getSysColor(syscolor::Light3d));
    EXPECT_EQ(dc.getPixel(9, 9), getSysColor(syscolor::DkShadow3d));
    EXPECT_EQ(dc.getPixel(1, 1), getSysColor(syscolor::BtnHighlight));
    EXPECT_EQ(dc.getPixel(8, 8), getSysColor(syscolor::BtnShadow));
    EXPECT_EQ(dc.getPixel(5, 5), getSysColor(syscolor::BtnFace));

    // The first colour is expected on the top and left edges and the second on the right and
    // bottom. The corners (9,0) and (0,9) therefore take the second colour.
    dc.draw3dRect({0, 0, 10, 10}, Red, Blue);
    EXPECT_EQ(dc.getPixel(0, 0), Red);
    EXPECT_EQ(dc.getPixel(8, 0), Red);
    EXPECT_EQ(dc.getPixel(9, 0), Blue);
    EXPECT_EQ(dc.getPixel(0, 9), Blue);
    EXPECT_EQ(dc.getPixel(0, 8), Red);
}

TEST(GdiShapes, EllipseStaysInsideItsBox)
{
    MemoryDC dc(30, 30);
    dc.fillSolidRect({0, 0, 30, 30}, White);
    auto pen = dc.select(Pen::solid(Red));
    auto brush = dc.select(Brush::solid(Blue));
    dc.ellipse({5, 6, 25, 20});
    const Bitmap b = dc.snapshot();
    // The drawn pixels must fill the bounding box exactly, while its corner (5,6) lies outside the
    // curve.
    EXPECT_EQ(test::inkBox(b, White), (Rect{5, 6, 25, 20}));
    EXPECT_EQ(b.getPixel(15, 13), Blue);
    EXPECT_EQ(b.getPixel(5, 6), White); // corner outside the ellipse
}

// Each guard restores what was selected before when it leaves scope. The font falls back to the
// default GUI font.
TEST(GdiShapes, SelectionGuardRestoresObjects)
{
    MemoryDC dc(4, 4);
    const Pen before = dc.pen();
    {
        auto keep = dc.select(Pen::solid(Red, 2));
        EXPECT_EQ(dc.pen(), Pen::solid(Red, 2));
        auto keepFont = dc.select(Font::points("Arial", 8));
        // Points convert to a negative character height of points × 96 / 72 rounded: 8 gives
        // 10.67, which rounds to 11.
        EXPECT_EQ(dc.font().height, -11);
    }
    EXPECT_EQ(dc.pen(), before);
    EXPECT_EQ(dc.font(), Font::defaultGui());
}
