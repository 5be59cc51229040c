#include "platform/winsys/gdi/Color.h"

#include <array>
#include <atomic>

namespace quen::winsys {

namespace {

// The theme: the system's standard colour scheme, by system colour index.
constexpr std::array<ColorRef, syscolor::Count> DefaultTheme = {
    rgb(200, 200, 200), // 0 ScrollBar
    rgb(0, 0, 0),       // 1 Background
    rgb(153, 180, 209), // 2 ActiveCaption
    rgb(191, 205, 219), // 3 InactiveCaption
    rgb(240, 240, 240), // 4 Menu
    rgb(255, 255, 255), // 5 Window
    rgb(100, 100, 100), // 6 WindowFrame
    rgb(0, 0, 0),       // 7 MenuText
    rgb(0, 0, 0),       // 8 WindowText
    rgb(0, 0, 0),       // 9 CaptionText
    rgb(180, 180, 180), // 10 ActiveBorder
    rgb(244, 247, 252), // 11 InactiveBorder
    rgb(171, 171, 171), // 12 AppWorkspace
    rgb(51, 153, 255),  // 13 Highlight
    rgb(255, 255, 255), // 14 HighlightText
    rgb(240, 240, 240), // 15 BtnFace
    rgb(160, 160, 160), // 16 BtnShadow
    rgb(109, 109, 109), // 17 GrayText
    rgb(0, 0, 0),       // 18 BtnText
    rgb(67, 78, 84),    // 19 InactiveCaptionText
    rgb(255, 255, 255), // 20 BtnHighlight
    rgb(105, 105, 105), // 21 3DDkShadow
    rgb(227, 227, 227), // 22 3DLight
    rgb(0, 0, 0),       // 23 InfoText
    rgb(255, 255, 225), // 24 InfoBk
    rgb(0, 0, 0),       // 25 (unused)
    rgb(0, 102, 204),   // 26 HotLight
    rgb(185, 209, 234), // 27 GradientActiveCaption
    rgb(215, 228, 242), // 28 GradientInactiveCaption
    rgb(51, 153, 255),  // 29 MenuHilight
    rgb(240, 240, 240), // 30 MenuBar
};

struct Theme {
    std::array<std::atomic<ColorRef>, syscolor::Count> colors;
    Theme()
    {
        for (int i = 0; i < syscolor::Count; ++i)
            colors[i].store(DefaultTheme[i]);
    }
};

std::array<std::atomic<ColorRef>, syscolor::Count>& theme()
{
    static Theme table;
    return table.colors;
}

} // namespace

ColorRef getSysColor(int index)
{
    if (index < 0 || index >= syscolor::Count)
        return 0;
    return theme()[index].load(std::memory_order_relaxed);
}

void setSysColor(int index, ColorRef color)
{
    if (index >= 0 && index < syscolor::Count)
        theme()[index].store(color & 0x00FFFFFFu, std::memory_order_relaxed);
}

void resetSysColors()
{
    for (int i = 0; i < syscolor::Count; ++i)
        theme()[i].store(DefaultTheme[i], std::memory_order_relaxed);
}

} // namespace quen::winsys
