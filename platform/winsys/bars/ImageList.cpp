/*
 * Keeps a list's images as one premultiplied Argb32 strip and hands out images by slicing it at
 * index times the pixel width. Each add builds a new, wider strip: it copies the old images row by
 * row and appends the new ones, turning mask-coloured pixels transparent. Drawing stretches one
 * slice into a rectangle of logical size, with exact copying only when the DC's device scale
 * equals the list's scale. The greyed and brightened lists come from transformed, which recolours
 * each visible pixel in straight colour and adds the result as one strip.
 */
#include "platform/winsys/bars/ImageList.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace quen::winsys::bars {

namespace {

// A premultiplied 0xAARRGGBB pixel and its straight colour parts.
struct Straight {
    int a, r, g, b;
};

Straight unpremultiply(std::uint32_t p)
{
    const int a = static_cast<int>(p >> 24);
    if (a == 0)
        return {0, 0, 0, 0};
    // Rounded division by alpha. With a = 128 and a part of 64, (64*255 + 64) / 128 = 128. The min
    // caps parts that exceed alpha.
    const auto part = [a](std::uint32_t v) { return std::min(255, static_cast<int>((v * 255 + a / 2) / a)); };
    return {a, part((p >> 16) & 0xFF), part((p >> 8) & 0xFF), part(p & 0xFF)};
}

std::uint32_t premultiply(Straight s)
{
    const int a = std::clamp(s.a, 0, 255);
    // The +127 rounds. A part of 128 at alpha 128 gives (16384 + 127) / 255 = 64, which is the
    // round trip of the example above.
    const auto part = [a](int v) { return static_cast<std::uint32_t>((std::clamp(v, 0, 255) * a + 127) / 255); };
    return (static_cast<std::uint32_t>(a) << 24) | (part(s.r) << 16) | (part(s.g) << 8) | part(s.b);
}

// The same list with every pixel changed by fn.
ImageList transformed(const ImageList& list, const std::function<Straight(Straight)>& fn)
{
    ImageList out(list.imageSize().cx, list.imageSize().cy, list.scale());
    // A null or empty source yields an empty list of the same size and scale.
    if (list.isNull() || list.count() == 0)
        return out;
    Bitmap strip = list.strip();
    for (int y = 0; y < strip.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(strip.row(y));
        for (int x = 0; x < strip.width(); ++x)
            if (row[x] >> 24)
                row[x] = premultiply(fn(unpremultiply(row[x])));
    }
    strip.changed();
    out.add(strip);
    return out;
}

} // namespace

double deviceScaleOf(DeviceContext& dc)
{
    double dx = 1.0;
    double dy = 0.0;
    // Maps a unit x step through cairo's transform. Its length is the surface's scale, for example
    // 2 under a 2x cairo scale.
    cairo_user_to_device_distance(dc.cairo(), &dx, &dy);
    const double surfaceScale = std::hypot(dx, dy);
    // A degenerate transform (length 0) counts as 1.
    return dc.scale() * (surfaceScale > 0 ? surfaceScale : 1.0);
}

ImageList::ImageList(int cx, int cy, double scale)
{
    // Written as !(in range) so a NaN scale also yields a null list.
    if (cx < 1 || cy < 1 || cx > 1024 || cy > 1024 || !(scale >= 0.5 && scale <= 8.0))
        return;
    m_cx = cx;
    m_cy = cy;
    m_scale = scale;
    // For example, 16 logical pixels at scale 1.5 are held as 24 pixels.
    m_pcx = std::max(1, static_cast<int>(std::lround(cx * scale)));
    m_pcy = std::max(1, static_cast<int>(std::lround(cy * scale)));
}

