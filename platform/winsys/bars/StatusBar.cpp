// The "msctls_statusbar32" class: a strip of parts along the bottom of a frame, each with a
// text. SB_SETPARTS gives the parts' right edges (-1: up to the right end), SB_SETTEXT a
// part's text and drawing flags (SBT_NOBORDERS, SBT_POPOUT; the window system's own
// SBT_QUEN_DISABLED shows the part empty, as a disabled pane). Its height follows its font;
// as a bar's content it answers BARM_CALCSIZE with that height. With SBARS_SIZEGRIP a grip
// is drawn in the bottom-right corner.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/bars/BarsInternal.h"
#include "platform/winsys/controls/ControlBase.h"

namespace quen::winsys::bars {

namespace {

using controls::Control;

// PartGap is the pixel gap between parts; TextPadding insets the text on both sides; GripSize is
// the width kept free at the right while a grip is shown.
constexpr int PartGap = 2;
constexpr int TextPadding = 4;
constexpr int GripSize = 14;

// Keeps an ordered list of parts, each with a right edge, a text and flags. partRect derives every
// part's rectangle from the current client width, both for painting and for SB_GETRECT, so nothing
// is cached across a resize.
class StatusBar : public Control {
public:
    // Starts with one part reaching to the right end, so part 0 can take a text before any
    // SB_SETPARTS.
    explicit StatusBar(WindowHandle hwnd) : Control(hwnd) { m_parts.push_back({-1, {}, 0}); }

    LResult wndProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        switch (message) {
        case SB_SETPARTS: {
            const auto* edges = reinterpret_cast<const int*>(lParam);
            // A null array, or a count of 0 or above 256, is refused and the parts stay as they
            // were.
            if (!edges || wParam == 0 || wParam > 256)
                return 0;
            // Resizing keeps the texts and flags of the parts that remain; added parts start empty
            // with no flags.
            m_parts.resize(static_cast<std::size_t>(wParam));
            for (std::size_t i = 0; i < m_parts.size(); ++i)
                m_parts[i].right = edges[i];
            invalidate();
            return 1;
        }
        case SB_GETPARTS: {
            auto* edges = reinterpret_cast<int*>(lParam);
            if (edges)
                for (std::size_t i = 0; i < std::min<std::size_t>(wParam, m_parts.size()); ++i)
                    edges[i] = m_parts[i].right;
            return static_cast<LResult>(m_parts.size());
        }
        case SB_SETTEXT: {
            // The low byte of wParam is the part index and bits 8 to 15 are the drawing flags.
            // Example: 0x0102 sets part 2 with flag bits 0x0100.
            const std::size_t part = wParam & 0xFF;
            if (part >= m_parts.size())
                return 0;
            Part& p = m_parts[part];
            const char* text = reinterpret_cast<const char*>(lParam);
            const std::string next = text ? std::string(text) : std::string();
            const std::uint32_t flags = static_cast<std::uint32_t>(wParam) & 0xFF00;
            // Only that part is repainted, and only when its text or its flags changed.
            if (next != p.text || flags != p.flags) {
                p.text = next;
                p.flags = flags;
                invalidate(partRect(part));
            }
            return 1;
        }
        case SB_GETTEXT: {
            const std::size_t part = wParam & 0xFF;
            if (part >= m_parts.size())
                return 0;
            if (auto* out = reinterpret_cast<char*>(lParam)) {
                std::memcpy(out, m_parts[part].text.data(), m_parts[part].text.size());
                out[m_parts[part].text.size()] = '\0';
            }
            // The result packs the text length into one half and the flags into the other; it is 0
            // for a part index out of range.
            return makeLResult(static_cast<int>(m_parts[part].text.size()), static_cast<int>(m_parts[part].flags));
        }
        case SB_GETTEXTLENGTH: {
            const std::size_t part = wParam & 0xFF;
            if (part >= m_parts.size())
                return 0;
            return makeLResult(static_cast<int>(m_parts[part].text.size()), static_cast<int>(m_parts[part].flags));
        }
        case SB_GETRECT: {
            auto* out = reinterpret_cast<Rect*>(lParam);
            if (!out || wParam >= m_parts.size())
                return 0;
            *out = partRect(wParam);
            return 1;
        }
        case SB_SETMINHEIGHT:
            // The minimum height is clamped to 512 pixels and is applied by BARM_CALCSIZE.
            m_minHeight = static_cast<int>(std::min<WParam>(wParam, 512));
            return 0;
        case BARM_CALCSIZE: {
            const auto* request = reinterpret_cast<const Size*>(lParam);
            // The height is the font's line height plus 8, raised to the minimum height. The width
            // is the requested one, or 0 without a request.
            const int height = std::max(m_minHeight, controls::lineHeight(font()) + 8);
            return makeLParam(request ? request->cx : 0, height);
        }
        case WM_SIZE:
            invalidate();
            return 0;
        case WM_PRINTCLIENT:
            // wParam carries the device context. The font is selected and the background made
            // transparent before painting into it.
            if (auto* dc = reinterpret_cast<DeviceContext*>(wParam)) {
                auto keep = dc->select(font());
                dc->setBkMode(BkMode::Transparent);
                paint(*dc);
            }
            return 0;
        default:
            return Control::wndProc(message, wParam, lParam);
        }
    }

