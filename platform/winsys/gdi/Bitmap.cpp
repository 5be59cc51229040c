/*
 * Implements Bitmap on two kinds of storage: 32-bit formats live in a Cairo image surface
 * (m_own32), while Indexed8 and Rgb24 live in a byte vector with DIB-style 4-byte-padded rows.
 * m_bits always points at whichever one holds the pixels. Every pixel or palette write ends in
 * changed(), which marks the cached views stale. surface() then rebuilds an RGB24 copy for the
 * non-32-bit formats only when it is dirty, and maskedSurface() builds an ARGB copy keyed to one
 * transparent colour. Direct access to Cairo memory is bracketed by cairo_surface_flush before and
 * cairo_surface_mark_dirty after.
 */
#include "platform/winsys/gdi/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace quen::winsys {

namespace {

// Turns 0x00BBGGRR into Cairo's 0xAARRGGBB with alpha 255, so the pixel is opaque even in Argb32;
// rgb(1,2,3) = 0x030201 becomes 0xFF010203.
inline std::uint32_t toXrgb(ColorRef c)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(getRValue(c)) << 16) |
           (static_cast<std::uint32_t>(getGValue(c)) << 8) | static_cast<std::uint32_t>(getBValue(c));
}

inline ColorRef fromXrgb(std::uint32_t p)
{
    return rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Undoes premultiplication with rounding and clamps to 255. For a = 128 and channel 64: (64*255 +
// 64) / 128 = 128. Fully transparent pixels read as black (0).
inline ColorRef fromArgbPremultiplied(std::uint32_t p)
{
    const unsigned a = p >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return fromXrgb(p);
    auto un = [a](unsigned v) { return static_cast<int>(std::min(255u, (v * 255 + a / 2) / a)); };
    return rgb(un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF));
}

// Bits per row rounded up to a whole 32-bit word, in bytes: width 3 at 24 bits gives (72+31)/32*4
// = 12, and width 5 at 1 bit gives 4.
int dibStride(int width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

bool is32(BitmapFormat f)
{
    return f == BitmapFormat::Xrgb32 || f == BitmapFormat::Argb32;
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// Little-endian read; the top byte is cast first so shifting it into bit 31 is done unsigned.
std::uint32_t readU32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int width, int height, BitmapFormat format)
{
    allocate(width, height, format);
}

Bitmap::~Bitmap()
{
    release();
}

Bitmap::Bitmap(const Bitmap& other)
{
    copyFrom(other);
}

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this != &other) {
        release();
        copyFrom(other);
    }
    return *this;
}

// Members start at their defaults, so the release() inside the move assignment has nothing to
// free.
Bitmap::Bitmap(Bitmap&& other) noexcept
{
    *this = std::move(other);
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    m_width = other.m_width;
    m_height = other.m_height;
    m_format = other.m_format;
    m_stride = other.m_stride;
    m_storage = std::move(other.m_storage);
    m_palette = std::move(other.m_palette);
    m_own32 = other.m_own32;
    m_converted = other.m_converted;
    m_dirty = other.m_dirty;
    m_masked = other.m_masked;
    m_maskColor = other.m_maskColor;
    // m_bits is recomputed from the object that now owns the pixels, since it must point into this
    // bitmap's own surface or vector.
    m_bits = m_own32 ? cairo_image_surface_get_data(m_own32) : (m_storage.empty() ? nullptr : m_storage.data());
    other.m_own32 = other.m_converted = other.m_masked = nullptr;
    other.m_bits = nullptr;
    other.m_width = other.m_height = other.m_stride = 0;
    other.m_storage.clear();
    return *this;
}

// Frees all three surfaces but leaves m_format alone; m_dirty is set so a later surface() rebuilds
// its cache.
void Bitmap::release()
{
    if (m_own32)
        cairo_surface_destroy(m_own32);
    if (m_converted)
        cairo_surface_destroy(m_converted);
    if (m_masked)
        cairo_surface_destroy(m_masked);
    m_own32 = m_converted = m_masked = nullptr;
    m_maskColor = ColorInvalid;
    m_bits = nullptr;
    m_storage.clear();
    m_palette.clear();
    m_width = m_height = m_stride = 0;
    m_dirty = true;
}

