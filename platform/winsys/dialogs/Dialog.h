#pragma once
// The dialog manager: dialogs built from templates (platform/winsys/ResourceTypes.h), run
// modally (dialogBoxIndirect, on the core's runModalLoop) or modeless (createDialogIndirect),
// with the system's semantics:
//
// - Creation makes a "#32770" window (hidden), sends it WM_SETFONT with the template's font
//   (its face and point size through the gdi layer's font mapping), creates the controls in
//   template order (each gets WM_SETFONT), then sends WM_INITDIALOG (wParam: the first
//   WS_TABSTOP control, lParam: the caller's parameter). A nonzero answer gives that control
//   the focus (an edit gets its text selected). A modeless dialog with WS_VISIBLE is shown.
// - A template naming a window class nobody registered fails the creation: the function
//   returns the null handle (-1 for dialogBoxIndirect), the message goes into *error (and
//   lastDialogError()) and onto standard error; nothing is left behind.
// - The dialog procedure answers nonzero for the messages it handled; the results of
//   WM_NOTIFY and the like go through setWindowLongPtr(dialog, DWLP_MSGRESULT, ...), as on the
//   system. defDlgProc is the class procedure: it calls the dialog procedure, then does the
//   default handling (background, focus kept across activation, DM_GETDEFID / DM_SETDEFID,
//   WM_NEXTDLGCTL, WM_CLOSE as IDCANCEL; with no dialog procedure IDOK and IDCANCEL end the
//   dialog with their id). A window procedure set with setWindowProc (subclassing) may call
//   defDlgProc for what it does not handle.
// - Keyboard navigation (isDialogMessage, used by the modal loop; a program with a modeless
//   dialog calls it from its own loop): Tab / Shift+Tab through visible, enabled WS_TABSTOP
//   controls (entering a radio group at its checked button), arrow keys through the controls
//   of a WS_GROUP group (an automatic radio button is checked as it gets the focus), Enter =
//   the focused push button or else the default button (DM_GETDEFID, else IDOK), Escape =
//   IDCANCEL, Alt+letter (and the letter alone where the focused control takes no
//   characters) = the control whose text has "&letter": a button is clicked, a label moves
//   the focus to the control after it. Controls inside a child window with
//   WS_EX_CONTROLPARENT (property pages) take part as if they were the dialog's own.
// - Modal dialogs disable their owner while they run and pump messages (sends from other
//   threads are answered). In headless mode the test's responder answers them; without one
//   the default button is pressed and the dialog's caption and texts go to standard error.
//   A dialog nobody ends gives up after the modal timeout: dialogBoxIndirect returns -1.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/GdiObjects.h"

namespace quen::winsys {

// DLGPROC: nonzero when the message was handled.
using DialogProc = std::function<std::intptr_t(WindowHandle, std::uint32_t, WParam, LParam)>;

inline constexpr const char* DialogClassName = "#32770";

// Registers the dialog class (done at load time; again after a test unregistered it).
void registerDialogClass();

// A modeless dialog: a top-level window owned by parent's top-level window, or a child of
// parent when the template has WS_CHILD (dialog bars, property pages). Null on failure.
WindowHandle createDialogIndirect(const DialogResource& dialog, WindowHandle parent, DialogProc proc = {},
                                  LParam initParam = 0, std::string* error = nullptr);
// A modal dialog owned by owner's top-level window: the value given to endDialog; -1 when
// the dialog could not be created or nobody answered it within the modal timeout; 0 when
// WM_QUIT ended it.
std::intptr_t dialogBoxIndirect(const DialogResource& dialog, WindowHandle owner, DialogProc proc = {},
                                LParam initParam = 0, std::string* error = nullptr);
// Ends a modal dialog's loop with a result (the dialog is destroyed when its loop returns);
// a modeless dialog is hidden. From another thread it is carried out by the dialog's thread.
// False for a window that is no dialog.
bool endDialog(WindowHandle dialog, std::intptr_t result);
// Whether endDialog was called, and with what.
bool isDialogEnded(WindowHandle dialog, std::intptr_t* result = nullptr);
LResult defDlgProc(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam);
// The dialog procedure (DWLP_DLGPROC): sets a new one, returns the old one.
DialogProc setDialogProc(WindowHandle dialog, DialogProc proc);
DialogProc getDialogProc(WindowHandle dialog);
bool isDialog(WindowHandle hwnd);
// The calling thread's last creation error ("" after a success).
std::string lastDialogError();

// The font a template asks for (its face and point size).
Font dialogFont(const DialogResource& dialog);

// ---- Keyboard navigation ------------------------------------------------------------------
// Handles the message when it is for the dialog or one of its controls (navigation keys, or
// translating and dispatching it otherwise); false for other windows' messages.
bool isDialogMessage(WindowHandle dialog, Message& msg);
// The next (previous) visible, enabled WS_TABSTOP control after control (null: from the start).
WindowHandle getNextDlgTabItem(WindowHandle dialog, WindowHandle control, bool previous);
// The next (previous) visible, enabled control of control's WS_GROUP group, wrapping.
WindowHandle getNextDlgGroupItem(WindowHandle dialog, WindowHandle control, bool previous);
// Focuses a control as the dialog manager does (an edit gets its text selected).
void setDialogFocus(WindowHandle dialog, WindowHandle control);
// Presses the default button (DM_GETDEFID, else IDOK): the headless default answer.
void pressDefaultButton(WindowHandle dialog);
// Presses a button by id as a click would (BM_CLICK); false when there is no such enabled control.
bool clickDlgButton(WindowHandle dialog, int id);

// ---- Data exchange by control id ------------------------------------------------------------
LResult sendDlgItemMessage(WindowHandle dialog, int id, std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
bool setDlgItemText(WindowHandle dialog, int id, std::string_view text);
std::string getDlgItemText(WindowHandle dialog, int id);
bool setDlgItemInt(WindowHandle dialog, int id, long long value, bool isSigned = true);
// 0 with *translated false when the text is no number (or does not fit).
long long getDlgItemInt(WindowHandle dialog, int id, bool* translated = nullptr, bool isSigned = true);
bool checkDlgButton(WindowHandle dialog, int id, unsigned check);
unsigned isDlgButtonChecked(WindowHandle dialog, int id);
// Checks checkId and unchecks the other buttons with ids firstId .. lastId.
bool checkRadioButton(WindowHandle dialog, int firstId, int lastId, int checkId);
// The checked button among firstId .. lastId; 0 when none is.
int getCheckedRadioButton(WindowHandle dialog, int firstId, int lastId);

} // namespace quen::winsys
