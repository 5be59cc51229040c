#include "editor/ui/bars/ResourceImages.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "editor/resources/ImageResources.h"
#include "platform/winsys/bars/ImageList.h"
#include "platform/winsys/bars/SvgImage.h"

namespace quen::ui {

using winsys::Bitmap;
using winsys::BitmapFormat;
using winsys::Rect;
namespace bars = winsys::bars;

namespace {

constexpr int ImageSize = 16;

Bitmap failed(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return {};
}

bool scaleOk(double scale)
{
    return scale >= 0.5 && scale <= 8.0;
}

Bitmap renderBitmap(const resources::BitmapResource& resource, double scale, std::string* error)
{
    const int cell = static_cast<int>(std::lround(ImageSize * scale));
    Bitmap strip(cell * static_cast<int>(resource.images.size()), cell, BitmapFormat::Argb32);
    for (std::size_t i = 0; i < resource.images.size(); ++i) {
        const std::string_view svg = resources::findImage(resource.images[i]);
        std::string why;
        if (svg.empty())
            return failed(error, "the drawing " + resource.images[i] + " is missing");
        if (!bars::renderSvgInto(strip, Rect::fromSize(static_cast<int>(i) * cell, 0, cell, cell), svg, &why))
            return failed(error, resource.images[i] + ": " + why);
    }
    if (resource.variant == resources::ImageVariant::Normal)
        return strip;
    bars::ImageList list(ImageSize, ImageSize, scale);
    list.add(strip);
    return resource.variant == resources::ImageVariant::Hot ? list.brightened().strip() : list.greyed().strip();
}

struct Cache {
    std::mutex mutex; // guards bitmaps
    std::map<std::tuple<std::uint32_t, int, long>, Bitmap> bitmaps; // (id, icon size or -1, scale in 1/1000)
};

Cache& cache()
{
    static auto* instance = new Cache; // never destroyed: editor threads may end after exit starts
    return *instance;
}

} // namespace

Bitmap LoadBitmapResource(std::uint32_t id, double scale, std::string* error)
{
    if (!scaleOk(scale))
        return failed(error, "the scale is out of range");
    const auto key = std::make_tuple(id, -1, std::lround(scale * 1000));
    {
        std::lock_guard lock(cache().mutex);
        if (auto it = cache().bitmaps.find(key); it != cache().bitmaps.end())
            return it->second;
    }
    const resources::BitmapResource* resource = resources::findBitmap(id);
    if (!resource)
        return failed(error, "there is no bitmap resource " + std::to_string(id));
    Bitmap bitmap = renderBitmap(*resource, scale, error);
    if (!bitmap.isNull()) {
        std::lock_guard lock(cache().mutex);
        cache().bitmaps.emplace(key, bitmap);
    }
    return bitmap;
}

Bitmap LoadIconResource(std::uint32_t id, int size, double scale, std::string* error)
{
    if (!scaleOk(scale) || size < 1 || size > 1024)
        return failed(error, "the size or scale is out of range");
    const auto key = std::make_tuple(id, size, std::lround(scale * 1000));
    {
        std::lock_guard lock(cache().mutex);
        if (auto it = cache().bitmaps.find(key); it != cache().bitmaps.end())
            return it->second;
    }
    const resources::IconResource* icon = resources::findIcon(id);
    if (!icon)
        return failed(error, "there is no icon resource " + std::to_string(id));
    const std::string_view svg = resources::findImage(icon->image);
    if (svg.empty())
        return failed(error, "the drawing " + icon->image + " is missing");
    const int pixels = static_cast<int>(std::lround(size * scale));
    Bitmap bitmap = bars::renderSvg(svg, pixels, pixels, error);
    if (!bitmap.isNull()) {
        std::lock_guard lock(cache().mutex);
        cache().bitmaps.emplace(key, bitmap);
    }
    return bitmap;
}

} // namespace quen::ui
