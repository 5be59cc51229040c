#include "platform/winsys/dialogs/PropertySheet.h"

#include <algorithm>

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/DialogInternal.h"

namespace quen::winsys {

namespace {

constexpr int Margin = 7;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 23;
constexpr int ButtonGap = 6;

class Sheet {
public:
    explicit Sheet(const PropertySheetHeader& header)
        : m_header(header), m_pages(header.pages.size()), m_modified(header.pages.size(), false)
    {
    }

    DialogResource makeTemplate() const
    {
        int pageWidth = 200;
        int pageHeight = 100;
        for (const PropertySheetPage& page : m_header.pages) {
            pageWidth = std::max(pageWidth, page.dialog.rect.width);
            pageHeight = std::max(pageHeight, page.dialog.rect.height);
        }
        const std::uint32_t base = style::Child | style::Visible;
        DialogResource d{0, m_header.caption, {0, 0, pageWidth + 2 * Margin + 8, pageHeight + 90}};
        d.fontName = m_header.fontName;
        d.fontPointSize = m_header.fontPointSize;
        d.items.push_back({static_cast<std::uint32_t>(PropertySheetTabId), controlclass::TabControl, "",
                           {Margin, Margin, pageWidth + 8, pageHeight + 40}, base | style::TabStop | style::Group});
        d.items.push_back({static_cast<std::uint32_t>(IDOK), controlclass::Button, m_header.okText, {0, 0, ButtonWidth, ButtonHeight},
                           base | style::TabStop | style::Group | style::DefPushButton});
        d.items.push_back({static_cast<std::uint32_t>(IDCANCEL), controlclass::Button, m_header.cancelText,
                           {0, 0, ButtonWidth, ButtonHeight}, base | style::TabStop | style::Group});
        if (m_header.applyButton)
            d.items.push_back({static_cast<std::uint32_t>(ID_APPLY_NOW), controlclass::Button, m_header.applyText,
                               {0, 0, ButtonWidth, ButtonHeight}, base | style::TabStop | style::Group | style::Disabled});
        if (m_header.helpButton)
            d.items.push_back({static_cast<std::uint32_t>(IDHELP), controlclass::Button, m_header.helpText,
                               {0, 0, ButtonWidth, ButtonHeight}, base | style::TabStop | style::Group});
        return d;
    }

    std::intptr_t proc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
    {
        switch (message) {
        case WM_INITDIALOG:
            init(hwnd);
            return 0;
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            if (hdr->hwndFrom != m_tab)
                return 0;
            if (hdr->code == TCN_SELCHANGING) {
                const bool stay = m_current >= 0 && notifyPage(m_current, PSN_KILLACTIVE) != 0;
                setWindowLongPtr(hwnd, DWLP_MSGRESULT, stay ? 1 : 0);
                return 1;
            }
            if (hdr->code == TCN_SELCHANGE) {
                const auto index = static_cast<int>(sendMessage(m_tab, TCM_GETCURSEL));
                if (!activate(index, false))
                    sendMessage(m_tab, TCM_SETCURSEL, static_cast<WParam>(m_current), 0);
                return 1;
            }
            return 0;
        }
        case PSM_CHANGED:
        case PSM_UNCHANGED: {
            const int index = indexOf(WindowHandle::fromParam(static_cast<std::uint64_t>(wParam)));
            if (index >= 0)
                m_modified[static_cast<std::size_t>(index)] = message == PSM_CHANGED;
            updateApply();
            return 1;
        }
        case PSM_SETCURSEL: {
            int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
            if (lParam)
                index = indexOf(WindowHandle::fromParam(static_cast<std::int64_t>(lParam)));
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, index >= 0 && activate(index, true) ? 1 : 0);
            return 1;
        }
        case PSM_GETCURRENTPAGEHWND:
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, m_current >= 0 ? m_pages[static_cast<std::size_t>(m_current)].lParam() : 0);
            return 1;
        case PSM_GETTABCONTROL:
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, m_tab.lParam());
            return 1;
        case PSM_INDEXTOHWND: {
            const auto index = static_cast<std::size_t>(wParam);
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, index < m_pages.size() ? m_pages[index].lParam() : 0);
            return 1;
        }
        case PSM_HWNDTOINDEX:
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, indexOf(WindowHandle::fromParam(static_cast<std::uint64_t>(wParam))));
            return 1;
        case PSM_APPLY:
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, apply(false) ? 1 : 0);
            return 1;
        case PSM_PRESSBUTTON: {
            const int id = wParam == PSBTN_OK ? IDOK : wParam == PSBTN_CANCEL ? IDCANCEL : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW : IDHELP;
            postMessage(hwnd, WM_COMMAND, makeWParam(id, BN_CLICKED), getDlgItem(hwnd, id).lParam());
            return 1;
        }
        case PSM_CANCELTOCLOSE:
            setDlgItemText(hwnd, IDOK, "Close");
            enableWindow(getDlgItem(hwnd, IDCANCEL), false);
            return 1;
        case PSM_QUERYSIBLINGS:
            for (WindowHandle page : m_pages)
                if (isWindow(page))
                    if (const LResult answer = sendMessage(page, PSM_QUERYSIBLINGS, wParam, lParam)) {
                        setWindowLongPtr(hwnd, DWLP_MSGRESULT, answer);
                        return 1;
                    }
            return 1;
        case WM_COMMAND: {
            if (hiWord(wParam) != BN_CLICKED)
                return 0;
            switch (loWord(wParam)) {
            case IDOK:
                if (apply(true))
                    endDialog(hwnd, IDOK);
                return 1;
            case ID_APPLY_NOW:
                apply(false);
                return 1;
            case IDCANCEL:
                if (m_current >= 0 && notifyPage(m_current, PSN_QUERYCANCEL) != 0)
                    return 1;
                for (std::size_t i = 0; i < m_pages.size(); ++i)
                    if (isWindow(m_pages[i]))
                        notifyPage(static_cast<int>(i), PSN_RESET);
                endDialog(hwnd, IDCANCEL);
                return 1;
            case IDHELP:
                if (m_current >= 0)
                    notifyPage(m_current, PSN_HELP);
                return 1;
            default:
                return 0;
            }
        }
        default:
            return 0;
        }
    }

    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp switch pages.
    bool preTranslate(const Message& msg)
    {
        if (msg.message != WM_KEYDOWN || getKeyState(VK_CONTROL) >= 0 || m_pages.empty())
            return false;
        int step = 0;
        if (msg.wParam == static_cast<WParam>(VK_TAB))
            step = getKeyState(VK_SHIFT) < 0 ? -1 : 1;
        else if (msg.wParam == static_cast<WParam>(VK_NEXT))
            step = 1;
        else if (msg.wParam == static_cast<WParam>(VK_PRIOR))
            step = -1;
        if (step == 0)
            return false;
        const int n = static_cast<int>(m_pages.size());
        const int next = ((m_current < 0 ? 0 : m_current) + step + n) % n;
        sendMessage(m_tab, TCM_SETCURFOCUS, static_cast<WParam>(next), 0);
        return true;
    }

