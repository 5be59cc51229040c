/*
 * Checks Bitmap and MemoryDC against expected pixels: building bitmaps from raw and packed DIB
 * data at 1, 8 and 24 bits; palette swaps; plain, stretched, overlapping and masked blits; double
 * buffering; and a PNG round trip. dibRows supplies one small indexed picture in either row order,
 * and Palette its colours. paintScene draws the same scene into a plain DC, a buffered DC and a DC
 * over a Bitmap, and firstDifference must find them equal. Results are read back with getPixel or
 * snapshot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/winsys/gdi/DeviceContext.h"
#include "tests/platform/winsys/gdi/GdiTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::winsys;

namespace {

// White fills the target so pixels outside a blit can be checked untouched. Magenta is the mask
// key colour, and Green is the background behind masked blits.
constexpr ColorRef White = rgb(255, 255, 255);
constexpr ColorRef Magenta = rgb(255, 0, 255);
constexpr ColorRef Green = rgb(0, 160, 0);

// Indices 0 ... 3 in dibRows refer to these entries. Entry 3 has a different value in each
// channel, so swapped channels would show.
const ColorRef Palette[4] = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 128, 255), rgb(17, 34, 51)};

// A 3 x 2 8-bit DIB; rows padded to 4 bytes. Top row (as shown) is 0 1 2, bottom 3 2 1.
std::vector<std::uint8_t> dibRows(bool bottomUp)
{
    // Each row holds three index bytes plus one pad byte, reaching the 4-byte row stride.
    const std::uint8_t top[4] = {0, 1, 2, 0}, bottom[4] = {3, 2, 1, 0};
    std::vector<std::uint8_t> v(8);
    // A bottom-up DIB stores the lowest shown row first, so the rows are swapped. Both orders must
    // read as the same picture.
    std::memcpy(v.data(), bottomUp ? bottom : top, 4);
    std::memcpy(v.data() + 4, bottomUp ? top : bottom, 4);
    return v;
}

} // namespace

struct DibCase {
    const char* name;
    bool bottomUp;
};

TEST(GdiBitmap, IndexedBlitMapsPaletteEntries)
{
    const DibCase cases[] = {{"bottom-up", true}, {"top-down", false}};
    for (const DibCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = dibRows(c.bottomUp);
        // A positive height means bottom-up and a negative one top-down, following the DIB
        // convention. The picture is 8 bits per pixel with 4 palette entries.
        const Bitmap b = Bitmap::fromDib(rows.data(), 3, c.bottomUp ? 2 : -2, 8, Palette, 4);
        ASSERT_FALSE(b.isNull());
        EXPECT_EQ(b.format(), BitmapFormat::Indexed8);
        MemoryDC dc(10, 10);
        dc.fillSolidRect({0, 0, 10, 10}, White);
        ASSERT_TRUE(dc.drawBitmap(4, 5, b));
        const int expected[2][3] = {{0, 1, 2}, {3, 2, 1}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(dc.getPixel(4 + x, 5 + y), Palette[expected[y][x]]) << x << "," << y;
        // The neighbours left of, right of and below the 3 x 2 picture at (4, 5) must stay white,
        // so the blit writes no more than its own size.
        EXPECT_EQ(dc.getPixel(3, 5), White);
        EXPECT_EQ(dc.getPixel(7, 5), White);
        EXPECT_EQ(dc.getPixel(4, 7), White);
    }
}

TEST(GdiBitmap, PaletteChangeShowsOnTheNextBlit)
{
    // The spectrogram swaps in a highlighted palette for the selected part.
    Bitmap b(4, 1, BitmapFormat::Indexed8);
    // The highlighted palette adds 50 to each channel, clamped at 255, so every entry differs from
    // the normal one.
    std::vector<ColorRef> normal(256), highlighted(256);
    for (int i = 0; i < 256; ++i) {
        normal[i] = rgb(i, i / 2, 0);
        highlighted[i] = rgb(std::min(255, i + 50), std::min(255, i / 2 + 50), 50);
    }
    b.setPalette(normal.data(), 256);
    // Indices 0, 80, 160 and 240.
    for (int x = 0; x < 4; ++x)
        b.setIndex(x, 0, static_cast<std::uint8_t>(x * 80));
    MemoryDC dc(4, 2);
    dc.drawBitmap(0, 0, b);
    // The palette is swapped between two blits of the same bitmap. The second row must show the
    // new colours, so the palette is read at blit time.
    b.setPalette(highlighted.data(), 256);
    dc.drawBitmap(0, 1, b);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(dc.getPixel(x, 0), normal[x * 80]);
        EXPECT_EQ(dc.getPixel(x, 1), highlighted[x * 80]);
    }
}

TEST(GdiBitmap, PackedDibAndOtherDepths)
{
    // BITMAPINFOHEADER + 2 palette entries + a 1-bit 3 x 2 picture, bottom-up.
    std::vector<std::uint8_t> dib(40 + 8 + 8, 0);
    // Writes a 32-bit field at a byte offset of the packed buffer in native byte order.
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    // BITMAPINFOHEADER fields: size 40, width 3, height 2 (positive, so bottom-up), planes 1 at 12
    // and bit count 1 at 14.
    put32(0, 40);
    put32(4, 3);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 1;
    put32(40, 0x00FF0000); // RGBQUAD: red
    put32(44, 0x0000FF00); // green
    // Each 1-bit row is padded to 4 bytes, so the rows start at 48 and 52. The high bit is the
    // leftmost pixel.
    dib[48] = 0b01000000;  // bottom row: 0 1 0
    dib[52] = 0b10100000;  // top row: 1 0 1
    std::string error;
    const Bitmap b = Bitmap::fromPackedDib(dib.data(), dib.size(), &error);
    ASSERT_FALSE(b.isNull()) << error;
    EXPECT_EQ(b.size(), (Size{3, 2}));
    // Row 0 is the top row, "1 0 1", so (0, 0) is entry 1 (green) and (1, 0) is entry 0 (red). (1,
    // 1) is the middle pixel of the bottom row "0 1 0", so it is green.
    EXPECT_EQ(b.getPixel(0, 0), rgb(0, 255, 0));
    EXPECT_EQ(b.getPixel(1, 0), rgb(255, 0, 0));
    EXPECT_EQ(b.getPixel(1, 1), rgb(0, 255, 0));

    // Data shorter than the header says (a row missing, a palette or header past the end).
    for (const std::size_t size : {dib.size() - 1, std::size_t{44}, std::size_t{39}}) {
        error.clear();
        EXPECT_TRUE(Bitmap::fromPackedDib(dib.data(), size, &error).isNull()) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
    // A header size far beyond the buffer must be rejected. The next line restores 40 for the
    // following checks.
    put32(0, 0x7FFFFFFF); // a header larger than the data
    EXPECT_TRUE(Bitmap::fromPackedDib(dib.data(), dib.size(), &error).isNull());
    put32(0, 40);

    // Compression field at offset 16 set to RLE8, a form fromPackedDib refuses.
    put32(16, 1); // BI_RLE8
    EXPECT_TRUE(Bitmap::fromPackedDib(dib.data(), dib.size(), &error).isNull());
    EXPECT_FALSE(error.empty());

    // 24-bit rows are B, G, R.
    const std::uint8_t rgb24[8] = {10, 20, 30, 40, 50, 60, 0, 0};
    const Bitmap t = Bitmap::fromDib(rgb24, 2, -1, 24);
    EXPECT_EQ(t.getPixel(0, 0), rgb(30, 20, 10));
    EXPECT_EQ(t.getPixel(1, 0), rgb(60, 50, 40));
    // Drawing into a DC must keep the same channel order as getPixel on the bitmap.
    MemoryDC dc(2, 1);
    dc.drawBitmap(0, 0, t);
    EXPECT_EQ(dc.getPixel(1, 0), rgb(60, 50, 40));
}

struct StretchCase {
    const char* name;
    BitmapFormat format;
    StretchMode mode;
};

TEST(GdiBitmap, StretchByTwoDoublesPixels)
{
    // The indexed source is stretched under two stretch modes, and as converted 32-bit and 24-bit
    // copies. The expected pixels come from the source itself, so all four cases share one check.
    const StretchCase cases[] = {
        {"indexed, colour on colour", BitmapFormat::Indexed8, StretchMode::ColorOnColor},
        {"indexed, default mode", BitmapFormat::Indexed8, StretchMode::BlackOnWhite},
        {"32-bit", BitmapFormat::Xrgb32, StretchMode::ColorOnColor},
        {"24-bit", BitmapFormat::Rgb24, StretchMode::ColorOnColor},
    };
    const auto rows = dibRows(false);
    const Bitmap indexed = Bitmap::fromDib(rows.data(), 3, -2, 8, Palette, 4);
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap src = indexed.format() == c.format ? indexed : indexed.converted(c.format);
        ASSERT_FALSE(src.isNull());
        MemoryDC dc(8, 6);
        dc.fillSolidRect({0, 0, 8, 6}, White);
        dc.setStretchBltMode(c.mode);
        // The destination 6 x 4 at (1, 1) is exactly twice the 3 x 2 source in each direction.
        ASSERT_TRUE(dc.stretchBitmap({1, 1, 7, 5}, src, {0, 0, 3, 2}));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= 1 && x < 7 && y >= 1 && y < 5;
                // Each destination pixel must equal the source pixel it maps back to. For example,
                // (4, 2) comes from source ((4-1)/2, (2-1)/2) = (1, 0). Everything outside the
                // destination stays white.
                const ColorRef want = in ? src.getPixel((x - 1) / 2, (y - 1) / 2) : White;
                EXPECT_EQ(dc.getPixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(GdiBitmap, StretchBltBetweenDeviceContexts)
{
    MemoryDC src(3, 2);
    src.setPixel(0, 0, Palette[1]);
    src.setPixel(1, 0, Palette[2]);
    src.setPixel(2, 0, Palette[3]);
    src.fillSolidRect({0, 1, 3, 2}, Green);
    MemoryDC dc(12, 8);
    dc.fillSolidRect({0, 0, 12, 8}, White);
    // Each source pixel becomes a 2 x 2 block: source (0, 0) covers x 2-3, y 2-3, and source (2,
    // 1) covers x 6-7, y 4-5. x = 8 lies outside the destination.
    ASSERT_TRUE(dc.stretchBlt({2, 2, 8, 6}, src, {0, 0, 3, 2}));
    EXPECT_EQ(dc.getPixel(2, 2), Palette[1]);
    EXPECT_EQ(dc.getPixel(3, 3), Palette[1]);
    EXPECT_EQ(dc.getPixel(4, 2), Palette[2]);
    EXPECT_EQ(dc.getPixel(7, 3), Palette[3]);
    EXPECT_EQ(dc.getPixel(7, 5), Green);
    EXPECT_EQ(dc.getPixel(8, 5), White);
    // A blit within one surface (scrolling) reads the pixels before writing.
    ASSERT_TRUE(dc.bitBlt(3, 2, 6, 4, dc, 2, 2));
    EXPECT_EQ(dc.getPixel(3, 2), Palette[1]);
    EXPECT_EQ(dc.getPixel(4, 2), Palette[1]);
    EXPECT_EQ(dc.getPixel(5, 2), Palette[2]);
    EXPECT_EQ(dc.getPixel(7, 2), Palette[3]);
    EXPECT_EQ(dc.getPixel(8, 5), Green);
}

TEST(GdiBitmap, MaskedBlitLeavesTheMaskColourTransparent)
{
    // A toolbar image: magenta background with a 2 x 2 blue square.
    Bitmap image(4, 4, BitmapFormat::Rgb24);
    // Magenta everywhere except a blue 2 x 2 square at x, y = 1 ... 2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, (x == 1 || x == 2) && (y == 1 || y == 2) ? rgb(0, 0, 200) : Magenta);
    MemoryDC dc(10, 10);
    dc.fillSolidRect({0, 0, 10, 10}, Green);
    // A same-size blit at (3, 3) puts the blue square on (4, 4) ... (5, 5), four pixels. Magenta
    // pixels leave the green background.
    ASSERT_TRUE(dc.transparentBlt({3, 3, 7, 7}, image, {0, 0, 4, 4}, Magenta));
    const Bitmap b = dc.snapshot();
    EXPECT_EQ(test::countColor(b, Magenta), 0);
    EXPECT_EQ(test::countColor(b, rgb(0, 0, 200)), 4);
    EXPECT_EQ(b.getPixel(4, 4), rgb(0, 0, 200));
    EXPECT_EQ(b.getPixel(3, 3), Green);

    // Stretched and from another DC as well.
    MemoryDC src(4, 4);
    src.drawBitmap(0, 0, image);
    dc.fillSolidRect({0, 0, 10, 10}, Green);
    // A 4 x 4 source stretched onto 8 x 8 doubles the blue square to 4 x 4, which is 16 pixels.
    ASSERT_TRUE(dc.transparentBlt({1, 1, 9, 9}, src, {0, 0, 4, 4}, Magenta));
    const Bitmap c = dc.snapshot();
    EXPECT_EQ(test::countColor(c, Magenta), 0);
    EXPECT_EQ(test::countColor(c, rgb(0, 0, 200)), 16);

    // The disabled look draws only the dark pixels, in the shadow and highlight colours.
    dc.fillSolidRect({0, 0, 10, 10}, getSysColor(syscolor::BtnFace));
    // Image pixel (1, 1), blue, shows in the shadow colour. (3, 3), magenta in the image but one
    // right and one down from the blue (2, 2), shows the highlight. (0, 0) keeps the face colour.
    ASSERT_TRUE(dc.drawBitmapDisabled(0, 0, image, {0, 0, 4, 4}, Magenta));
    EXPECT_EQ(dc.getPixel(1, 1), getSysColor(syscolor::BtnShadow));
    EXPECT_EQ(dc.getPixel(3, 3), getSysColor(syscolor::BtnHighlight));
    EXPECT_EQ(dc.getPixel(0, 0), getSysColor(syscolor::BtnFace));
}

namespace {

// A paint routine like the editor's: fills, a ruler band, waveform lines, text.
void paintScene(DeviceContext& dc, int width, int height)
{
    dc.fillSolidRect({0, 0, width, height}, getSysColor(syscolor::Window));
    dc.fillSolidRect({0, 0, 40, 16}, getSysColor(syscolor::BtnShadow));
    dc.fillSolidRect({40, 0, width, 16}, getSysColor(syscolor::BtnShadow));
    {
        auto pen = dc.select(Pen::solid(getSysColor(syscolor::BtnFace)));
        dc.moveTo(40, 15);
        // Runs to width + 1 so the line reaches the last column, since lineTo leaves out its end
        // point. Tick marks follow every 20 pixels from x = 40.
        dc.lineTo(width + 1, 15);
        for (int x = 40; x < width; x += 20) {
            dc.moveTo(x, 3);
            dc.lineTo(x, 16);
        }
    }
    auto font = dc.select(Font::points("Arial", 8));
    dc.setBkMode(BkMode::Transparent);
    dc.setTextColor(rgb(0, 0, 0));
    dc.textOut(44, 1, "00:00:01:000");
    auto pen = dc.select(Pen::solid(rgb(0, 100, 0)));
    for (int x = 40; x < width; ++x) {
        // Amplitude 10 ... 39, drawn as a vertical line from 60 - a to 60 + a for each column.
        const int a = 10 + (x * 13) % 30;
        dc.moveTo(x, 60 - a);
        dc.lineTo(x, 60 + a);
    }
    // Inverts whatever is already painted in the band x 80 ... 120 below the ruler, so it must
    // come after the waveform lines.
    dc.invertRect({80, 16, 120, height});
    Rect label{40, height - 20, width, height};
    // Cyrillic text, centred in the bottom strip, takes the text path through UTF-8 layout.
    dc.drawText("Выделено: 00:00:00:000", label, dt::Center | dt::VCenter | dt::SingleLine);
}

} // namespace

TEST(GdiBitmap, DoubleBufferedPaintingEqualsDirectPainting)
{
    const int w = 220, h = 110;
    MemoryDC direct(w, h);
    paintScene(direct, w, h);

    MemoryDC window(w, h);
    // Red stands for stale window contents. The buffered paint must cover every pixel of it.
    window.fillSolidRect({0, 0, w, h}, rgb(255, 0, 0)); // stale window contents
    {
        // The buffer is made for the window DC, painted, and blitted back to it before the block
        // ends.
        MemoryDC buffer(window, w, h);
        paintScene(buffer, w, h);
        ASSERT_TRUE(window.bitBlt(0, 0, w, h, buffer, 0, 0));
    }
    // firstDifference returns an empty string when every pixel matches.
    EXPECT_EQ(test::firstDifference(direct.snapshot(), window.snapshot()), "");

    // The same paint into a bitmap through a DC over it.
    Bitmap bitmap(w, h);
    {
        DeviceContext dc(bitmap);
        paintScene(dc, w, h);
    }
    // Compared only after the DC over the bitmap has gone out of scope.
    EXPECT_EQ(test::firstDifference(direct.snapshot(), bitmap), "");
}

TEST(GdiBitmap, PngWrittenAndReadBackEqual)
{
    test::TempFolder dir;
    MemoryDC dc(64, 48);
    paintScene(dc, 64, 48);
    std::string error;
    ASSERT_TRUE(dc.savePng(dir / "dc.png", &error)) << error;
    const Bitmap back = Bitmap::loadPng(dir / "dc.png", &error);
    ASSERT_FALSE(back.isNull()) << error;
    // The PNG must give back every pixel unchanged.
    EXPECT_EQ(test::firstDifference(dc.snapshot(), back), "");

    // Indexed bitmaps save through their converted picture.
    const auto rows = dibRows(true);
    // The bottom-up rows with a positive height, saved through the bitmap's own savePng.
    const Bitmap indexed = Bitmap::fromDib(rows.data(), 3, 2, 8, Palette, 4);
    ASSERT_TRUE(indexed.savePng(dir / "indexed.png", &error)) << error;
    // Compared by getPixel, so the palette colours must match the plain colours read from the
    // file.
    EXPECT_EQ(test::firstDifference(indexed, Bitmap::loadPng(dir / "indexed.png")), "");

    // Failures are reported, not crashes.
    error.clear();
    EXPECT_TRUE(Bitmap::loadPng(dir / "missing.png", &error).isNull());
    EXPECT_FALSE(error.empty());
    error.clear();
    // A path inside a folder that does not exist must fail with an error text.
    EXPECT_FALSE(dc.savePng(dir / "no-such-folder/x.png", &error));
    EXPECT_FALSE(error.empty());
    // A null Bitmap has nothing to save, so savePng must return false.
    EXPECT_FALSE(Bitmap().savePng(dir / "empty.png", &error));
}

// A picture to look at: shapes, Latin and Cyrillic text, a stretched spectrogram-like
// indexed bitmap, a masked toolbar image.
TEST(GdiBitmap, SamplePicture)
{
    const int w = 480, h = 260;
    MemoryDC dc(w, h);
    dc.fillSolidRect({0, 0, w, h}, getSysColor(syscolor::BtnFace));
    Rect panel{10, 10, w - 10, h - 10};
    // With bf::Adjust, drawEdge shrinks panel to the area inside the edge, so the fill on the next
    // line leaves the edge visible.
    dc.drawEdge(panel, edge::Sunken, bf::Rect | bf::Adjust);
    dc.fillSolidRect(panel, getSysColor(syscolor::Window));

    auto font = dc.select(Font::points("Arial", 8));
    dc.setBkMode(BkMode::Transparent);
    dc.textOut(20, 18, "Arial 8: Ready — Wave editor Quen");
    dc.textOut(20, 34, "Выделено: 00:00:00:000  Готово  Амплитуда: -6.0 дБ");
    // Each select changes the font for the text drawn after it. The returned objects are kept in
    // variables for the rest of the test.
    auto bold = dc.select(Font::points("Tahoma", 12, fontweight::Bold));
    dc.textOut(20, 52, "Wave-редактор Quen (12 pt bold)");
    auto mono = dc.select(Font::points("Courier New", 10));
    dc.textOut(20, 74, "Courier 10: 00:01:02:003 Позиция:");

    {
        auto pen = dc.select(Pen::solid(rgb(200, 0, 0)));
        auto brush = dc.select(Brush::solid(rgb(255, 230, 150)));
        dc.rectangle({20, 100, 120, 150});
        // A 2-pixel pen and a hatched brush for the ellipse, beside the 1-pixel outline and solid
        // fill of the rectangle.
        auto pen2 = dc.select(Pen::solid(rgb(0, 0, 160), 2));
        auto brush2 = dc.select(Brush::hatched(HatchStyle::DiagCross, rgb(0, 120, 0)));
        dc.ellipse({130, 100, 220, 150});
    }
    {
        auto pen = dc.select(Pen::solid(rgb(0, 120, 0)));
        for (int x = 230; x < 460; ++x) {
            // Amplitude 3 ... 24 around y = 125. The inverted band below cuts through these lines.
            const int a = 3 + (x * 37) % 22;
            dc.moveTo(x, 125 - a);
            dc.lineTo(x, 125 + a);
        }
        dc.invertRect({300, 100, 350, 150});
    }
    Bitmap spectrum(32, 16, BitmapFormat::Indexed8);
    std::vector<ColorRef> pal(256);
    for (int i = 0; i < 256; ++i)
        pal[i] = rgb(i, (i * 3 / 4), 255 - i);
    spectrum.setPalette(pal.data(), 256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            spectrum.setIndex(x, y, static_cast<std::uint8_t>((x * 8 + y * 16) & 0xFF));
    // 32 x 16 onto 224 x 80 is a stretch of 7 across and 5 down.
    dc.stretchBitmap({20, 160, 244, 240}, spectrum, {0, 0, 32, 16});
    Bitmap icon(16, 16, BitmapFormat::Rgb24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            icon.setPixel(x, y, (x - 8) * (x - 8) + (y - 8) * (y - 8) < 40 ? rgb(0, 90, 200) : Magenta);
    // The icon is drawn three times: at its own size, doubled, and in the disabled look.
    dc.transparentBlt({260, 170, 276, 186}, icon, {0, 0, 16, 16}, Magenta);
    dc.transparentBlt({290, 170, 322, 202}, icon, {0, 0, 16, 16}, Magenta);
    dc.drawBitmapDisabled(340, 170, icon, {0, 0, 16, 16}, Magenta);
    auto small = dc.select(Font::points("MS Sans Serif", 8));
    dc.drawText("&Открыть файл... (центр)", Rect{240, 210, 460, 240}, dt::Center | dt::VCenter | dt::SingleLine);
    std::string error;
    // Written to a fixed path under /tmp. The test fails if the file cannot be written.
    ASSERT_TRUE(dc.savePng("/tmp/quen-gdi-sample.png", &error)) << error;
}
