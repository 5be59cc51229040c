#pragma once
// CHyperLink: a static text drawn as a link (underlined, in the link colour; the visited
// colour once opened), with the hand cursor (its window class "QuenHyperLink" has it, so a
// dialog template may name that class), that opens its URL through the launcher on a click,
// or on Enter / Space when it has the focus. A click also tells the parent (WM_COMMAND,
// STN_CLICKED) like a static with SS_NOTIFY.

#include <cstdint>
#include <memory>
#include <string>

#include "editor/framework/UrlLauncher.h"
#include "editor/framework/Wnd.h"
#include "platform/winsys/gdi/Color.h"

namespace quen::framework {

class CHyperLink : public CWnd {
public:
    static constexpr const char* ClassName = "QuenHyperLink";
    static constexpr winsys::ColorRef DefaultLinkColor = winsys::rgb(0, 0, 238);
    static constexpr winsys::ColorRef DefaultVisitedColor = winsys::rgb(85, 26, 139);
    static constexpr std::uint32_t STN_CLICKED = 0;

    CHyperLink() = default;

    // Registers the window class (done by Create as well).
    static bool RegisterClass();
    // The URL defaults to the text.
    bool Create(const std::string& text, const std::string& url, std::uint32_t style, const Rect& rect, CWnd* parent,
                std::uint32_t id);

    void SetURL(const std::string& url) { m_url = url; }
    std::string GetURL() const { return m_url.empty() ? GetWindowText() : m_url; }
    // A launcher of its own (tests); otherwise the process's.
    void SetLauncher(std::shared_ptr<CUrlLauncher> launcher) { m_launcher = std::move(launcher); }
    void SetColours(winsys::ColorRef link, winsys::ColorRef visited);
    void SetBackgroundColor(winsys::ColorRef color);
    void SetVisited(bool visited = true);
    bool GetVisited() const { return m_visited; }
    // Opens the URL (marks the link visited when that worked).
    bool OpenURL();

protected:
    void OnPaint();
    bool OnEraseBkgnd(DeviceContext* dc);
    void OnLButtonDown(std::uint32_t nFlags, Point point);
    void OnLButtonUp(std::uint32_t nFlags, Point point);
    void OnKeyDown(std::uint32_t nChar, std::uint32_t nRepCnt, std::uint32_t nFlags);
    void OnSetFocus(WindowHandle oldFocus);
    void OnKillFocus(WindowHandle newFocus);
    LResult OnSetText(WParam wParam, LParam lParam);

    DECLARE_MESSAGE_MAP()

private:
    std::string m_url;
    std::shared_ptr<CUrlLauncher> m_launcher;
    winsys::ColorRef m_linkColor = DefaultLinkColor;
    winsys::ColorRef m_visitedColor = DefaultVisitedColor;
    winsys::ColorRef m_background = winsys::getSysColor(winsys::syscolor::BtnFace);
    bool m_visited = false;
    bool m_pressed = false;
};

} // namespace quen::framework
