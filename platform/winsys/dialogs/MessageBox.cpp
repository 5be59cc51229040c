#include "platform/winsys/dialogs/MessageBox.h"

#include <algorithm>
#include <vector>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/DialogInternal.h"

namespace quen::winsys {

namespace {

struct ButtonDef {
    int id;
    const char* text;
};

std::vector<ButtonDef> buttonsFor(std::uint32_t type)
{
    std::vector<ButtonDef> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}; break;
    case MB_CANCELTRYCONTINUE: buttons = {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}}; break;
    default: buttons = {{IDOK, "OK"}}; break;
    }
    if (type & MB_HELP)
        buttons.push_back({IDHELP, "Help"});
    return buttons;
}

int iconFor(std::uint32_t type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return 0;
    }
}

constexpr int Margin = 22;
constexpr int IconSize = 32;
constexpr int IconGap = 14;
constexpr int MaxTextWidth = 460;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 8;
constexpr int BandPadding = 12;

} // namespace

int messageBox(WindowHandle owner, std::string_view textIn, std::string_view captionIn, std::uint32_t type)
{
    using namespace controls;
    const std::string text(textIn);
    const std::string caption = captionIn.empty() ? std::string("Error") : std::string(captionIn);
    const std::vector<ButtonDef> buttons = buttonsFor(type);
    std::size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    if (defaultIndex >= buttons.size())
        defaultIndex = 0;
    const int icon = iconFor(type);

    DialogResource d{0, caption, {}};
    d.fontName = "MS Sans Serif";
    d.fontPointSize = 9;
    const Font font = dialogFont(d);
    const unsigned textFlags = dt::WordBreak | dt::NoPrefix | dt::ExpandTabs;
    Size textSize = measureDrawText(font, text.empty() ? std::string(" ") : text, MaxTextWidth, textFlags);
    textSize.cx = std::min(textSize.cx, MaxTextWidth);
    const int textX = icon ? Margin + IconSize + IconGap : Margin;
    const int content = std::max(textSize.cy, icon ? IconSize : 0);
    const int textY = Margin + (content - textSize.cy) / 2;
    const int whiteHeight = Margin + content + Margin;
    std::vector<int> widths;
    int buttonsWidth = 0;
    for (const ButtonDef& b : buttons) {
        const int w = std::max(80, measureDrawText(font, b.text, 400, dt::SingleLine).cx + 24);
        widths.push_back(w);
        buttonsWidth += w;
    }
    buttonsWidth += ButtonGap * static_cast<int>(buttons.size() - 1);
    const int bandHeight = ButtonHeight + 2 * BandPadding;
    const int width = std::max({textX + textSize.cx + Margin, buttonsWidth + 2 * BandPadding, 280});
    const int height = whiteHeight + bandHeight;
    d.rect = {0, 0, width, height};
    const std::uint32_t base = style::Child | style::Visible;
    if (icon)
        d.items.push_back({static_cast<std::uint32_t>(MessageBoxIconId), controlclass::Static,
                           "#" + std::to_string(icon), {Margin, Margin + (content - IconSize) / 2, IconSize, IconSize},
                           base | SS_ICON});
    d.items.push_back({static_cast<std::uint32_t>(IDC_STATIC), controlclass::Static, text,
                       {textX, textY, textSize.cx + 2, textSize.cy}, base | SS_LEFT | SS_NOPREFIX});
    int x = width - BandPadding - buttonsWidth;
    std::string description = caption + ": " + text;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        std::uint32_t buttonStyle = base | style::TabStop | (i == defaultIndex ? style::DefPushButton : style::PushButton);
        if (i == 0)
            buttonStyle |= style::Group;
        d.items.push_back({static_cast<std::uint32_t>(buttons[i].id), controlclass::Button, buttons[i].text,
                           {x, whiteHeight + BandPadding, widths[i], ButtonHeight}, buttonStyle});
        x += widths[i] + ButtonGap;
        std::string label = buttons[i].text;
        std::erase(label, '&');
        description += " [" + label + "]";
    }

    const bool hasCancel = std::any_of(buttons.begin(), buttons.end(), [](const ButtonDef& b) { return b.id == IDCANCEL; });
    const bool okOnly = buttons.size() == 1 || ((type & MB_TYPEMASK) == MB_OK);
    const int defaultId = buttons[defaultIndex].id;
    const WindowHandle ownerRoot = owner ? getAncestor(owner, GA_ROOT) : WindowHandle{};
    DialogProc proc = [&, defaultId](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> std::intptr_t {
        switch (message) {
        case WM_INITDIALOG:
            if (dialogs::DialogState* state = dialogs::stateOf(hwnd))
                state->focusSaved = getDlgItem(hwnd, defaultId);
            return 0;
        case WM_ERASEBKGND: {
            auto* dc = reinterpret_cast<DeviceContext*>(wParam);
            const Rect r = getClientRect(hwnd);
            dc->fillSolidRect({r.left, r.top, r.right, whiteHeight}, getSysColor(syscolor::Window));
            dc->fillSolidRect({r.left, whiteHeight, r.right, r.bottom}, getSysColor(syscolor::BtnFace));
            dc->fillSolidRect({r.left, whiteHeight, r.right, whiteHeight + 1},
                              blend(getSysColor(syscolor::BtnFace), getSysColor(syscolor::BtnShadow), 0.25));
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, 1);
            return 1;
        }
        case WM_CTLCOLORSTATIC: {
            thread_local Brush white;
            white = getSysColorBrush(syscolor::Window);
            return reinterpret_cast<std::intptr_t>(&white);
        }
        case WM_COMMAND: {
            if (hiWord(wParam) != BN_CLICKED)
                return 1;
            const int id = loWord(wParam);
            if (id == IDCANCEL && !hasCancel) {
                if (okOnly)
                    endDialog(hwnd, IDOK);
                return 1;
            }
            if (id == IDHELP) {
                if (isWindow(ownerRoot))
                    sendMessage(ownerRoot, WM_HELP, 0, 0);
                return 1;
            }
            endDialog(hwnd, id);
            return 1;
        }
        default:
            return 0;
        }
    };
    // A close request (cancelModalLoops) answers Cancel; else OK when it is the only answer,
    // else No, else Abort: never the answer that goes on with what was asked.
    const auto has = [&](int id) {
        return std::any_of(buttons.begin(), buttons.end(), [id](const ButtonDef& b) { return b.id == id; });
    };
    const int cancelId = hasCancel ? IDCANCEL
                         : okOnly  ? IDOK
                         : has(IDNO) ? IDNO
                         : has(IDABORT) ? IDABORT
                                        : buttons[0].id;
    dialogs::ModalOptions options;
    options.description = description;
    options.cancelAnswer = [cancelId](WindowHandle hwnd) { endDialog(hwnd, cancelId); };
    const std::intptr_t result = dialogs::runModalDialog(d, owner, std::move(proc), 0, nullptr, options);
    return result < 0 ? 0 : static_cast<int>(result);
}

} // namespace quen::winsys
