#pragma once
// Colours as the system gives them: COLORREF values 0x00BBGGRR, and the system colours
// (button face, window, highlight ...) by the system's indices, from one theme table.

#include <cstdint>

namespace quen::winsys {

using ColorRef = std::uint32_t; // 0x00BBGGRR

constexpr ColorRef rgb(int r, int g, int b)
{
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int getRValue(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int getGValue(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int getBValue(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }
// CLR_INVALID: returned by getPixel outside the surface and by failed colour calls.
constexpr ColorRef ColorInvalid = 0xFFFFFFFFu;

// System colour indices (the system's numbers).
namespace syscolor {
constexpr int ScrollBar = 0;           // COLOR_SCROLLBAR
constexpr int Background = 1;          // COLOR_BACKGROUND (desktop)
constexpr int ActiveCaption = 2;       // COLOR_ACTIVECAPTION
constexpr int InactiveCaption = 3;     // COLOR_INACTIVECAPTION
constexpr int Menu = 4;                // COLOR_MENU
constexpr int Window = 5;              // COLOR_WINDOW
constexpr int WindowFrame = 6;         // COLOR_WINDOWFRAME
constexpr int MenuText = 7;            // COLOR_MENUTEXT
constexpr int WindowText = 8;          // COLOR_WINDOWTEXT
constexpr int CaptionText = 9;         // COLOR_CAPTIONTEXT
constexpr int ActiveBorder = 10;       // COLOR_ACTIVEBORDER
constexpr int InactiveBorder = 11;     // COLOR_INACTIVEBORDER
constexpr int AppWorkspace = 12;       // COLOR_APPWORKSPACE
constexpr int Highlight = 13;          // COLOR_HIGHLIGHT
constexpr int HighlightText = 14;      // COLOR_HIGHLIGHTTEXT
constexpr int BtnFace = 15;            // COLOR_BTNFACE / COLOR_3DFACE
constexpr int BtnShadow = 16;          // COLOR_BTNSHADOW / COLOR_3DSHADOW
constexpr int GrayText = 17;           // COLOR_GRAYTEXT
constexpr int BtnText = 18;            // COLOR_BTNTEXT
constexpr int InactiveCaptionText = 19; // COLOR_INACTIVECAPTIONTEXT
constexpr int BtnHighlight = 20;       // COLOR_BTNHIGHLIGHT / COLOR_3DHILIGHT
constexpr int DkShadow3d = 21;         // COLOR_3DDKSHADOW
constexpr int Light3d = 22;            // COLOR_3DLIGHT
constexpr int InfoText = 23;           // COLOR_INFOTEXT
constexpr int InfoBk = 24;             // COLOR_INFOBK
constexpr int HotLight = 26;           // COLOR_HOTLIGHT
constexpr int GradientActiveCaption = 27;   // COLOR_GRADIENTACTIVECAPTION
constexpr int GradientInactiveCaption = 28; // COLOR_GRADIENTINACTIVECAPTION
constexpr int MenuHilight = 29;        // COLOR_MENUHILIGHT
constexpr int MenuBar = 30;            // COLOR_MENUBAR
constexpr int Count = 31;
} // namespace syscolor

// The theme's colour for a system index (GetSysColor); 0 for an unknown index.
ColorRef getSysColor(int index);
// Replaces theme entries (SetSysColors); tests restore with resetSysColors().
void setSysColor(int index, ColorRef color);
void resetSysColors();

} // namespace quen::winsys
