// Image lists and SVG rendering, checked by their pixels.

#include <gtest/gtest.h>

#include <string>

#include "platform/winsys/bars/ImageList.h"
#include "platform/winsys/bars/SvgImage.h"
#include "tests/platform/winsys/bars/BarsTestSupport.h"

namespace quen::test {
namespace {

constexpr ColorRef Magenta = rgb(255, 0, 255);
constexpr ColorRef Red = rgb(255, 0, 0);

// Reads the pixel as one 32-bit word and keeps its top byte, the alpha of an Argb32 image: 0 is
// fully transparent and 255 fully opaque.
std::uint32_t alphaAt(const Bitmap& b, int x, int y)
{
    return reinterpret_cast<const std::uint32_t*>(b.row(y))[x] >> 24;
}

TEST(ImageList, CutsStripsAndMakesTheMaskColourTransparent)
{
    ImageList list(4, 4);
    // Two images; the second has a magenta corner.
    Bitmap strip = solidStrip({Red, rgb(0, 0, 255)}, 4, 4);
    // x = 4 is the top-left pixel of the second 4 x 4 cell, so only image 1 gets a magenta corner.
    strip.setPixel(4, 0, Magenta);
    strip.changed();
    // add returns the index of the first image it appends. This strip gives images 0 and 1, the
    // 3-high strip is refused with -1 and adds nothing, and the three-image strip lands at 2, 3
    // and 4, which is why index 5 is past the end.
    EXPECT_EQ(list.add(strip, Magenta), 0);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.add(solidStrip({Red}, 4, 3)), -1); // wrong height
    EXPECT_EQ(list.add(solidStrip({Red, Red, Red}, 4, 4)), 2);
    const Bitmap second = list.image(1);
    EXPECT_EQ(alphaAt(second, 0, 0), 0u);
    EXPECT_EQ(alphaAt(second, 1, 0), 255u);
    EXPECT_TRUE(list.image(5).isNull());
    EXPECT_TRUE(ImageList(0, 16).isNull());
    EXPECT_TRUE(ImageList(16, 16, 100.0).isNull());