void Bitmap::allocate(int width, int height, BitmapFormat format)
{
    release();
    // Sizes outside 1..32767 leave a null bitmap (isNull) rather than failing loudly; callers
    // check isNull().
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return;
    m_format = format;
    if (is32(format)) {
        m_own32 = cairo_image_surface_create(
            format == BitmapFormat::Argb32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(m_own32) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(m_own32);
            m_own32 = nullptr;
            return;
        }
        // Cairo requires a flush before its memory is written directly, and mark_dirty after, or
        // it may keep stale cached pixels.
        cairo_surface_flush(m_own32);
        m_stride = cairo_image_surface_get_stride(m_own32);
        m_bits = cairo_image_surface_get_data(m_own32);
        std::memset(m_bits, 0, static_cast<std::size_t>(m_stride) * height);
        cairo_surface_mark_dirty(m_own32);
    } else {
        // Rows are padded exactly like DIB rows, so fromDib can copy 8- and 24-bit rows unchanged.
        m_stride = dibStride(width, format == BitmapFormat::Indexed8 ? 8 : 24);
        m_storage.assign(static_cast<std::size_t>(m_stride) * height, 0);
        m_bits = m_storage.data();
        if (format == BitmapFormat::Indexed8)
            m_palette.assign(256, 0);
    }
    m_width = width;
    m_height = height;
    m_dirty = true;
}

void Bitmap::copyFrom(const Bitmap& other)
{
    if (other.isNull())
        return;
    // allocate() releases first, so the copy assignment's own release() is not required for
    // correctness here.
    allocate(other.m_width, other.m_height, other.m_format);
    if (isNull())
        return;
    // Pending Cairo drawing on the source must reach memory before its rows are copied.
    if (other.m_own32)
        cairo_surface_flush(other.m_own32);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(row(y), other.row(y), std::min(m_stride, other.m_stride));
    m_palette = other.m_palette;
    changed();
}

void Bitmap::changed()
{
    m_dirty = true;
    // Tells Cairo the memory changed outside it; the masked view was derived from the old pixels,
    // so it is dropped.
    if (m_own32)
        cairo_surface_mark_dirty(m_own32);
    if (m_masked) {
        cairo_surface_destroy(m_masked);
        m_masked = nullptr;
        m_maskColor = ColorInvalid;
    }
}

ColorRef Bitmap::fromRgbQuad(std::uint32_t quad)
{
    // An RGBQUAD read little-endian is 0x00RRGGBB; this swaps red and blue into 0x00BBGGRR.
    return rgb((quad >> 16) & 0xFF, (quad >> 8) & 0xFF, quad & 0xFF);
}

Bitmap Bitmap::fromDib(const void* bits, int width, int height, int bitCount,
                       const ColorRef* palette, int paletteCount)
{
    const bool topDown = height < 0;
    // INT_MIN cannot be negated, so it is treated as height 0 and rejected below.
    const int h = height == std::numeric_limits<int>::min() ? 0 : topDown ? -height : height;
    if (!bits || width <= 0 || h <= 0 ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
        return {};
    // 1- and 4-bit DIBs are widened to one index byte per pixel.
    const BitmapFormat format = bitCount <= 8    ? BitmapFormat::Indexed8
                                : bitCount == 24 ? BitmapFormat::Rgb24
                                                 : BitmapFormat::Xrgb32;
    Bitmap b(width, h, format);
    if (b.isNull())
        return b;
    const int srcStride = dibStride(width, bitCount);
    const auto* src = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < h; ++y) {
        // Bottom-up sources are read from their last row so the bitmap's rows are always top-down.
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(topDown ? y : h - 1 - y) * srcStride;
        std::uint8_t* d = b.row(y);
        switch (bitCount) {
        case 1:
            for (int x = 0; x < width; ++x)
                d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
            break;
        case 8:
        case 24:
            // Copied as-is because Rgb24 keeps the DIB's B, G, R byte order.
            std::memcpy(d, s, static_cast<std::size_t>(width) * (bitCount / 8));
            break;
        case 32:
            // Only width*4 bytes per row are copied because the destination stride is Cairo's; the
            // top byte of each pixel is ignored by Xrgb32.
            std::memcpy(d, s, static_cast<std::size_t>(width) * 4);
            break;
        }
    }
    // Missing palette entries stay black from the zeroed palette; counts above 256 are capped.
    if (format == BitmapFormat::Indexed8 && palette)
        b.setPalette(palette, std::min(paletteCount, 256));
    b.changed();
    return b;
}

