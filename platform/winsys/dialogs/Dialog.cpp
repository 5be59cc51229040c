/*
 * Builds dialog windows from templates and runs them, either modeless or inside the core's modal
 * loop. createDialog checks the template's classes, places the window, and hands a heap
 * DialogState to it through createWindowEx's create parameter. It then builds the controls and
 * sends WM_INITDIALOG. defDlgProc is the class procedure: it attaches that state on WM_NCCREATE,
 * passes each message to the dialog procedure first and to defaultHandling when it goes unhandled,
 * and frees the state after WM_NCDESTROY once no nested call is running. Any code finds the state
 * from a handle through stateOf, which checks a mark in the extra bytes, so other windows give
 * null. The id-based helpers reach controls with getDlgItem and send them button or text messages.
 */
#include "platform/winsys/dialogs/Dialog.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/DialogInternal.h"

namespace quen::winsys {

namespace dialogs {

namespace {

// Where a dialog's state lives in its extra bytes (after DWLP_MSGRESULT, DWLP_DLGPROC and
// DWLP_USER), and the mark that tells dialogs from other windows.
constexpr int StateOffset = 24;
// The class reserves 40 extra bytes, so the pointer-sized slots at 24 (state) and 32 (mark) both
// end inside them on a 64-bit build.
constexpr int ExtraBytes = 40;
constexpr int MarkOffset = 32;
// Written at MarkOffset only while a state is attached and zeroed on WM_NCDESTROY, so any other
// value read there means the window is no dialog.
constexpr std::intptr_t Mark = 0xD1A1'06'5EED;

// Kept per thread, so a creation failure on one thread never shows in lastDialogError on another;
// createDialog clears it after each success.
thread_local std::string t_lastError;

} // namespace

// Checking the mark first means a window of another class never has its StateOffset bytes read as
// a pointer, and a dialog past WM_NCDESTROY also yields null.
DialogState* stateOf(WindowHandle hwnd)
{
    if (getWindowLongPtr(hwnd, MarkOffset) != Mark)
        return nullptr;
    return reinterpret_cast<DialogState*>(getWindowLongPtr(hwnd, StateOffset));
}

void setLastError(const std::string& error)
{
    t_lastError = error;
}

namespace {

// Only a focus inside the dialog is recorded; when the focus is elsewhere, the control saved
// earlier is kept.
void saveFocus(WindowHandle hwnd, DialogState& state)
{
    const WindowHandle focus = getFocus();
    if (focus && isChild(hwnd, focus))
        state.focusSaved = focus;
}

void restoreFocus(WindowHandle hwnd, DialogState& state)
{
    // A saved control that is no longer a child, or is hidden or disabled, is replaced by the
    // first tab stop; with none, the dialog window itself takes the focus.
    WindowHandle target = state.focusSaved;
    if (!target || !isChild(hwnd, target) || !isWindowVisible(target) || !isWindowEnabled(target))
        target = getNextDlgTabItem(hwnd, WindowHandle{}, false);
    if (target && isChild(hwnd, target)) {
        // setFocus runs only when the focus differs from the target.
        if (getFocus() != target)
            setFocus(target);
    } else if (getFocus() != hwnd) {
        setFocus(hwnd);
    }
}

// The id of the default push button: DM_SETDEFID's, else the first BS_DEFPUSHBUTTON.
int defaultId(WindowHandle hwnd, const DialogState& state)
{
    // An explicit DM_SETDEFID id wins; otherwise child order decides, so with two BS_DEFPUSHBUTTON
    // buttons the first child found is reported. 0 means no default.
    if (state.defId)
        return state.defId;
    for (WindowHandle child : getChildWindows(hwnd))
        if (getClassName(child) == "Button" && (getWindowLongPtr(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return static_cast<int>(getDlgCtrlID(child));
    return 0;
}

void setDefaultId(WindowHandle hwnd, DialogState& state, int id)
{
    // The old default must be read before defId changes, since afterwards defaultId would just
    // return the new id.
    const int old = defaultId(hwnd, state);
    state.defId = id;
    // Only push buttons are restyled; a control of another type, or a non-button, with that id
    // still becomes the stored defId unchanged.
    const auto restyle = [&](int buttonId, std::uint32_t type) {
        const WindowHandle button = getDlgItem(hwnd, buttonId);
        if (!button || getClassName(button) != "Button")
            return;
        const std::uint32_t s = static_cast<std::uint32_t>(getWindowLongPtr(button, GWL_STYLE));
        const std::uint32_t current = s & BS_TYPEMASK;
        if (current == BS_PUSHBUTTON || current == BS_DEFPUSHBUTTON)
            sendMessage(button, BM_SETSTYLE, type, 1);
    };
    // E.g. moving the default from 1 to 2 demotes button 1 to BS_PUSHBUTTON and promotes button 2;
    // setting the current id again skips the demotion.
    if (old && old != id)
        restyle(old, BS_PUSHBUTTON);
    if (id)
        restyle(id, BS_DEFPUSHBUTTON);
}

// The default handling of a dialog's messages.
LResult defaultHandling(WindowHandle hwnd, DialogState& state, std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_ERASEBKGND: {
        // wParam carries the DeviceContext pointer for this message; a null one means nothing is
        // painted.
        auto* dc = reinterpret_cast<DeviceContext*>(wParam);
        if (!dc)
            return 0;
        const LResult answer = sendMessage(hwnd, WM_CTLCOLORDLG, wParam, hwnd.lParam());
        // A nonzero WM_CTLCOLORDLG answer is dereferenced as a pointer to a Brush, so a dialog
        // procedure must return the address of a Brush still alive after the call; zero falls back
        // to the button-face brush.
        const Brush brush = answer ? *reinterpret_cast<const Brush*>(answer) : getSysColorBrush(syscolor::BtnFace);
        dc->fillRect(getClientRect(hwnd), brush);
        return 1;
    }
    // Reached only when no dialog procedure handled it; the nonzero answer makes createDialog
    // record the first tab stop as the focus.
    case WM_INITDIALOG:
        return 1;
    case WM_ACTIVATE:
        // Losing activation records the focused control, and regaining it puts the focus back
        // through restoreFocus's checks.
        if (loWord(wParam) == WA_INACTIVE)
            saveFocus(hwnd, state);
        else
            restoreFocus(hwnd, state);
        return 0;
    case WM_SETFOCUS:
        restoreFocus(hwnd, state);
        return 0;
    case WM_SHOWWINDOW:
        // Hiding (wParam 0) saves the focus so a later activation can restore it; the message
        // still goes on to defWindowProc.
        if (!wParam)
            saveFocus(hwnd, state);
        return defWindowProc(hwnd, message, wParam, lParam);
    case WM_CLOSE: {
        const WindowHandle cancel = getDlgItem(hwnd, IDCANCEL);
        // Close becomes a posted IDCANCEL click carrying the Cancel button's handle; a disabled
        // Cancel button makes Close do nothing, a missing one does not.
        if (!cancel || isWindowEnabled(cancel))
            postMessage(hwnd, WM_COMMAND, makeWParam(IDCANCEL, BN_CLICKED), cancel.lParam());
        return 0;
    }
    case WM_COMMAND:
        // Only a dialog without a procedure ends itself here; with one, this point is reached only
        // after the procedure answered 0, and ending stays its own choice.
        if (!state.proc && hiWord(wParam) == BN_CLICKED && (loWord(wParam) == IDOK || loWord(wParam) == IDCANCEL))
            endDialog(hwnd, loWord(wParam));
        return 0;
    case WM_NEXTDLGCTL: {
        WindowHandle target;
        // Nonzero lParam means wParam is the control's handle; otherwise wParam nonzero steps to
        // the previous tab stop from the focus, zero to the next.
        if (lParam)
            target = WindowHandle::fromParam(static_cast<std::uint64_t>(wParam));
        else
            target = getNextDlgTabItem(hwnd, getFocus(), wParam != 0);
        if (target)
            setDialogFocus(hwnd, target);
        return 0;
    }
    case DM_GETDEFID: {
        const int id = defaultId(hwnd, state);
        // makeLResult puts the id in the low word and DC_HASDEFID in the high word, the layout
        // pressDefaultButton decodes.
        return id ? makeLResult(id, static_cast<int>(DC_HASDEFID)) : 0;
    }
    case DM_SETDEFID:
        setDefaultId(hwnd, state, static_cast<int>(wParam));
        return 1;
    case DM_REPOSITION:
        return 0;
    case WM_SETFONT:
        // The font is copied into the state, and WM_GETFONT hands out the address of that copy,
        // valid as long as the state lives.
        if (const auto* font = reinterpret_cast<const Font*>(wParam))
            state.font = *font;
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LResult>(&state.font);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // Zero means no brush, so WM_ERASEBKGND then paints with the button-face brush.
        return 0;
    case WM_NOTIFY:
    case WM_VSCROLL:
    case WM_HSCROLL:
        // Unanswered notifications and scroll messages answer 0 and never reach defWindowProc.
        return 0;
    default:
        return defWindowProc(hwnd, message, wParam, lParam);
    }
}

// Messages whose result is the procedure's own return value; for every other handled message
// defDlgProc returns DWLP_MSGRESULT instead.
bool returnsProcValue(std::uint32_t message)
{
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case 0x0039: // WM_COMPAREITEM
    case 0x002E: // WM_VKEYTOITEM
    case 0x002F: // WM_CHARTOITEM
    case 0x0037: // WM_QUERYDRAGICON
        return true;
    default:
        return false;
    }
}

std::string describe(const DialogResource& dialog)
{
    // E.g. caption "Save" with labels "File exists" and "Replace?" gives "Save: File exists:
    // Replace?"; with an empty caption the first label gets no leading separator.
    std::string text = dialog.caption;
    for (const DialogItemResource& item : dialog.items) {
        if (item.text.empty() || !equalsClass(item.className, "Static"))
            continue;
        text += text.empty() ? "" : ": ";
        text += item.text;
    }
    return text;
}

} // namespace

bool equalsClass(std::string_view a, std::string_view b)
{
    // Case folding covers only ASCII A-Z; other bytes, including non-ASCII ones, must match
    // exactly.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

WindowHandle createDialog(const DialogResource& dialog, WindowHandle parent, DialogProc proc, LParam initParam,
                          bool modal, std::string* error)
{
    // Both registrations run on every call, which covers a test having unregistered a class since
    // load; registerDialogClass returns at once when its class exists.
    registerDialogClass();
    registerStandardControls();
    // Every failure reports the same way: the message prefixed with the template id and any quoted
    // caption, stored as the thread's last error, copied to *error when given, printed to stderr,
    // and returned as the null handle.
    const auto fail = [&](const std::string& message) -> WindowHandle {
        const std::string full = "dialog " + std::to_string(dialog.id) +
                                 (dialog.caption.empty() ? std::string() : " \"" + dialog.caption + "\"") + ": " + message;
        setLastError(full);
        if (error)
            *error = full;
        std::fprintf(stderr, "winsys: %s\n", full.c_str());
        return {};
    };
    // All classes are checked before any window exists, so an unknown class leaves nothing to
    // destroy.
    for (const DialogItemResource& item : dialog.items)
        if (!getClassInfo(item.className))
            return fail("control " + std::to_string(item.id) + " has the unknown window class \"" + item.className + "\"");

    const bool child = (dialog.style & WS_CHILD) != 0;
    if (child && !isWindow(parent))
        return fail("a child dialog needs a parent window");
    // WS_VISIBLE is taken out so the window stays hidden while controls are built and
    // WM_INITDIALOG runs; the template's flag is applied at the end for modeless dialogs, and
    // runModalDialog shows modal ones.
    std::uint32_t style = dialog.style & ~WS_VISIBLE;
    // A dialog created as a child of another dialog carries this flag, so collect merges its
    // controls into the outer dialog's tab order.
    std::uint32_t exStyle = WS_EX_CONTROLPARENT;
    if (dialog.style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    if (child)
        style &= ~(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    const int width = dialog.rect.width;
    const int height = dialog.rect.height;
    int x = dialog.rect.left;
    int y = dialog.rect.top;
    WindowHandle owner;
    if (!child) {
        // A top-level dialog is owned by the parent's root window, never by a child control.
        owner = parent ? getAncestor(parent, GA_ROOT) : WindowHandle{};
        Rect around = driver().screenRect();
        if (owner && isWindowVisible(owner) && !isIconic(owner))
            around = getWindowRect(owner);
        // Template coordinates are relative to the owner's client area unless DS_CENTER is set or
        // both are 0; then the dialog is centred over a visible, non-minimised owner or else the
        // screen. E.g. a 1024-wide area from 0 and width 300 give x = (1024-300)/2 = 362.
        if ((x || y) && !(dialog.style & DS_CENTER)) {
            const Point at = owner ? clientToScreen(owner, {x, y}) : Point{x, y};
            x = at.x;
            y = at.y;
        } else {
            x = around.left + (around.width() - width) / 2;
            y = around.top + (around.height() - height) / 2;
        }
        const Rect screen = driver().screenRect();
        // Keeps the dialog's right and bottom edges on screen where it fits; std::max keeps the
        // upper bound from falling below the lower one for a dialog larger than the screen. E.g.
        // screen right 800, width 300, x 700 becomes 500.
        x = std::clamp(x, screen.left, std::max(screen.left, screen.right - width));
        y = std::clamp(y, screen.top, std::max(screen.top, screen.bottom - height));
    }

    // The state travels as createWindowEx's create parameter; defDlgProc attaches it on
    // WM_NCCREATE and from then on releases it.
    auto* state = new DialogState;
    state->proc = std::move(proc);
    state->font = dialogFont(dialog);
    state->modal = modal;
    const WindowHandle hwnd = createWindowEx(exStyle, DialogClassName, dialog.caption, style, x, y, width, height,
                                             child ? parent : owner, 0, state);
    if (!hwnd) {
        // Deleted here only when never attached; once attached, its release is left to
        // defDlgProc's WM_NCDESTROY handling.
        if (!state->attached)
            delete state;
        return fail("the dialog window could not be created");
    }
    state->description = describe(dialog);
    // procReady turns on only now, so the dialog procedure sees nothing sent during createWindowEx
    // and first receives this WM_SETFONT.
    state->procReady = true;
    sendMessage(hwnd, WM_SETFONT, reinterpret_cast<WParam>(&state->font), 0);
    for (const DialogItemResource& item : dialog.items) {
        // Controls are forced to be children and never popups, whatever the template says.
        const std::uint32_t itemStyle = (item.style | WS_CHILD) & ~WS_POPUP;
        const WindowHandle control =
            createWindowEx(0, item.className, item.text, itemStyle, item.rect.left, item.rect.top, item.rect.width,
                           item.rect.height, hwnd, static_cast<std::intptr_t>(item.id));
        if (!control) {
            // DS_NOFAILCREATE skips a failed control; otherwise the whole dialog is destroyed,
            // which releases its state through defDlgProc.
            if (dialog.style & DS_NOFAILCREATE)
                continue;
            destroyWindow(hwnd);
            return fail("control " + std::to_string(item.id) + " of class \"" + item.className + "\" could not be created");
        }
        // Re-reading through stateOf gives null once the dialog has seen WM_NCDESTROY, where the
        // local pointer could already be freed.
        if (DialogState* s = stateOf(hwnd))
            sendMessage(control, WM_SETFONT, reinterpret_cast<WParam>(&s->font), 0);
    }
    const WindowHandle first = getNextDlgTabItem(hwnd, WindowHandle{}, false);
    // The first tab stop goes in wParam, and the answer decides whether it becomes the focus to
    // restore.
    const LResult setFocusAnswer = sendMessage(hwnd, WM_INITDIALOG, first.wParam(), initParam);
    // The procedure may destroy the dialog during WM_INITDIALOG; then nothing further is touched.
    if (!isWindow(hwnd))
        return fail("the dialog was destroyed while it initialised");
    DialogState* s = stateOf(hwnd);
    // A nonzero answer records first as the focus to restore on activation rather than focusing it
    // now, and selects an edit's whole text; a zero answer keeps whatever focus the procedure set
    // inside the dialog.
    if (setFocusAnswer && first) {
        s->focusSaved = first;
        if (sendMessage(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            sendMessage(first, EM_SETSEL, 0, -1);
    } else {
        saveFocus(hwnd, *s);
    }
    // A child dialog appears without being activated; a modal dialog is shown by runModalDialog
    // instead.
    if ((dialog.style & WS_VISIBLE) && !modal)
        showWindow(hwnd, child ? SW_SHOWNA : SW_SHOWNORMAL);
    setLastError("");
    return hwnd;
}

} // namespace dialogs

using namespace dialogs;

namespace {

// Runs registerDialogClass during static initialisation, so the class exists before any dialog is
// created.
[[maybe_unused]] const bool g_registered = (registerDialogClass(), true);

} // namespace

void registerDialogClass()
{
    // An existing registration is left unchanged.
    if (getClassInfo(DialogClassName))
        return;
    WindowClass c;
    c.name = DialogClassName;
    c.style = CS_DBLCLKS;
    c.proc = defDlgProc;
    c.background = getSysColorBrush(syscolor::BtnFace);
    c.windowExtraBytes = ExtraBytes;
    registerClass(c);
}

LResult defDlgProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    DialogState* state = stateOf(hwnd);
    // State is attached only from a WM_NCCREATE whose create parameters are non-null and whose
    // class matches the dialog class ignoring case; other windows using this procedure get plain
    // defWindowProc.
    if (!state && message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        if (cs && cs->createParams && equalsClass(cs->className ? cs->className : "", DialogClassName)) {
            state = static_cast<DialogState*>(cs->createParams);
            state->attached = true;
            setWindowLongPtr(hwnd, StateOffset, reinterpret_cast<std::intptr_t>(state));
            setWindowLongPtr(hwnd, MarkOffset, Mark);
        }
    }
    if (!state)
        return defWindowProc(hwnd, message, wParam, lParam);
    // depth counts nested calls, since the dialog procedure can send messages back to this window;
    // only the outermost call may free the state after WM_NCDESTROY.
    ++state->depth;
    LResult result = 0;
    bool handled = false;
    if (state->proc && state->procReady) {
        // DWLP_MSGRESULT is cleared before each call, so a value left by an earlier message is
        // never returned for this one.
        setWindowLongPtr(hwnd, DWLP_MSGRESULT, 0);
        const DialogProc proc = state->proc; // the procedure may replace itself
        const std::intptr_t answer = proc(hwnd, message, wParam, lParam);
        // Handled means a nonzero answer, a window the procedure destroyed, or WM_INITDIALOG,
        // whose answer (zero included) is the focus decision and must not be replaced by default
        // handling's 1.
        if (answer || !isWindow(hwnd) || message == WM_INITDIALOG) {
            handled = true;
            // E.g. a WM_NOTIFY handler returning 1 after storing 5 in DWLP_MSGRESULT yields 5,
            // while a WM_CTLCOLORBTN handler's returned brush address is passed through; a
            // destroyed window has no DWLP_MSGRESULT, so its raw answer is used.
            if (!isWindow(hwnd) || returnsProcValue(message))
                result = answer;
            else
                result = getWindowLongPtr(hwnd, DWLP_MSGRESULT);
        }
    }
    // Default handling is skipped once the window is gone or an inner call has already seen
    // WM_NCDESTROY.
    if (!handled && isWindow(hwnd) && !state->destroyed)
        result = defaultHandling(hwnd, *state, message, wParam, lParam);
    // With the procedure not yet ready during creation this is the usual path; a zero here would
    // refuse creation, so the answer is forced to 1 unless default handling gave a nonzero one.
    if (message == WM_NCCREATE && !handled)
        result = result ? result : 1;
    --state->depth;
    if (message == WM_NCDESTROY && !state->destroyed) {
        state->destroyed = true;
        // Zeroing both slots makes stateOf return null from now on, so endDialog and the other
        // helpers see no dialog, even while an outer call still holds the state.
        setWindowLongPtr(hwnd, StateOffset, 0);
        setWindowLongPtr(hwnd, MarkOffset, 0);
    }
    // A WM_NCDESTROY arriving inside another call leaves depth above 0 here, and the outer call's
    // own check deletes the state.
    if (state->destroyed && state->depth == 0)
        delete state;
    return result;
}

WindowHandle createDialogIndirect(const DialogResource& dialog, WindowHandle parent, DialogProc proc, LParam initParam,
                                  std::string* error)
{
    return createDialog(dialog, parent, std::move(proc), initParam, false, error);
}

std::intptr_t dialogBoxIndirect(const DialogResource& dialog, WindowHandle owner, DialogProc proc, LParam initParam,
                                std::string* error)
{
    // Default options: reports use the dialog's caption and texts, and the headless default
    // presses the default button.
    return runModalDialog(dialog, owner, std::move(proc), initParam, error, {});
}

namespace dialogs {

std::intptr_t runModalDialog(const DialogResource& dialog, WindowHandle owner, DialogProc proc, LParam initParam,
                             std::string* error, const ModalOptions& options)
{
    // The template is copied so the caller's stays unchanged; a modal dialog is always a popup,
    // even from a WS_CHILD template.
    DialogResource popup = dialog;
    popup.style = (popup.style & ~WS_CHILD) | WS_POPUP;
    const WindowHandle ownerRoot = owner ? getAncestor(owner, GA_ROOT) : WindowHandle{};
    const WindowHandle hwnd = createDialog(popup, ownerRoot, std::move(proc), initParam, true, error);
    if (!hwnd)
        return -1;
    DialogState* state = stateOf(hwnd);
    // When WM_INITDIALOG already called endDialog, the dialog is never shown and loop.ended
    // reports true from the start.
    if (!state->ended)
        showWindow(hwnd, SW_SHOWNORMAL);
    ModalLoop loop;
    loop.window = hwnd;
    loop.owner = ownerRoot;
    loop.description = options.description.empty() ? state->description : options.description;
    // A dialog whose state is gone counts as ended too, so the loop never waits on a destroyed
    // window.
    loop.ended = [hwnd] {
        const DialogState* s = stateOf(hwnd);
        return !s || s->ended;
    };
    // Precedence: the caller's defaultAnswer, else none when noDefaultAnswer is set, else pressing
    // the default button.
    if (options.defaultAnswer)
        loop.defaultAnswer = [&options, hwnd] { options.defaultAnswer(hwnd); };
    else if (!options.noDefaultAnswer)
        loop.defaultAnswer = [hwnd] { pressDefaultButton(hwnd); };
    // The caller's hook sees each message first; isDialogMessage then returns true for the
    // dialog's own messages, which it has already dispatched.
    loop.preTranslate = [hwnd, &options](Message& msg) {
        if (options.preTranslate && options.preTranslate(hwnd, msg))
            return true;
        return isWindow(hwnd) && isDialogMessage(hwnd, msg);
    };
    // WM_ENTERIDLE goes to the owner only when there is one and the template lacks DS_NOIDLEMSG;
    // lParam carries the dialog's handle.
    const bool idleMessages = ownerRoot && !(dialog.style & DS_NOIDLEMSG);
    loop.onIdle = [hwnd, ownerRoot, idleMessages] {
        if (idleMessages && isWindow(ownerRoot))
            sendMessage(ownerRoot, WM_ENTERIDLE, MSGF_DIALOGBOX, hwnd.lParam());
    };
    loop.cancel = [hwnd, &options] {
        const auto ended = [hwnd] {
            const DialogState* s = stateOf(hwnd);
            return !s || s->ended;
        };
        // The checks before and after keep an already ended dialog's result, and a cancelAnswer
        // that ends the dialog itself is not overridden.
        if (ended())
            return;
        if (options.cancelAnswer) {
            options.cancelAnswer(hwnd);
        } else {
            // The dialog's own Cancel first, so it undoes what it previewed.
            sendMessage(hwnd, WM_COMMAND, makeWParam(IDCANCEL, BN_CLICKED), getDlgItem(hwnd, IDCANCEL).lParam());
        }
        if (!ended())
            endDialog(hwnd, IDCANCEL);
    };
    ModalResult outcome = runModalLoop(loop);
    // A timeout reruns the same loop for as long as onTimeout asks; without onTimeout the first
    // timeout stands.
    while (outcome == ModalResult::TimedOut && options.onTimeout && options.onTimeout(hwnd))
        outcome = runModalLoop(loop);
    std::intptr_t result = 0;
    state = stateOf(hwnd);
    // An endDialog value wins even after a timeout; otherwise a timeout gives -1, cancellation
    // IDCANCEL, and any other outcome 0.
    if (state && state->ended)
        result = state->result;
    else if (outcome == ModalResult::TimedOut)
        result = -1;
    else if (outcome == ModalResult::Cancelled)
        result = IDCANCEL;
    // The dialog is destroyed here, since endDialog on a modal dialog only marks it and wakes the
    // loop.
    if (isWindow(hwnd))
        destroyWindow(hwnd);
    return result;
}

} // namespace dialogs

bool endDialog(WindowHandle hwnd, std::intptr_t result)
{
    if (getWindowThreadId(hwnd) != platform::currentThreadId()) {
        bool done = false;
        // The call is rerun on the window's thread, and its answer is read from done once
        // runOnWindowThread returns.
        runOnWindowThread(hwnd, [&] { done = endDialog(hwnd, result); });
        return done;
    }
    DialogState* state = stateOf(hwnd);
    if (!state)
        return false;
    // ended and result are set before the post, so the loop sees them when WM_NULL wakes it; a
    // second call overwrites the result.
    state->ended = true;
    state->result = result;
    // A modeless dialog is hidden, not destroyed; a modal one stays visible until runModalDialog
    // destroys it.
    if (!state->modal && isWindowVisible(hwnd))
        showWindow(hwnd, SW_HIDE);
    postMessage(hwnd, WM_NULL, 0, 0); // wakes the modal loop
    return true;
}

bool isDialogEnded(WindowHandle hwnd, std::intptr_t* result)
{
    const DialogState* state = stateOf(hwnd);
    if (!state || !state->ended)
        return false;
    if (result)
        *result = state->result;
    return true;
}

DialogProc setDialogProc(WindowHandle hwnd, DialogProc proc)
{
    DialogState* state = stateOf(hwnd);
    if (!state)
        return {};
    // The new procedure takes effect with the next message; defDlgProc's local copy keeps a
    // replaced one alive for the call in progress.
    return std::exchange(state->proc, std::move(proc));
}

DialogProc getDialogProc(WindowHandle hwnd)
{
    const DialogState* state = stateOf(hwnd);
    return state ? state->proc : DialogProc();
}

bool isDialog(WindowHandle hwnd)
{
    return stateOf(hwnd) != nullptr;
}

std::string lastDialogError()
{
    return t_lastError;
}

Font dialogFont(const DialogResource& dialog)
{
    // A missing face falls back to a fixed default face and a non-positive point size to 8.
    return Font::points(dialog.fontName.empty() ? std::string("MS Sans Serif") : dialog.fontName,
                        dialog.fontPointSize > 0 ? dialog.fontPointSize : 8);
}

void pressDefaultButton(WindowHandle hwnd)
{
    if (!isWindow(hwnd))
        return;
    const LResult answer = sendMessage(hwnd, DM_GETDEFID, 0, 0);
    // When DM_GETDEFID's high word is DC_HASDEFID, the low word is the id; any other answer means
    // IDOK.
    const int id = hiWord(static_cast<std::uint64_t>(answer)) == DC_HASDEFID ? loWord(static_cast<std::uint64_t>(answer)) : IDOK;
    const WindowHandle button = getDlgItem(hwnd, id);
    // A disabled default button swallows the press; a missing control still gets the WM_COMMAND
    // sent, with its id.
    if (button && !isWindowEnabled(button))
        return;
    sendMessage(hwnd, WM_COMMAND, makeWParam(id, BN_CLICKED), button.lParam());
}

bool clickDlgButton(WindowHandle hwnd, int id)
{
    const WindowHandle button = getDlgItem(hwnd, id);
    if (!button || !isWindowEnabled(button))
        return false;
    // BM_CLICK goes through the button itself, unlike pressDefaultButton's direct WM_COMMAND to
    // the dialog.
    sendMessage(button, BM_CLICK, 0, 0);
    return true;
}

// ---- Data exchange ----------------------------------------------------------------------------

LResult sendDlgItemMessage(WindowHandle hwnd, int id, std::uint32_t message, WParam wParam, LParam lParam)
{
    const WindowHandle control = getDlgItem(hwnd, id);
    // A missing control gives 0, the same as a control answering 0.
    return control ? sendMessage(control, message, wParam, lParam) : 0;
}

bool setDlgItemText(WindowHandle hwnd, int id, std::string_view text)
{
    const WindowHandle control = getDlgItem(hwnd, id);
    return control && setWindowText(control, text);
}

std::string getDlgItemText(WindowHandle hwnd, int id)
{
    return getWindowText(getDlgItem(hwnd, id));
}

bool setDlgItemInt(WindowHandle hwnd, int id, long long value, bool isSigned)
{
    // Unsigned output keeps only the low 32 bits, so -1 shows as 4294967295.
    const std::string text = isSigned ? std::to_string(value) : std::to_string(static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
    return setDlgItemText(hwnd, id, text);
}

long long getDlgItemInt(WindowHandle hwnd, int id, bool* translated, bool isSigned)
{
    if (translated)
        *translated = false;
    const WindowHandle control = getDlgItem(hwnd, id);
    if (!control)
        return 0;
    const std::string text = getWindowText(control);
    const char* p = text.c_str();
    // Spaces and tabs may surround the number; any other trailing text fails the conversion.
    while (*p == ' ' || *p == '\t')
        ++p;
    // A leading minus is rejected for unsigned input, since strtoll would accept it.
    if (!isSigned && *p == '-')
        return 0;
    char* end = nullptr;
    // errno is reset so an ERANGE left by earlier code is not taken for overflow.
    errno = 0;
    const long long value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return 0;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return 0;
    // The value must fit an int when signed and an unsigned int otherwise: with 32-bit int,
    // "3000000000" fails signed but passes unsigned. Every failure returns 0 with *translated
    // false.
    if (isSigned ? (value < INT_MIN || value > INT_MAX) : (value < 0 || value > static_cast<long long>(UINT_MAX)))
        return 0;
    if (translated)
        *translated = true;
    return value;
}

bool checkDlgButton(WindowHandle hwnd, int id, unsigned check)
{
    const WindowHandle control = getDlgItem(hwnd, id);
    if (!control)
        return false;
    sendMessage(control, BM_SETCHECK, check, 0);
    return true;
}

unsigned isDlgButtonChecked(WindowHandle hwnd, int id)
{
    return static_cast<unsigned>(sendDlgItemMessage(hwnd, id, BM_GETCHECK, 0, 0));
}

bool checkRadioButton(WindowHandle hwnd, int firstId, int lastId, int checkId)
{
    bool found = false;
    // Every existing control in the range is set, whatever its class; missing ids are skipped. The
    // answer is whether checkId was in the range and exists, and an empty range gives false.
    for (int id = firstId; id <= lastId; ++id) {
        const WindowHandle control = getDlgItem(hwnd, id);
        if (!control)
            continue;
        sendMessage(control, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
        found = found || id == checkId;
    }
    return found;
}

int getCheckedRadioButton(WindowHandle hwnd, int firstId, int lastId)
{
    // The lowest checked id wins; a missing id answers 0 through sendDlgItemMessage, so a result
    // of 0 can also mean nothing is checked.
    for (int id = firstId; id <= lastId; ++id)
        if (isDlgButtonChecked(hwnd, id) == BST_CHECKED)
            return id;
    return 0;
}

} // namespace quen::winsys