int ImageList::add(const Bitmap& source, ColorRef mask)
{
    if (isNull() || source.isNull() || source.height() != m_pcy)
        return -1;
    // Integer division drops a rest. A 50-pixel strip with 16-pixel images adds 3 images.
    const int added = source.width() / m_pcx;
    if (added <= 0 || m_count + added > 65535)
        return -1;
    Bitmap strip(static_cast<int>((m_count + added) * m_pcx), m_pcy, BitmapFormat::Argb32);
    const std::size_t oldBytes = static_cast<std::size_t>(m_count) * m_pcx * 4;
    for (int y = 0; y < m_pcy; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(strip.row(y));
        if (oldBytes)
            std::memcpy(out, m_strip.row(y), oldBytes);
        // Skips past the copied old images to where the new ones go.
        out += static_cast<std::size_t>(m_count) * m_pcx;
        for (int x = 0; x < added * m_pcx; ++x) {
            std::uint32_t pixel = 0;
            if (source.format() == BitmapFormat::Argb32) {
                pixel = reinterpret_cast<const std::uint32_t*>(source.row(y))[x];
            } else {
                // Non-Argb32 sources are read through getPixel and made opaque.
                const ColorRef c = source.getPixel(x, y);
                pixel = 0xFF000000u | (static_cast<std::uint32_t>(getRValue(c)) << 16) |
                        (static_cast<std::uint32_t>(getGValue(c)) << 8) | static_cast<std::uint32_t>(getBValue(c));
            }
            // Only fully opaque pixels whose RGB equals the mask become transparent.
            if (mask != ColorInvalid && (pixel >> 24) == 0xFF &&
                (pixel & 0xFFFFFF) == ((static_cast<std::uint32_t>(getRValue(mask)) << 16) |
                                       (static_cast<std::uint32_t>(getGValue(mask)) << 8) |
                                       static_cast<std::uint32_t>(getBValue(mask))))
                pixel = 0;
            out[x] = pixel;
        }
    }
    strip.changed();
    m_strip = std::move(strip);
    const int first = m_count;
    m_count += added;
    return first;
}

bool ImageList::draw(DeviceContext& dc, int index, int x, int y) const
{
    if (isNull() || index < 0 || index >= m_count)
        return false;
    const Rect src = Rect::fromSize(index * m_pcx, 0, m_pcx, m_pcy);
    const Rect dest = Rect::fromSize(x, y, m_cx, m_cy);
    // Any other device scale selects Halftone filtering.
    const bool exact = std::abs(deviceScaleOf(dc) - m_scale) < 1e-6;
    const StretchMode old = dc.setStretchBltMode(exact ? StretchMode::ColorOnColor : StretchMode::Halftone);
    const bool ok = dc.stretchBitmap(dest, m_strip, src);
    // Restores the DC's previous mode whether or not the copy succeeded.
    dc.setStretchBltMode(old);
    return ok;
}

Bitmap ImageList::image(int index) const
{
    if (isNull() || index < 0 || index >= m_count)
        return {};
    Bitmap out(m_pcx, m_pcy, BitmapFormat::Argb32);
    for (int y = 0; y < m_pcy; ++y)
        std::memcpy(out.row(y), m_strip.row(y) + static_cast<std::size_t>(index) * m_pcx * 4,
                    static_cast<std::size_t>(m_pcx) * 4);
    out.changed();
    return out;
}

ImageList ImageList::greyed() const
{
    return transformed(*this, [](Straight s) {
        // Luminance, pulled towards a light grey, and faded.
        const int lum = (s.r * 30 + s.g * 59 + s.b * 11) / 100;
        // Maps luminance 0..255 onto 96..249, and alpha is kept at 55 percent.
        const int grey = 96 + lum * 3 / 5;
        return Straight{s.a * 11 / 20, grey, grey, grey};
    });
}

ImageList ImageList::brightened(double amount) const
{
    const double t = std::clamp(amount, 0.0, 1.0);
    return transformed(*this, [t](Straight s) {
        // Moves each part the fraction t toward white. With v = 100 and t = 0.15 the result is
        // 123.
        const auto up = [t](int v) { return static_cast<int>(std::lround(v + (255 - v) * t)); };
        return Straight{s.a, up(s.r), up(s.g), up(s.b)};
    });
}

} // namespace quen::winsys::bars