    void paint(DeviceContext& dc) override
    {
        // Fills the face and draws a one-pixel shadow line along the top. Each non-empty part then
        // gets its border and text, and the grip comes last.
        const Rect area = client();
        dc.fillSolidRect(area, getSysColor(syscolor::BtnFace));
        dc.fillSolidRect({area.left, area.top, area.right, area.top + 1}, getSysColor(syscolor::BtnShadow));
        // The dark side of a part's border is a softened shadow, blended from the shadow and face
        // colors.
        const ColorRef shadow = controls::blend(getSysColor(syscolor::BtnShadow), getSysColor(syscolor::BtnFace), 0.3);
        const ColorRef light = getSysColor(syscolor::BtnHighlight);
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            const Part& p = m_parts[i];
            const Rect r = partRect(i);
            if (r.isEmpty())
                continue;
            if (!(p.flags & SBT_NOBORDERS)) {
                // The bright edge comes first for SBT_POPOUT, so the part looks raised; otherwise
                // it looks sunken.
                if (p.flags & SBT_POPOUT)
                    dc.draw3dRect(r, light, shadow);
                else
                    dc.draw3dRect(r, shadow, light);
            }
            // A disabled part keeps its border but shows no text.
            if (p.flags & SBT_QUEN_DISABLED)
                continue;
            dc.setTextColor(getSysColor(syscolor::BtnText));
            dc.drawText(p.text, Rect{r.left + TextPadding, r.top, r.right - TextPadding, r.bottom},
                        dt::Left | dt::VCenter | dt::SingleLine | dt::NoPrefix | dt::EndEllipsis);
        }
        if (hasGrip())
            paintGrip(dc, area);
    }

private:
    struct Part {
        int right = -1;
        std::string text;
        std::uint32_t flags = 0;
    };

    bool hasGrip() const
    {
        const WindowHandle root = getAncestor(m_hwnd, GA_ROOT);
        // No grip is shown while the top-level window is maximized; the part layout then uses the
        // full width.
        return (style() & SBARS_SIZEGRIP) && !isZoomed(root);
    }

    Rect partRect(std::size_t index) const
    {
        const Rect area = client();
        const int limit = area.right - (hasGrip() ? GripSize : 0);
        int left = area.left;
        // Parts are walked from the left. Each starts PartGap after the previous right edge and
        // ends at its own edge, where -1 means the limit, clamped to the limit. Example: width
        // 300, no grip and edges {100, -1} give 0..100 and 102..300.
        for (std::size_t i = 0; i <= index && i < m_parts.size(); ++i) {
            int right = m_parts[i].right < 0 ? limit : std::min(m_parts[i].right, limit);
            // An edge left of the part's start gives a zero-width part, which paint then skips.
            right = std::max(right, left);
            if (i == index)
                return {left, area.top + 3, right, area.bottom - 2};
            left = right + PartGap;
        }
        // An index past the last part gives an empty rectangle.
        return {};
    }

    void paintGrip(DeviceContext& dc, const Rect& area) const
    {
        const ColorRef shadow = getSysColor(syscolor::BtnShadow);
        const ColorRef light = getSysColor(syscolor::BtnHighlight);
        // A triangle of dots in the corner, each a light dot under a dark one.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3 - i; ++j) {
                // Dots sit at 4-pixel steps from the corner. Column i holds 3 - i dots, so the
                // columns hold 3, 2 and 1 dots and form a triangle.
                const int x = area.right - 3 - i * 4;
                const int y = area.bottom - 3 - j * 4;
                dc.fillSolidRect({x - 1, y - 1, x + 1, y + 1}, light);
                dc.fillSolidRect({x - 2, y - 2, x, y}, shadow);
            }
    }

    std::vector<Part> m_parts;
    int m_minHeight = 0;
};

} // namespace

void registerStatusBar()
{
    // Registration is skipped when the class already exists, so calling this again does no harm.
    if (!getClassInfo(StatusBarClass))
        controls::registerControlClass<StatusBar>(StatusBarClass, 0);
}

} // namespace quen::winsys::bars
