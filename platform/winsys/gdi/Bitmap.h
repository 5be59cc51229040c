#pragma once
// Device-independent bitmaps: 32-bit (xRGB or ARGB), 24-bit and 8-bit indexed with a
// 256-entry palette. Made from memory as the system's DIBs (rows padded to 4 bytes,
// bottom-up when the height is positive, top-down when negative) or blank; a device
// context blits them, and a DeviceContext over a 32-bit bitmap paints into it.
// Pixel data is kept in the bitmap's own format; blitting converts to a Cairo image
// surface once and caches it until the pixels or the palette change.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/winsys/gdi/Color.h"
#include "platform/winsys/gdi/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace quen::winsys {

enum class BitmapFormat {
    Indexed8, // one byte per pixel, palette index
    Rgb24,    // B, G, R bytes per pixel (DIB order)
    Xrgb32,   // 32-bit native-endian 0x00RRGGBB (Cairo RGB24); the top byte is ignored
    Argb32,   // 32-bit native-endian premultiplied 0xAARRGGBB (Cairo ARGB32)
};

class Bitmap {
public:
    Bitmap();
    // A blank bitmap, all bytes zero (black; transparent for Argb32).
    Bitmap(int width, int height, BitmapFormat format = BitmapFormat::Xrgb32);
    ~Bitmap();
    Bitmap(const Bitmap&);
    Bitmap& operator=(const Bitmap&);
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;

    // From DIB memory: bitCount 1, 4, 8 (these become Indexed8), 24 or 32; height < 0
    // means the rows are top-down.
    // Rows are padded to 4 bytes. palette/paletteCount are used for 8 bits (missing
    // entries are black). The bits are copied.
    static Bitmap fromDib(const void* bits, int width, int height, int bitCount,
                          const ColorRef* palette = nullptr, int paletteCount = 0);
    // A packed DIB in memory: BITMAPINFOHEADER (40 bytes, BI_RGB), the palette (RGBQUADs,
    // biClrUsed entries or 2^bitCount when that is 0, for 8 bits or fewer), then the rows.
    // bitCount 1, 4, 8 (made Indexed8), 24 or 32. size is the number of bytes at packed:
    // the header's sizes, the palette and the rows must lie within it. Null on a header it
    // does not understand or data shorter than the header says.
    static Bitmap fromPackedDib(const void* packed, std::size_t size, std::string* error = nullptr);
    // The system's RGBQUAD palette order (blue, green, red, reserved) to ColorRef.
    static ColorRef fromRgbQuad(std::uint32_t quad);

    // A PNG file as an Xrgb32 or Argb32 bitmap. Null (isNull()) with *error set on failure.
    static Bitmap loadPng(const std::string& path, std::string* error = nullptr);
    bool savePng(const std::string& path, std::string* error = nullptr) const;

    bool isNull() const { return m_width <= 0 || m_height <= 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Size size() const { return {m_width, m_height}; }
    BitmapFormat format() const { return m_format; }

    // Top-down rows; stride() bytes apart. Call changed() after writing through bits()
    // so the next blit picks the new pixels up.
    std::uint8_t* bits() { return m_bits; }
    const std::uint8_t* bits() const { return m_bits; }
    int stride() const { return m_stride; }
    std::uint8_t* row(int y) { return m_bits + static_cast<std::ptrdiff_t>(y) * m_stride; }
    const std::uint8_t* row(int y) const { return m_bits + static_cast<std::ptrdiff_t>(y) * m_stride; }
    void changed();

    // The same picture in another format (Indexed8 only from Indexed8).
    Bitmap converted(BitmapFormat format) const;

    // Indexed8: 256 entries.
    const std::vector<ColorRef>& palette() const { return m_palette; }
    void setPalette(const ColorRef* colors, int count, int first = 0);
    void setPaletteEntry(int index, ColorRef color);

    ColorRef getPixel(int x, int y) const; // ColorInvalid outside
    void setPixel(int x, int y, ColorRef color); // Indexed8: nearest palette entry
    void setIndex(int x, int y, std::uint8_t index); // Indexed8 only

    // A Cairo image surface showing the pixels (owned by the bitmap; valid until the
    // bitmap changes format, is assigned or destroyed). For 32-bit formats it is the
    // bitmap's own storage, so painting into it changes the bitmap.
    cairo_surface_t* surface() const;

private:
    void allocate(int width, int height, BitmapFormat format);
    void release();
    void copyFrom(const Bitmap& other);

    int m_width = 0;
    int m_height = 0;
    BitmapFormat m_format = BitmapFormat::Xrgb32;
    int m_stride = 0;
    std::uint8_t* m_bits = nullptr;       // own storage, or the data of m_own32 for 32-bit
    std::vector<std::uint8_t> m_storage;  // Indexed8 / Rgb24 pixels
    std::vector<ColorRef> m_palette;
    cairo_surface_t* m_own32 = nullptr;   // 32-bit formats: the storage itself
    mutable cairo_surface_t* m_converted = nullptr; // Indexed8 / Rgb24: cached view
    mutable bool m_dirty = true;
    mutable cairo_surface_t* m_masked = nullptr;   // ARGB view with the mask colour clear
    mutable ColorRef m_maskColor = ColorInvalid;
    friend class DeviceContext;
    cairo_surface_t* maskedSurface(ColorRef transparent) const;
};

} // namespace quen::winsys
