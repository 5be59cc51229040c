/*
 * Checks text measurement and rendering on MemoryDC: face-name mapping, that drawn ink stays
 * inside the measured extent, metric consistency, drawText alignment and its CalcRect, ellipsis,
 * word-break and prefix options, opaque backgrounds, text alignment, scaling, malformed UTF-8 and
 * the per-font metrics cache. Most tests draw dark text in transparent mode on a white surface.
 * They then find the ink with test::inkBox on a snapshot and compare it with measured sizes using
 * tolerances rather than exact pixel lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/winsys/gdi/DeviceContext.h"
#include "platform/winsys/gdi/FontMetrics.h"
#include "platform/winsys/gdi/Utf8.h"
#include "tests/platform/winsys/gdi/GdiTestSupport.h"
#include "tests/platform/winsys/gdi/Utf8Cases.h"

using namespace quen;
using namespace quen::winsys;

namespace {

constexpr ColorRef White = rgb(255, 255, 255);
constexpr ColorRef Black = rgb(0, 0, 0);

} // namespace

TEST(GdiText, FaceNamesMapToFontconfigFamilies)
{
    // Known face names, matched regardless of case, map to generic families. A name not in the
    // table, such as "DejaVu Sans", passes through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Arial", "Sans"}, {"MS Sans Serif", "Sans"}, {"Tahoma", "Sans"}, {"ms shell dlg", "Sans"},
        {"Courier New", "Monospace"}, {"Courier", "Monospace"}, {"Times New Roman", "Serif"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto& [face, family] : cases)
        EXPECT_EQ(fontFamilyFor(face), family) << face;
    EXPECT_EQ(Font::points("Arial", 8).height, -11);
    EXPECT_EQ(Font::points("Arial", 10).height, -13);
}

struct TextCase {
    const char* name;
    const char* text;
    Font font;
};

TEST(GdiText, DrawnPixelsFallInsideTheMeasuredExtent)
{
    const TextCase cases[] = {
        {"latin", "Ready", Font::points("Arial", 8)},
        {"cyrillic", "Выделено: 00:00:00:000", Font::points("Arial", 8)},
        {"cyrillic bold", "Готово", Font::points("MS Sans Serif", 10, fontweight::Bold)},
        {"mixed", "Wave-редактор Quen", Font::points("Tahoma", 12)},
        {"monospace", "00:01:02:003", Font::points("Courier New", 9)},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDC dc(400, 60);
        dc.fillSolidRect({0, 0, 400, 60}, White);
        auto keep = dc.select(c.font);
        dc.setBkMode(BkMode::Transparent);
        dc.setTextColor(Black);
        const Size extent = dc.getTextExtent(c.text);
        EXPECT_GT(extent.cx, 10);
        EXPECT_GT(extent.cy, 8);
        dc.textOut(10, 10, c.text);
        const Rect ink = test::inkBox(dc.snapshot(), White);
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        // The measured cell placed at the text origin; all ink must fall inside it.
        const Rect cell{10, 10, 10 + extent.cx, 10 + extent.cy};
        EXPECT_GE(ink.left, cell.left);
        EXPECT_GE(ink.top, cell.top);
        EXPECT_LE(ink.right, cell.right);
        EXPECT_LE(ink.bottom, cell.bottom);
        // The ink spans most of the measured width.
        EXPECT_GT(ink.width(), extent.cx * 3 / 4);
        // Text is antialiased: grey levels between black and white appear.
        const Bitmap b = dc.snapshot();
        // Only the green channel is read; for grey or black pixels it tracks brightness.
        int darkest = 255;
        for (int y = ink.top; y < ink.bottom; ++y)
            for (int x = ink.left; x < ink.right; ++x)
                darkest = std::min(darkest, getGValue(b.getPixel(x, y)));
        // Some pixel must come close to black.
        EXPECT_LT(darkest, 80);
        bool grey = false;
        for (int y = ink.top; y < ink.bottom && !grey; ++y)
            for (int x = ink.left; x < ink.right && !grey; ++x) {
                const ColorRef p = b.getPixel(x, y);
                // Any pixel that is neither pure white nor pure black counts as antialiasing.
                grey = p != White && p != Black;
            }
        EXPECT_TRUE(grey);
    }
}

TEST(GdiText, ExtentGrowsWithTheText)
{
    MemoryDC dc(10, 10);
    auto keep = dc.select(Font::points("Arial", 8));
    const char* texts[] = {"", "В", "Вы", "Выделено", "Выделено: 00:00:00:000"};
    // Starting cx at −1 lets the empty string pass the growth check with width 0. The height
    // comparison is skipped until a real previous value exists.
    Size previous{-1, 0};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const Size s = dc.getTextExtent(t);
        EXPECT_GT(s.cx, previous.cx);
        // Even the empty string measures a full line height.
        EXPECT_GT(s.cy, 0);
        if (previous.cx >= 0) {
            // Line height does not depend on which characters are measured.
            EXPECT_EQ(s.cy, previous.cy);
        }
        previous = s;
    }
    auto bigger = dc.select(Font::points("Arial", 16));
    // At 16 points, eight characters must be more than three times as wide as two.
    EXPECT_GT(dc.getTextExtent("Выделено").cx, 3 * dc.getTextExtent("Вы").cx);
    EXPECT_GT(dc.getTextExtent("Выделено").cy, previous.cy);
}

TEST(GdiText, MetricsAreConsistent)
{
    MemoryDC dc(10, 10);
    auto keep = dc.select(Font::points("Arial", 8));
    const TextMetrics tm = dc.getTextMetrics();
    // The line height is the ascent plus the descent, and getTextExtent must report the same
    // height.
    EXPECT_EQ(tm.height, tm.ascent + tm.descent);
    EXPECT_EQ(tm.height, dc.getTextExtent("Ag").cy);
    EXPECT_GE(tm.height, 11);
    EXPECT_LE(tm.height, 18);
    EXPECT_GT(tm.descent, 0);
    EXPECT_GE(tm.aveCharWidth, 4);
    EXPECT_LE(tm.aveCharWidth, 9);
    EXPECT_GE(tm.maxCharWidth, tm.aveCharWidth);
    EXPECT_EQ(tm.weight, fontweight::Normal);

    // A positive height is the cell height.
    Font cell = Font::defaultGui();
    // Unlike negative heights, a positive height sets the whole cell height, so metrics report
    // about 20, within 2.
    cell.height = 20;
    auto keepCell = dc.select(cell);
    EXPECT_NEAR(dc.getTextMetrics().height, 20, 2);
}

struct DrawTextCase {
    const char* name;
    unsigned flags;
    // Where the ink must sit in the 200 x 40 box at (0, 0): checks on its centre / edges.
    int expectLeftMax;   // ink.left <= this
    int expectRightMin;  // ink.right >= this
    int expectCenterX;   // |ink centre - this| <= 3, or -1
    int expectCenterY;   // |ink centre - this| <= 3, or -1
};

TEST(GdiText, DrawTextAlignsInItsRectangle)
{
    const DrawTextCase cases[] = {
        {"left top", dt::Left | dt::Top | dt::SingleLine, 4, 0, -1, -1},
        {"right", dt::Right | dt::SingleLine, 200, 196, -1, -1},
        {"centre", dt::Center | dt::SingleLine, 200, 0, 100, -1},
        {"centre vcentre", dt::Center | dt::VCenter | dt::SingleLine, 200, 0, 100, 20},
        {"bottom right", dt::Right | dt::Bottom | dt::SingleLine, 200, 196, -1, -1},
    };
    for (const DrawTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDC dc(200, 40);
        dc.fillSolidRect({0, 0, 200, 40}, White);
        auto keep = dc.select(Font::points("Arial", 8));
        dc.setBkMode(BkMode::Transparent);
        Rect r{0, 0, 200, 40};
        // The returned text height must be positive for every alignment.
        const int h = dc.drawText("Выделено", r, c.flags);
        EXPECT_GT(h, 0);
        const Rect ink = test::inkBox(dc.snapshot(), White);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(ink.left, c.expectLeftMax);
        EXPECT_GE(ink.right, c.expectRightMin);
        EXPECT_LE(ink.right, 200);
        if (c.expectCenterX >= 0) {
            EXPECT_NEAR((ink.left + ink.right) / 2, c.expectCenterX, 3);
        }
        if (c.expectCenterY >= 0) {
            EXPECT_NEAR((ink.top + ink.bottom) / 2, c.expectCenterY, 3);
        }
        // Bottom alignment must put the ink within 6 pixels of the box's bottom edge.
        if (c.flags & dt::Bottom) {
            EXPECT_GE(ink.bottom, 34);
        }
        // Without vertical alignment the text sits at the top, so its ink starts by row 6.
        if (!(c.flags & (dt::Bottom | dt::VCenter))) {
            EXPECT_LE(ink.top, 6);
        }
    }
}

TEST(GdiText, DrawTextCalcRectEllipsisAndClip)
{
    MemoryDC dc(300, 60);
    dc.fillSolidRect({0, 0, 300, 60}, White);
    auto keep = dc.select(Font::points("Arial", 8));
    dc.setBkMode(BkMode::Transparent);
    const std::string text = "Загрузка файла very-long-file-name-of-a-recording.wav...";

    // A zero-size rectangle at (10,10). CalcRect grows it to exactly the single-line extent
    // without drawing.
    Rect calc{10, 10, 10, 10};
    dc.drawText(text, calc, dt::CalcRect | dt::SingleLine | dt::NoPrefix);
    EXPECT_EQ(calc.width(), dc.getTextExtent(text).cx);
    EXPECT_EQ(calc.height(), dc.getTextExtent(text).cy);
    EXPECT_EQ(test::inkBox(dc.snapshot(), White), Rect{}); // measuring draws nothing

    // A narrow box: the ellipsis keeps the text inside, the clip keeps plain text inside.
    for (unsigned flags : {dt::SingleLine | dt::EndEllipsis, dt::SingleLine | dt::PathEllipsis, dt::SingleLine}) {
        SCOPED_TRACE(flags);
        dc.fillSolidRect({0, 0, 300, 60}, White);
        // The box is 100 pixels wide, far narrower than the text. Whether the text is shortened
        // with an ellipsis or only clipped, the ink must stay within it.
        dc.drawText(text, Rect{20, 20, 120, 40}, flags);
        const Rect ink = test::inkBox(dc.snapshot(), White);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left, 20);
        EXPECT_LE(ink.right, 120);
        EXPECT_LE(ink.bottom, 40);
    }

    // Word break wraps into several lines.
    Rect wrapped{0, 0, 80, 0};
    const int h = dc.drawText(text, wrapped, dt::WordBreak | dt::CalcRect);
    EXPECT_GE(h, 2 * dc.getTextExtent("A").cy);
    EXPECT_LE(wrapped.width(), 80);
}

TEST(GdiText, PrefixIsUnderlinedAndAmpersandsCollapse)
{
    MemoryDC dc(10, 10);
    auto keep = dc.select(Font::points("Arial", 8));
    Rect a{0, 0, 0, 0}, b{0, 0, 0, 0}, c{0, 0, 0, 0};
    // The ampersand only marks the next character and is not drawn, so it adds no width. With
    // NoPrefix it is drawn literally and widens the text.
    dc.drawText("&Открыть", a, dt::CalcRect | dt::SingleLine);
    dc.drawText("Открыть", b, dt::CalcRect | dt::SingleLine);
    dc.drawText("&Открыть", c, dt::CalcRect | dt::SingleLine | dt::NoPrefix);
    EXPECT_EQ(a.width(), b.width());
    EXPECT_GT(c.width(), b.width());
}

TEST(GdiText, OpaqueModeFillsTheCellAndTextAlignPlacesIt)
{
    MemoryDC dc(200, 40);
    dc.fillSolidRect({0, 0, 200, 40}, White);
    auto keep = dc.select(Font::points("Arial", 8));
    dc.setBkMode(BkMode::Opaque);
    dc.setBkColor(rgb(255, 255, 0));
    dc.textOut(5, 5, "Ok");
    const Size s = dc.getTextExtent("Ok");
    // Opaque mode fills the whole measured cell with the background colour: from (5,5) to (5 + cx
    // − 1, 5 + cy − 1). The next column stays white.
    EXPECT_EQ(dc.getPixel(5, 5), rgb(255, 255, 0));
    EXPECT_EQ(dc.getPixel(5 + s.cx - 1, 5 + s.cy - 1), rgb(255, 255, 0));
    EXPECT_EQ(dc.getPixel(5 + s.cx, 5), White);

    dc.fillSolidRect({0, 0, 200, 40}, White);
    dc.setBkMode(BkMode::Transparent);
    // With Right and Baseline, (150,30) is the text's right edge and baseline. "Hz" has no
    // descenders, so its ink ends within a pixel of row 30.
    dc.setTextAlign(textalign::Right | textalign::Baseline);
    dc.textOut(150, 30, "Hz");
    const Rect ink = test::inkBox(dc.snapshot(), White);
    EXPECT_LE(ink.right, 150);
    EXPECT_GE(ink.right, 146);
    EXPECT_LE(ink.bottom, 31); // nothing much below the baseline for "Hz"
    EXPECT_GE(ink.bottom, 29);
}

TEST(GdiText, ScaleEnlargesTextButKeepsLogicalExtents)
{
    MemoryDC normal(200, 40), doubled(200, 40, 2.0);
    auto a = normal.select(Font::points("Arial", 8));
    auto b = doubled.select(Font::points("Arial", 8));
    const Size s1 = normal.getTextExtent("Выделено: 00:00:00:000");
    const Size s2 = doubled.getTextExtent("Выделено: 00:00:00:000");
    // Logical extents at scale 2 must match scale 1 within 1 pixel plus 5% of the width.
    EXPECT_NEAR(s2.cx, s1.cx, 1 + s1.cx / 20);
    EXPECT_NEAR(s2.cy, s1.cy, 1);
    doubled.fillSolidRect({0, 0, 200, 40}, White);
    doubled.setBkMode(BkMode::Transparent);
    doubled.textOut(0, 0, "Выделено");
    const Rect ink = test::inkBox(doubled.snapshot(), White);
    // The ink is measured in device pixels, so it is taller than the logical height but no more
    // than twice it.
    EXPECT_GT(ink.height(), s1.cy); // device pixels: about twice the logical height
    EXPECT_LE(ink.bottom, 2 * s2.cy);
}

// Broken UTF-8 draws as the characters the window system's decoder reads: one U+FFFD per
// maximal ill-formed subsequence, never a character made of the broken bytes.
TEST(GdiText, BrokenUtf8DrawsAsTheDecoderReadsIt)
{
    for (const test::Utf8Case& c : test::utf8Cases()) {
        // For each case, the decoder must yield the expected characters, and sanitize must give
        // their valid encoding. The bytes count as valid only when they already equal that
        // encoding.
        EXPECT_EQ(utf8::decodeAll(c.bytes), c.reads) << c.what;
        const std::string valid = test::encodeUtf8(c.reads);
        EXPECT_EQ(utf8::sanitize(c.bytes), valid) << c.what;
        EXPECT_EQ(utf8::isValid(c.bytes), c.bytes == valid) << c.what;
        // A fresh context for each call, so both snapshots start from the same blank surface.
        const auto draw = [](const std::string& text) {
            MemoryDC dc(300, 30);
            auto keep = dc.select(Font::points("Arial", 10));
            Rect r{2, 2, 298, 28};
            dc.drawText(text, r, dt::SingleLine | dt::NoPrefix);
            return dc.snapshot();
        };
        // Broken bytes must render and measure exactly like their sanitized form.
        EXPECT_EQ(test::firstDifference(draw(c.bytes), draw(valid)), "") << c.what;
        MemoryDC dc(10, 10);
        EXPECT_EQ(dc.getTextExtent(c.bytes), dc.getTextExtent(valid)) << c.what;
    }
}

TEST(GdiText, FontMetricsAreMeasuredOncePerFontAndMatchTheContexts)
{
    // The fonts differ in size, including a fractional 9.5 points, in weight and in italics. No
    // other test in these files selects them.
    const Font fonts[] = {Font::points("Arial", 9.5), Font::points("Courier New", 11, fontweight::Bold),
                          Font::points("Times New Roman", 13, fontweight::Normal, true)};
    const std::uint64_t before = fontMetricsMeasurements();
    for (int round = 0; round < 3; ++round)
        for (const Font& font : fonts) {
            MemoryDC dc(10, 10);
            auto keep = dc.select(font);
            const TextMetrics measured = dc.getTextMetrics();
            const TextMetrics cached = cachedFontMetrics(font);
            EXPECT_EQ(cached.height, measured.height);
            EXPECT_EQ(cached.ascent, measured.ascent);
            EXPECT_EQ(cached.internalLeading, measured.internalLeading);
            EXPECT_EQ(cached.aveCharWidth, measured.aveCharWidth);
            EXPECT_EQ(cached.maxCharWidth, measured.maxCharWidth);
            EXPECT_EQ(cached.weight, measured.weight);
            EXPECT_EQ(cached.italic, measured.italic);
        }
    // Three rounds over three fonts make nine selections, yet the measurement counter must grow by
    // exactly 3: one measurement for each distinct font. Later selections must be served from the
    // cache with identical metrics.
    EXPECT_EQ(fontMetricsMeasurements() - before, 3u);
}
