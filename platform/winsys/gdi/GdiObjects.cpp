#include "platform/winsys/gdi/GdiObjects.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quen::winsys {

Font Font::points(std::string face, double points, int weight, bool italic)
{
    Font f;
    f.face = std::move(face);
    f.height = -static_cast<int>(std::lround(points * 96.0 / 72.0));
    f.weight = weight;
    f.italic = italic;
    return f;
}

Brush getSysColorBrush(int index)
{
    return Brush::solid(getSysColor(index));
}

std::string fontFamilyFor(const std::string& face)
{
    std::string key;
    key.reserve(face.size());
    for (char c : face)
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    static const char* const sans[] = {"", "arial", "ms sans serif", "microsoft sans serif",
                                       "ms shell dlg", "ms shell dlg 2", "tahoma", "verdana",
                                       "segoe ui", "helvetica", "system", "arial cyr",
                                       "small fonts", "sans", "sans-serif"};
    static const char* const mono[] = {"courier new", "courier", "lucida console", "consolas",
                                       "fixedsys", "terminal", "courier new cyr", "monospace"};
    static const char* const serif[] = {"times new roman", "times", "times new roman cyr",
                                        "serif", "georgia"};
    for (const char* n : sans)
        if (key == n)
            return "Sans";
    for (const char* n : mono)
        if (key == n)
            return "Monospace";
    for (const char* n : serif)
        if (key == n)
            return "Serif";
    return face;
}

} // namespace quen::winsys