Bitmap Bitmap::fromPackedDib(const void* packed, std::size_t size, std::string* error)
{
    if (!packed || size < 40) {
        setError(error, "no DIB data");
        return {};
    }
    const auto* p = static_cast<const std::uint8_t*>(packed);
    // The header fields are read at offsets 0 (size), 4 (width), 8 (height), 14 (bit count), 16
    // (compression) and 32 (colours used).
    const std::uint32_t headerSize = readU32(p);
    if (headerSize < 40 || headerSize > size) {
        setError(error, "unsupported DIB header size " + std::to_string(headerSize));
        return {};
    }
    const auto width = static_cast<std::int32_t>(readU32(p + 4));
    const auto height = static_cast<std::int32_t>(readU32(p + 8));
    const int bitCount = p[14] | (p[15] << 8);
    const std::uint32_t compression = readU32(p + 16);
    std::uint32_t colors = readU32(p + 32);
    if (compression != 0) {
        setError(error, "compressed DIBs are not supported");
        return {};
    }
    if (bitCount <= 8 && colors == 0)
        colors = 1u << bitCount;
    if (bitCount > 8)
        colors = 0; // a palette after a true-colour header is only a hint; none is read
    if (colors > 256) {
        setError(error, "DIB palette too large");
        return {};
    }
    // Palette and rows must be there: every size above came from the data.
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    // The arithmetic is 64-bit so huge widths or heights cannot wrap. Example: width 3, height -2,
    // 24 bits with a 40-byte header needs 40 + 0 + 12*2 = 64 bytes.
    const std::int64_t stride = (static_cast<std::int64_t>(std::max(width, 0)) * bitCount + 31) / 32 * 4;
    if (width <= 0 || rows <= 0 || rows > std::numeric_limits<std::int32_t>::max()
        || static_cast<std::int64_t>(headerSize) + 4 * static_cast<std::int64_t>(colors) + stride * rows
               > static_cast<std::int64_t>(size)) {
        setError(error, "DIB data shorter than its header says");
        return {};
    }
    std::vector<ColorRef> palette(colors);
    // The palette starts right after the header, so longer headers are skipped over.
    const std::uint8_t* pal = p + headerSize;
    for (std::uint32_t i = 0; i < colors; ++i)
        palette[i] = fromRgbQuad(readU32(pal + 4 * i));
    const std::uint8_t* bits = pal + 4 * colors;
    // The signed height is passed on so fromDib still knows the rows are top-down.
    Bitmap b = fromDib(bits, width, height, bitCount, palette.data(), static_cast<int>(colors));
    if (b.isNull())
        setError(error, "unsupported DIB (" + std::to_string(width) + "x" + std::to_string(height) +
                            ", " + std::to_string(bitCount) + " bits)");
    return b;
}

Bitmap Bitmap::loadPng(const std::string& path, std::string* error)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    const cairo_status_t status = cairo_surface_status(s);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        setError(error, "cannot read PNG " + path + ": " + cairo_status_to_string(status));
        return {};
    }
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const cairo_format_t f = cairo_image_surface_get_format(s);
    // Any PNG surface format other than ARGB32 is stored as Xrgb32.
    Bitmap b(w, h, f == CAIRO_FORMAT_ARGB32 ? BitmapFormat::Argb32 : BitmapFormat::Xrgb32);
    if (b.isNull()) {
        cairo_surface_destroy(s);
        setError(error, "cannot allocate a bitmap for " + path);
        return {};
    }
    cairo_t* cr = cairo_create(b.m_own32);
    // SOURCE replaces the destination pixels, alpha included, instead of blending onto the zeroed
    // bitmap.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    cairo_surface_flush(b.m_own32);
    b.changed();
    return b;
}

