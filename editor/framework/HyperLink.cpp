/*
 * A child window that paints its text underlined in the link or visited colour and opens its URL
 * through a launcher after a completed click, or on Enter or Space. A click is tracked with mouse
 * capture: the press is remembered, and the URL opens only when the button is released inside the
 * client area, after which the parent receives WM_COMMAND with STN_CLICKED. Changes to colours,
 * visited state and text all invalidate the window, so the next OnPaint redraws it with the new
 * state.
 */
#include "editor/framework/HyperLink.h"

#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"

namespace quen::framework {

using namespace winsys;

bool CHyperLink::RegisterClass()
{
    // The function-local static registers the class only once per process, and later calls return
    // that first result.
    static const bool registered = AfxRegisterNamedWndClass(ClassName, 0, IDC_HAND);
    return registered;
}

bool CHyperLink::Create(const std::string& text, const std::string& url, std::uint32_t style, const Rect& rect,
                        CWnd* parent, std::uint32_t id)
{
    RegisterClass();
    // An empty url leaves m_url empty, so GetURL falls back to the window text.
    m_url = url;
    return CreateEx(0, ClassName, text, style | WS_CHILD, rect, parent, id);
}

void CHyperLink::SetColours(ColorRef link, ColorRef visited)
{
    m_linkColor = link;
    m_visitedColor = visited;
    if (m_hWnd)
        Invalidate();
}

void CHyperLink::SetBackgroundColor(ColorRef color)
{
    m_background = color;
    if (m_hWnd)
        Invalidate();
}

void CHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    if (m_hWnd)
        Invalidate();
}

bool CHyperLink::OpenURL()
{
    const std::string url = GetURL();
    if (url.empty())
        return false;
    // A launcher set with SetLauncher takes precedence; otherwise the process-wide one from
    // AfxGetLauncher is used.
    const std::shared_ptr<CUrlLauncher> launcher = m_launcher ? m_launcher : AfxGetLauncher();
    // A failed launch leaves the visited state unchanged.
    if (!launcher->Open(url))
        return false;
    SetVisited(true);
    return true;
}

void CHyperLink::OnPaint()
{
    PaintStruct ps;
    if (DeviceContext* dc = beginPaint(m_hWnd, ps)) {
        const Rect client = GetClientRect();
        // The whole client area is filled here, which is why OnEraseBkgnd does no erasing.
        dc->fillSolidRect(client, m_background);
        Font font = Font::defaultGui();
        font.underline = true;
        auto keep = dc->select(font);
        dc->setBkMode(BkMode::Transparent);
        dc->setTextColor(m_visited ? m_visitedColor : m_linkColor);
        const std::string text = GetWindowText();
        dc->drawText(text, client, dt::Left | dt::VCenter | dt::SingleLine);
        // The focus rectangle is drawn only while the link has the focus; OnSetFocus and
        // OnKillFocus invalidate so it appears and disappears.
        if (getFocus() == m_hWnd) {
            Rect extent{0, 0, 0, 0};
            // CalcRect only measures the single line of text into extent, without drawing it.
            dc->drawText(text, extent, dt::CalcRect | dt::SingleLine);
            // Centres the box vertically the same way dt::VCenter does: with a client 20 high and
            // text 14 high, top is 3 and the box spans 3 to 17, one pixel wider than the text and
            // clipped to the client.
            const int top = (client.height() - extent.height()) / 2;
            dc->drawFocusRect(Rect{0, top, extent.width() + 1, top + extent.height()}.intersect(client));
        }
    }
    endPaint(m_hWnd, ps);
}

bool CHyperLink::OnEraseBkgnd(DeviceContext*)
{
    return true; // OnPaint fills the background
}

void CHyperLink::OnLButtonDown(std::uint32_t, Point)
{
    m_pressed = true;
    // Capture lets the release arrive here even when the pointer has left the link.
    setCapture(m_hWnd);
}

void CHyperLink::OnLButtonUp(std::uint32_t, Point point)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (getCapture() == m_hWnd)
        releaseCapture();
    // A release outside the client area, or one without a press that started here, cancels the
    // click.
    if (!wasPressed || !GetClientRect().contains(point))
        return;
    // Handle, id and parent are read before OpenURL runs, and isWindow then checks that the link
    // still exists before the parent is told.
    const WindowHandle self = m_hWnd;
    const std::uint32_t id = GetDlgCtrlID();
    const WindowHandle parent = getParent(self);
    OpenURL();
    if (parent && isWindow(self))
        sendMessage(parent, WM_COMMAND, makeWParam(static_cast<int>(id), STN_CLICKED), self.lParam());
}

void CHyperLink::OnKeyDown(std::uint32_t nChar, std::uint32_t nRepCnt, std::uint32_t nFlags)
{
    // Enter and Space open the link without notifying the parent; all other keys get the default
    // handling.
    if (nChar == static_cast<std::uint32_t>(VK_RETURN) || nChar == static_cast<std::uint32_t>(VK_SPACE)) {
        OpenURL();
        return;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CHyperLink::OnSetFocus(WindowHandle oldFocus)
{
    CWnd::OnSetFocus(oldFocus);
    Invalidate();
}

void CHyperLink::OnKillFocus(WindowHandle newFocus)
{
    CWnd::OnKillFocus(newFocus);
    Invalidate();
}

LResult CHyperLink::OnSetText(WParam wParam, LParam lParam)
{
    // The default procedure stores the text first, and the window is then invalidated so that the
    // new text is painted.
    const LResult result = DefWindowProc(WM_SETTEXT, wParam, lParam);
    Invalidate();
    return result;
}

BEGIN_MESSAGE_MAP(CHyperLink, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_KEYDOWN()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_SETTEXT, &CHyperLink::OnSetText)
END_MESSAGE_MAP()

} // namespace quen::framework
