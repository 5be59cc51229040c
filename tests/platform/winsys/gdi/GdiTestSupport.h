#pragma once
// Helpers for pixel checks of painting into images.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::test {

inline std::string colorText(winsys::ColorRef c)
{
    std::ostringstream s;
    s << "rgb(" << winsys::getRValue(c) << "," << winsys::getGValue(c) << "," << winsys::getBValue(c) << ")";
    return s.str();
}

// The bounding box of pixels that differ from the background, {} when none do.
inline winsys::Rect inkBox(const winsys::Bitmap& b, winsys::ColorRef background)
{
    winsys::Rect box{b.width(), b.height(), -1, -1};
    bool any = false;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.getPixel(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
                any = true;
            }
    return any ? box : winsys::Rect{};
}

inline int countColor(const winsys::Bitmap& b, winsys::ColorRef c)
{
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            n += b.getPixel(x, y) == c;
    return n;
}

// First differing pixel of two bitmaps as text, empty when they are equal.
inline std::string firstDifference(const winsys::Bitmap& a, const winsys::Bitmap& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.getPixel(x, y) != b.getPixel(x, y))
                return "(" + std::to_string(x) + "," + std::to_string(y) + "): " + colorText(a.getPixel(x, y)) +
                       " vs " + colorText(b.getPixel(x, y));
    return {};
}

} // namespace quen::test