bool Bitmap::savePng(const std::string& path, std::string* error) const
{
    // For Indexed8 and Rgb24 this writes the cached RGB24 copy, building it first if needed.
    cairo_surface_t* s = surface();
    if (!s) {
        setError(error, "empty bitmap");
        return false;
    }
    const cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        setError(error, "cannot write PNG " + path + ": " + cairo_status_to_string(status));
        return false;
    }
    return true;
}

Bitmap Bitmap::converted(BitmapFormat format) const
{
    if (isNull())
        return {};
    // The same format yields a full copy through the copy constructor.
    if (format == m_format)
        return *this;
    // Returns a null bitmap, since the target would have no palette to map colours onto.
    if (format == BitmapFormat::Indexed8)
        return {};
    Bitmap b(m_width, m_height, format);
    if (b.isNull())
        return b;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            b.setPixel(x, y, getPixel(x, y));
    b.changed();
    return b;
}

void Bitmap::setPalette(const ColorRef* colors, int count, int first)
{
    if (m_format != BitmapFormat::Indexed8 || !colors)
        return;
    // Indices outside 0..255 are skipped; the top byte is cleared, so 0xFFFFFFFF is stored as
    // white.
    for (int i = 0; i < count && first + i < 256; ++i)
        if (first + i >= 0)
            m_palette[first + i] = colors[i] & 0x00FFFFFFu;
    changed();
}

void Bitmap::setPaletteEntry(int index, ColorRef color)
{
    if (m_format != BitmapFormat::Indexed8 || index < 0 || index > 255)
        return;
    m_palette[index] = color & 0x00FFFFFFu;
    changed();
}

ColorRef Bitmap::getPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return ColorInvalid;
    // Flushing makes pending Cairo drawing visible before the memory is read.
    if (m_own32)
        cairo_surface_flush(m_own32);
    const std::uint8_t* r = row(y);
    switch (m_format) {
    case BitmapFormat::Indexed8:
        return m_palette[r[x]];
    case BitmapFormat::Rgb24:
        return rgb(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    case BitmapFormat::Xrgb32:
        return fromXrgb(reinterpret_cast<const std::uint32_t*>(r)[x]);
    case BitmapFormat::Argb32:
        return fromArgbPremultiplied(reinterpret_cast<const std::uint32_t*>(r)[x]);
    }
    return ColorInvalid;
}

void Bitmap::setPixel(int x, int y, ColorRef color)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    if (m_own32)
        cairo_surface_flush(m_own32);
    std::uint8_t* r = row(y);
    switch (m_format) {
    case BitmapFormat::Indexed8: {
        int best = 0;
        long bestDist = LONG_MAX;
        // Squared RGB distance; the strict < keeps the lowest index on ties, so with an all-black
        // palette every colour maps to index 0.
        for (int i = 0; i < 256; ++i) {
            const long dr = getRValue(m_palette[i]) - getRValue(color);
            const long dg = getGValue(m_palette[i]) - getGValue(color);
            const long db = getBValue(m_palette[i]) - getBValue(color);
            const long d = dr * dr + dg * dg + db * db;
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        r[x] = static_cast<std::uint8_t>(best);
        break;
    }
    case BitmapFormat::Rgb24:
        r[3 * x] = static_cast<std::uint8_t>(getBValue(color));
        r[3 * x + 1] = static_cast<std::uint8_t>(getGValue(color));
        r[3 * x + 2] = static_cast<std::uint8_t>(getRValue(color));
        break;
    case BitmapFormat::Xrgb32:
    case BitmapFormat::Argb32:
        // Alpha is always written as 255, which is opaque in Argb32 and ignored in Xrgb32.
        reinterpret_cast<std::uint32_t*>(r)[x] = toXrgb(color);
        break;
    }
    changed();
}