private:
    void init(WindowHandle hwnd)
    {
        m_hwnd = hwnd;
        m_tab = getDlgItem(hwnd, PropertySheetTabId);
        for (std::size_t i = 0; i < m_header.pages.size(); ++i) {
            const PropertySheetPage& page = m_header.pages[i];
            std::string text = page.title.empty() ? page.dialog.caption : page.title;
            TCITEM tab;
            tab.mask = TCIF_TEXT;
            tab.pszText = text.data();
            sendMessage(m_tab, TCM_INSERTITEM, i, reinterpret_cast<LParam>(&tab));
        }
        layout();
        const int start = std::clamp(m_header.startPage, 0, std::max(0, static_cast<int>(m_pages.size()) - 1));
        if (!m_pages.empty())
            activate(start, false);
        if (m_header.onInitialized)
            m_header.onInitialized(hwnd);
        // The focus starts on the first control of the page (else the tabs).
        WindowHandle first = getNextDlgTabItem(hwnd, m_tab, false);
        if (!(m_current >= 0 && isChild(m_pages[static_cast<std::size_t>(m_current)], first)))
            first = m_tab;
        if (dialogs::DialogState* state = dialogs::stateOf(hwnd))
            state->focusSaved = first;
    }

    // Sizes the tabs around the largest page and puts the buttons below, right-aligned.
    void layout()
    {
        int pageWidth = 0;
        int pageHeight = 0;
        for (const PropertySheetPage& page : m_header.pages) {
            pageWidth = std::max(pageWidth, page.dialog.rect.width);
            pageHeight = std::max(pageHeight, page.dialog.rect.height);
        }
        Rect display{0, 0, pageWidth, pageHeight};
        sendMessage(m_tab, TCM_ADJUSTRECT, 1, reinterpret_cast<LParam>(&display));
        const Rect tabRect = Rect::fromSize(Margin, Margin, display.width(), display.height());
        moveWindow(m_tab, tabRect.left, tabRect.top, tabRect.width(), tabRect.height());
        m_pageRect = Rect::fromSize(tabRect.left - display.left, tabRect.top - display.top, pageWidth, pageHeight);
        const int width = tabRect.right + Margin;
        const int buttonsY = tabRect.bottom + Margin + 2;
        const int height = buttonsY + ButtonHeight + Margin + 2;
        std::vector<int> ids = {IDOK, IDCANCEL};
        if (m_header.applyButton)
            ids.push_back(ID_APPLY_NOW);
        if (m_header.helpButton)
            ids.push_back(IDHELP);
        int x = width - Margin - static_cast<int>(ids.size()) * (ButtonWidth + ButtonGap) + ButtonGap;
        for (int id : ids) {
            moveWindow(getDlgItem(m_hwnd, id), x, buttonsY, ButtonWidth, ButtonHeight);
            x += ButtonWidth + ButtonGap;
        }
        Rect place = getWindowRect(m_hwnd);
        const WindowHandle owner = getWindow(m_hwnd, GW_OWNER);
        const Rect around = owner && isWindowVisible(owner) ? getWindowRect(owner) : driver().screenRect();
        place = Rect::fromSize(around.left + (around.width() - width) / 2, around.top + (around.height() - height) / 2, width, height);
        moveWindow(m_hwnd, std::max(0, place.left), std::max(0, place.top), width, height);
    }

    int indexOf(WindowHandle page) const
    {
        for (std::size_t i = 0; i < m_pages.size(); ++i)
            if (m_pages[i] && m_pages[i] == page)
                return static_cast<int>(i);
        return -1;
    }

    LResult notifyPage(int index, std::uint32_t code, LParam lParam = 0)
    {
        const WindowHandle page = m_pages[static_cast<std::size_t>(index)];
        if (!isWindow(page))
            return 0;
        PSHNOTIFY info;
        info.hdr.hwndFrom = m_hwnd;
        info.hdr.idFrom = 0;
        info.hdr.code = code;
        info.lParam = lParam;
        return sendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LParam>(&info));
    }

    bool build(int index)
    {
        const PropertySheetPage& page = m_header.pages[static_cast<std::size_t>(index)];
        DialogResource t = page.dialog;
        t.style = (t.style & ~(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)) | WS_CHILD;
        t.rect.left = m_pageRect.left;
        t.rect.top = m_pageRect.top;
        std::string error;
        const WindowHandle hwnd = dialogs::createDialog(t, m_hwnd, page.proc, page.param, false, &error);
        if (!hwnd)
            return false;
        m_pages[static_cast<std::size_t>(index)] = hwnd;
        // In tab order the page's controls come after the tabs and before the buttons.
        setWindowPos(hwnd, m_tab, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return true;
    }

    bool activate(int index, bool askCurrent)
    {
        if (index < 0 || index >= static_cast<int>(m_pages.size()))
            return false;
        if (index == m_current)
            return true;
        if (askCurrent && m_current >= 0 && notifyPage(m_current, PSN_KILLACTIVE) != 0)
            return false;
        if (!isWindow(m_pages[static_cast<std::size_t>(index)]) && !build(index))
            return false;
        notifyPage(index, PSN_SETACTIVE);
        const WindowHandle page = m_pages[static_cast<std::size_t>(index)];
        const WindowHandle old = m_current >= 0 ? m_pages[static_cast<std::size_t>(m_current)] : WindowHandle{};
        const bool focusInOld = old && isChild(old, getFocus());
        showWindow(page, SW_SHOW);
        if (old)
            showWindow(old, SW_HIDE);
        m_current = index;
        if (sendMessage(m_tab, TCM_GETCURSEL) != index)
            sendMessage(m_tab, TCM_SETCURSEL, static_cast<WParam>(index), 0);
        if (focusInOld)
            setFocus(m_tab);
        return true;
    }

    // PSN_APPLY to every page built so far; false when one refused.
    bool apply(bool ok)
    {
        if (m_current >= 0 && notifyPage(m_current, PSN_KILLACTIVE) != 0)
            return false;
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            if (!isWindow(m_pages[i]))
                continue;
            const LResult answer = notifyPage(static_cast<int>(i), PSN_APPLY, ok ? 1 : 0);
            if (answer == PSNRET_INVALID) {
                activate(static_cast<int>(i), false);
                return false;
            }
            if (answer == PSNRET_INVALID_NOCHANGEPAGE)
                return false;
        }
        std::fill(m_modified.begin(), m_modified.end(), false);
        updateApply();
        return true;
    }

    void updateApply()
    {
        const WindowHandle applyButton = getDlgItem(m_hwnd, ID_APPLY_NOW);
        if (!applyButton)
            return;
        const bool any = std::find(m_modified.begin(), m_modified.end(), true) != m_modified.end();
        if (!any && getFocus() == applyButton)
            setFocus(getDlgItem(m_hwnd, IDOK));
        enableWindow(applyButton, any);
    }

    const PropertySheetHeader& m_header;
    WindowHandle m_hwnd;
    WindowHandle m_tab;
    std::vector<WindowHandle> m_pages;
    std::vector<bool> m_modified;
    int m_current = -1;
    Rect m_pageRect;
};

} // namespace

std::intptr_t propertySheet(const PropertySheetHeader& header)
{
    Sheet sheet(header);
    dialogs::ModalOptions options;
    options.preTranslate = [&sheet](WindowHandle, Message& msg) { return sheet.preTranslate(msg); };
    std::string error;
    return dialogs::runModalDialog(
        sheet.makeTemplate(), header.owner,
        [&sheet](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
            return sheet.proc(hwnd, message, wParam, lParam);
        },
        0, &error, options);
}

} // namespace quen::winsys
