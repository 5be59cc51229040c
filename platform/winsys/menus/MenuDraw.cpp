// Layout and drawing of menu bars and popups: the flat look of the system's menus (menu
// colour, highlight colour for the selected item, grey text for disabled items, etched
// separators, check marks, radio dots, submenu arrows), text through the gdi layer.

#include <algorithm>

#include "platform/winsys/gdi/Color.h"
#include "platform/winsys/menus/MenuInternal.h"

namespace quen::winsys::menudetail {

// Lays out and paints menus. layoutBar and layoutPopup measure text in a 1x1 memory DC and store
// each item's rectangle in item.rect; paintBar and paintPopup draw from those rectangles, so
// layout must run again after items change before painting. Bar items wrap into rows, and popup
// items stack in one column, with a check column on the left and an arrow column on the right.
// Shortcut text after a tab appears only in popups, right-aligned. Items flagged MF_DEFAULT are
// measured and drawn in bold.
Font menuFont()
{
    return Font::points("Segoe UI", 9);
}

// Splits at the first tab. Example: "Open\tCtrl+O" gives "Open" and "Ctrl+O"; text with no tab
// gives an empty shortcut.
std::pair<std::string_view, std::string_view> splitShortcut(std::string_view text)
{
    const std::size_t tab = text.find('\t');
    if (tab == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

namespace {

// Bold changes the width, so layout and paint both select this same font.
Font itemFont(const Item& item)
{
    Font f = menuFont();
    if (item.flags & MF_DEFAULT)
        f.weight = fontweight::Bold;
    return f;
}

// An empty string is measured as a space so it still gets a line height, but its width is 0. With
// prefix set, & markers are handled as prefixes, as in drawing labels.
Size measure(DeviceContext& dc, std::string_view text, bool prefix)
{
    Rect r{0, 0, 0, 0};
    dc.drawText(text.empty() ? std::string_view(" ") : text, r,
                dt::CalcRect | dt::SingleLine | (prefix ? 0u : dt::NoPrefix));
    return {text.empty() ? 0 : r.width(), r.height()};
}

// "Ag" covers both ascenders and descenders. The plain menu font is used even for bold items.
int textHeight(DeviceContext& dc)
{
    auto keep = dc.select(menuFont());
    return measure(dc, "Ag", false).cy;
}

// The radio mark is a 7-pixel filled circle at the box centre. The tick is drawn twice, one pixel
// lower the second time.
void drawCheck(DeviceContext& dc, const Rect& box, ColorRef color, bool radio)
{
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    if (radio) {
        auto pen = dc.select(Pen::solid(color));
        auto brush = dc.select(Brush::solid(color));
        dc.ellipse({cx - 3, cy - 3, cx + 4, cy + 4});
        return;
    }
    // A tick of two strokes, two pixels thick: down-right, then up-right.
    auto pen = dc.select(Pen::solid(color));
    for (int t = 0; t < 2; ++t) {
        dc.moveTo(cx - 4, cy - 1 + t);
        dc.lineTo(cx - 1, cy + 2 + t);
        dc.lineTo(cx + 5, cy - 4 + t);
    }
}

// A filled triangle pointing right, 4 pixels wide and 8 tall, with its tip at x+4.
void drawArrow(DeviceContext& dc, int x, int cy, ColorRef color)
{
    auto pen = dc.select(Pen::solid(color));
    auto brush = dc.select(Brush::solid(color));
    const Point p[3] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
    dc.polygon(p, 3);
}

} // namespace

// An item starts a new row when a break flag asks for one or when it would overflow the width,
// unless it is first in its row, so an item wider than the bar still gets a row. Example: width
// 100 and items 60 and 50 wide put the second on row two, returning two row heights. Separators
// take 6 pixels.
int layoutBar(std::vector<Item>& items, int width)
{
    MemoryDC dc(1, 1);
    const int rowHeight = std::max(metrics::BarRowHeight, textHeight(dc) + 6);
    int x = 0;
    int y = 0;
    for (Item& item : items) {
        auto keep = dc.select(itemFont(item));
        const int w = item.separator() ? 6 : measure(dc, splitShortcut(item.text).first, true).cx + 2 * metrics::BarPadX;
        const bool newRow = (item.flags & (MF_MENUBARBREAK | MF_MENUBREAK)) != 0;
        if (x > 0 && (newRow || x + w > width)) {
            x = 0;
            y += rowHeight;
        }
        item.rect = {x, y, x + w, y + rowHeight};
        x += w;
    }
    return y + rowHeight;
}

// The width is the check column, the widest label, the gap and widest shortcut when any item has a
// shortcut, and the arrow column. That sum is raised to the minimum width and framed on both
// sides. Items stack from the top frame, separators take their own smaller height, and the
// returned height includes the bottom frame.
Size layoutPopup(std::vector<Item>& items)
{
    MemoryDC dc(1, 1);
    const int itemHeight = std::max(metrics::PopupItemHeight, textHeight(dc) + 8);
    int textWidth = 0;
    int shortcutWidth = 0;
    bool anyPopup = false;
    for (const Item& item : items) {
        if (item.separator())
            continue;
        auto keep = dc.select(itemFont(item));
        const auto [label, shortcut] = splitShortcut(item.text);
        textWidth = std::max(textWidth, measure(dc, label, true).cx);
        if (!shortcut.empty())
            shortcutWidth = std::max(shortcutWidth, measure(dc, shortcut, false).cx);
        anyPopup = anyPopup || item.isPopup();
    }
    int width = metrics::CheckColumn + textWidth + (shortcutWidth ? metrics::ShortcutGap + shortcutWidth : 0) +
                metrics::ArrowColumn;
    (void)anyPopup; // the arrow column is kept either way, as the system does
    width = std::max(width, metrics::PopupMinWidth) + 2 * metrics::PopupFrame;
    int y = metrics::PopupFrame;
    for (Item& item : items) {
        const int h = item.separator() ? metrics::SeparatorHeight : itemHeight;
        item.rect = {metrics::PopupFrame, y, width - metrics::PopupFrame, y + h};
        y += h;
    }
    return {width, y + metrics::PopupFrame};
}

// A highlighted disabled item gets an outline instead of a fill. Only the label before any tab is
// drawn.
void paintBar(DeviceContext& dc, const std::vector<Item>& items, int width, int height, bool active)
{
    (void)active;
    dc.fillSolidRect({0, 0, width, height}, getSysColor(syscolor::MenuBar));
    // A fine line parts the bar from the client area below it.
    dc.fillSolidRect({0, height - 1, width, height}, getSysColor(syscolor::Light3d));
    // Transparent text keeps the highlight fill visible behind labels.
    dc.setBkMode(BkMode::Transparent);
    for (const Item& item : items) {
        if (item.separator())
            continue;
        const bool hot = (item.flags & MF_HILITE) != 0;
        if (hot) {
            if (item.disabled())
                dc.frameRect(item.rect, Brush::solid(getSysColor(syscolor::MenuHilight)));
            else
                dc.fillSolidRect(item.rect, getSysColor(syscolor::MenuHilight));
        }
        auto keep = dc.select(itemFont(item));
        dc.setTextColor(item.disabled() ? getSysColor(syscolor::GrayText)
                        : hot           ? getSysColor(syscolor::HighlightText)
                                        : getSysColor(syscolor::MenuText));
        // No NoPrefix flag is given, so & markers are handled as prefixes, matching how layoutBar
        // measured the label.
        dc.drawText(splitShortcut(item.text).first, item.rect, dt::Center | dt::VCenter | dt::SingleLine);
    }
}

// The face is filled and framed in shadow colour. A separator is a two-pixel etched line, shadow
// over highlight, starting near the check column.
void paintPopup(DeviceContext& dc, const std::vector<Item>& items, Size size)
{
    const Rect face{0, 0, size.cx, size.cy};
    dc.fillSolidRect(face, getSysColor(syscolor::Menu));
    dc.frameRect(face, Brush::solid(getSysColor(syscolor::BtnShadow)));
    dc.setBkMode(BkMode::Transparent);
    for (const Item& item : items) {
        const Rect& r = item.rect;
        if (item.separator()) {
            const int y = (r.top + r.bottom) / 2;
            dc.fillSolidRect({r.left + metrics::CheckColumn - 2, y, r.right - 2, y + 1},
                             getSysColor(syscolor::BtnShadow));
            dc.fillSolidRect({r.left + metrics::CheckColumn - 2, y + 1, r.right - 2, y + 2},
                             getSysColor(syscolor::BtnHighlight));
            continue;
        }
        const bool hot = (item.flags & MF_HILITE) != 0;
        if (hot) {
            if (item.disabled())
                dc.frameRect(r, Brush::solid(getSysColor(syscolor::MenuHilight)));
            else
                dc.fillSolidRect(r, getSysColor(syscolor::MenuHilight));
        }
        const ColorRef color = item.disabled() ? getSysColor(syscolor::GrayText)
                               : hot           ? getSysColor(syscolor::HighlightText)
                                               : getSysColor(syscolor::MenuText);
        // The check box is the check column less 4 pixels wide and spans the item's height.
        if (item.flags & MF_CHECKED)
            drawCheck(dc, {r.left, r.top, r.left + metrics::CheckColumn - 4, r.bottom}, color,
                      (item.flags & MFT_RADIOCHECK) != 0);
        auto keep = dc.select(itemFont(item));
        dc.setTextColor(color);
        const auto [label, shortcut] = splitShortcut(item.text);
        // Text runs between the check and arrow columns. The shortcut shares this rect but is
        // right-aligned and drawn with NoPrefix, so & appears literally.
        const Rect textRect{r.left + metrics::CheckColumn, r.top, r.right - metrics::ArrowColumn, r.bottom};
        dc.drawText(label, textRect, dt::Left | dt::VCenter | dt::SingleLine);
        if (!shortcut.empty())
            dc.drawText(shortcut, textRect, dt::Right | dt::VCenter | dt::SingleLine | dt::NoPrefix);
        // The arrow is centred vertically in the arrow column, 2 pixels left of its middle.
        if (item.isPopup())
            drawArrow(dc, r.right - metrics::ArrowColumn / 2 - 2, (r.top + r.bottom) / 2, color);
    }
}

} // namespace quen::winsys::menudetail