// Stores the index without any palette lookup; out-of-range coordinates and other formats are
// ignored.
void Bitmap::setIndex(int x, int y, std::uint8_t index)
{
    if (m_format != BitmapFormat::Indexed8 || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    row(y)[x] = index;
    changed();
}

cairo_surface_t* Bitmap::surface() const
{
    if (isNull())
        return nullptr;
    if (m_own32)
        return m_own32;
    // Built lazily; if Cairo cannot allocate, nullptr is returned and the next call tries again.
    if (!m_converted) {
        m_converted = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_width, m_height);
        if (cairo_surface_status(m_converted) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(m_converted);
            m_converted = nullptr;
            return nullptr;
        }
        m_dirty = true;
    }
    if (m_dirty) {
        cairo_surface_flush(m_converted);
        std::uint8_t* data = cairo_image_surface_get_data(m_converted);
        const int stride = cairo_image_surface_get_stride(m_converted);
        // The palette is converted once into a 256-entry lookup table instead of once per pixel.
        std::uint32_t lut[256];
        if (m_format == BitmapFormat::Indexed8)
            for (int i = 0; i < 256; ++i)
                lut[i] = toXrgb(m_palette[i]);
        for (int y = 0; y < m_height; ++y) {
            auto* d = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            const std::uint8_t* s = row(y);
            if (m_format == BitmapFormat::Indexed8) {
                for (int x = 0; x < m_width; ++x)
                    d[x] = lut[s[x]];
            } else {
                // B, G, R source bytes become 0xFFRRGGBB.
                for (int x = 0; x < m_width; ++x)
                    d[x] = 0xFF000000u | (static_cast<std::uint32_t>(s[3 * x + 2]) << 16) |
                           (static_cast<std::uint32_t>(s[3 * x + 1]) << 8) | s[3 * x];
            }
        }
        cairo_surface_mark_dirty(m_converted);
        m_dirty = false;
    }
    return m_converted;
}

cairo_surface_t* Bitmap::maskedSurface(ColorRef transparent) const
{
    cairo_surface_t* src = surface();
    if (!src)
        return nullptr;
    // Only the low 24 bits are compared, so flag bits in the top byte cannot prevent a match.
    transparent &= 0x00FFFFFFu;
    // The cache holds one colour at a time; asking for another colour rebuilds it, and changed()
    // discards it.
    if (m_masked && m_maskColor == transparent)
        return m_masked;
    if (m_masked)
        cairo_surface_destroy(m_masked);
    m_masked = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
    if (cairo_surface_status(m_masked) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_masked);
        m_masked = nullptr;
        return nullptr;
    }
    m_maskColor = transparent;
    cairo_surface_flush(src);
    cairo_surface_flush(m_masked);
    const std::uint8_t* sdata = cairo_image_surface_get_data(src);
    const int sstride = cairo_image_surface_get_stride(src);
    std::uint8_t* ddata = cairo_image_surface_get_data(m_masked);
    const int dstride = cairo_image_surface_get_stride(m_masked);
    const bool alpha = cairo_image_surface_get_format(src) == CAIRO_FORMAT_ARGB32;
    // In Cairo order: rgb(255,0,0) = 0x000000FF gives key 0x00FF0000.
    const std::uint32_t key = toXrgb(transparent) & 0x00FFFFFFu;
    for (int y = 0; y < m_height; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(sdata + static_cast<std::ptrdiff_t>(y) * sstride);
        auto* d = reinterpret_cast<std::uint32_t*>(ddata + static_cast<std::ptrdiff_t>(y) * dstride);
        for (int x = 0; x < m_width; ++x) {
            const std::uint32_t p = s[x];
            // xRGB pixels get alpha 255 because their top byte is undefined.
            const std::uint32_t full = alpha ? p : (p | 0xFF000000u);
            // Partly transparent pixels are compared by their un-premultiplied colour; opaque and
            // xRGB pixels are compared on their raw RGB bits. A match becomes 0, which is fully
            // transparent.
            if (alpha && (p >> 24) != 255)
                d[x] = (fromArgbPremultiplied(p) == transparent) ? 0 : full;
            else
                d[x] = ((p & 0x00FFFFFFu) == key) ? 0 : full;
        }
    }
    cairo_surface_mark_dirty(m_masked);
    return m_masked;
}

} // namespace quen::winsys