    // Drawn over a white DC, the transparent pixel keeps the white.
    MemoryDC dc(8, 4);
    // Image 1 is drawn at x = 4, so its transparent corner falls on (4, 0) and its blue on (5, 0),
    // while (0, 0) is never drawn; index 9 is out of range and draw reports false.
    EXPECT_TRUE(list.draw(dc, 1, 4, 0));
    EXPECT_FALSE(list.draw(dc, 9, 0, 0));
    EXPECT_EQ(dc.getPixel(4, 0), rgb(255, 255, 255));
    EXPECT_EQ(dc.getPixel(5, 0), rgb(0, 0, 255));
    EXPECT_EQ(dc.getPixel(0, 0), rgb(255, 255, 255));
}

TEST(ImageList, TwiceTheScaleKeepsEveryPixelOnATwiceAsDenseDisplay)
{
    // A 2 x 2 logical image held at 2x: a 4 x 4 checkerboard of single pixels.
    ImageList list(2, 2, 2.0);
    // The pixel size is the logical size times the scale: 2 x 2 at 2.0 gives 4 x 4.
    EXPECT_EQ(list.pixelSize(), (Size{4, 4}));
    Bitmap strip(4, 4, BitmapFormat::Xrgb32);
    // Neighbouring pixels alternate black and white, so any smoothing or resampling on the way to
    // the DC would change at least one of them.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            strip.setPixel(x, y, (x + y) % 2 ? rgb(0, 0, 0) : rgb(255, 255, 255));
    strip.changed();
    ASSERT_EQ(list.add(strip), 0);
    MemoryDC dc(2, 2, 2.0);
    list.draw(dc, 0, 0, 0);
    const Bitmap shot = dc.snapshot();
    ASSERT_EQ(shot.width(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(shot.getPixel(x, y), strip.getPixel(x, y)) << x << "," << y;
}

TEST(ImageList, DerivedListsGreyAndBrighten)
{
    ImageList list(2, 2);
    list.add(solidStrip({rgb(200, 40, 40)}, 2, 2));
    const Bitmap grey = list.greyed().image(0);
    const std::uint32_t g = reinterpret_cast<const std::uint32_t*>(grey.row(0))[0];
    // A greyed pixel has equal red, green and blue, and its alpha drops below full.
    EXPECT_EQ((g >> 16) & 0xFF, (g >> 8) & 0xFF);
    EXPECT_EQ((g >> 8) & 0xFF, g & 0xFF);
    EXPECT_LT(g >> 24, 255u); // faded
    const Bitmap bright = list.brightened(0.5).image(0);
    const std::uint32_t b = reinterpret_cast<const std::uint32_t*>(bright.row(0))[0];
    EXPECT_EQ(b >> 24, 255u);
    // brightened(0.5) moves each channel halfway to 255 with halves rounded up: red 200 + 55 / 2 =
    // 227.5 gives 228, blue 40 + 215 / 2 = 147.5 gives 148, and alpha stays opaque.
    EXPECT_EQ((b >> 16) & 0xFF, 228u);
    EXPECT_EQ(b & 0xFF, 148u);
}

constexpr const char* Square =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" width="16" height="16">)"
    R"(<rect x="4" y="4" width="8" height="8" fill="#ff0000"/></svg>)";

TEST(SvgImage, RendersTheDrawingAtAnySize)
{
    double w = 0;
    double h = 0;
    ASSERT_TRUE(svgSize(Square, w, h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    for (const int size : {16, 32}) {
        const Bitmap b = renderSvg(Square, size, size);
        ASSERT_FALSE(b.isNull()) << size;
        // k scales the 16-unit viewBox to the bitmap, 1 at 16 pixels and 2 at 32, so the square
        // covers pixels from 4k up to but not including 12k.
        const int k = size / 16;
        EXPECT_EQ(b.getPixel(8 * k, 8 * k), Red) << size;
        EXPECT_EQ(alphaAt(b, 4 * k, 4 * k), 255u) << size;
        // The pixel just before the square's corner and the first pixel past its right edge stay
        // transparent, so the edges land exactly on the scaled coordinates.
        EXPECT_EQ(alphaAt(b, 4 * k - 1, 4 * k - 1), 0u) << size;
        EXPECT_EQ(alphaAt(b, 12 * k, 8 * k), 0u) << size;
    }
    // Into a cell of a strip.
    Bitmap strip(32, 16, BitmapFormat::Argb32);
    // The cell is given as left, top, right, bottom: the drawing fills the right-hand 16 x 16
    // cell, so (24, 8) is its centre and the left cell is left transparent.
    ASSERT_TRUE(renderSvgInto(strip, {16, 0, 32, 16}, Square));
    EXPECT_EQ(alphaAt(strip, 8, 8), 0u);
    EXPECT_EQ(strip.getPixel(24, 8), Red);
}

TEST(SvgImage, FailsCleanlyOnWhatItCannotRender)
{
    const struct {
        const char* what;
        std::string svg;
        int size;
    } cases[] = {
        {"empty", "", 16},
        {"no XML", "this is no drawing", 16},
        {"cut short", std::string(Square).substr(0, 40), 16},
        {"no size", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)", -1},
        {"zero size", Square, 0},
        {"huge size", Square, MaxSvgPixels + 1},
    };
    for (const auto& c : cases) {
        std::string error;
        // A negative size marks the case that checks svgSize instead of rendering, since that
        // drawing has neither a viewBox nor a width and height to measure.
        if (c.size < 0) {
            double w = 0;
            double h = 0;
            EXPECT_FALSE(svgSize(c.svg, w, h, &error)) << c.what;
        } else {
            EXPECT_TRUE(renderSvg(c.svg, c.size, c.size, &error).isNull()) << c.what;
        }
        EXPECT_FALSE(error.empty()) << c.what;
    }
    Bitmap small(8, 8, BitmapFormat::Argb32);
    std::string error;
    // The cell reaches to 12, past the edge of the 8 x 8 bitmap, so nothing is rendered and an
    // error is given.
    EXPECT_FALSE(renderSvgInto(small, {4, 4, 12, 12}, Square, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace quen::test
