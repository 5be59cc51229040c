#pragma once
// The message box (MessageBox): a modal dialog with an icon, the text and a set of buttons,
// owned by (and disabling) the owner's top-level window. The text sits on a white area, the
// buttons on a band below it, right-aligned, the default one focused. Escape answers IDCANCEL
// when there is a Cancel button, IDOK for a box with only OK, and nothing otherwise; button
// texts have mnemonics (Alt+Y, or Y alone, for Yes).
//
// In headless mode the test's responder answers it (the text is the static with id
// IDC_STATIC (0xFFFF), the buttons have their IDYES ... ids); without a responder the default
// button answers and "caption: text [buttons]" goes to standard error.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys {

// ---- MessageBox types (the system's MB_* bits) ----------------------------------------------
constexpr std::uint32_t MB_OK = 0x0;
constexpr std::uint32_t MB_OKCANCEL = 0x1;
constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr std::uint32_t MB_YESNOCANCEL = 0x3;
constexpr std::uint32_t MB_YESNO = 0x4;
constexpr std::uint32_t MB_RETRYCANCEL = 0x5;
constexpr std::uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr std::uint32_t MB_TYPEMASK = 0xF;
constexpr std::uint32_t MB_ICONHAND = 0x10;
constexpr std::uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr std::uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr std::uint32_t MB_ICONQUESTION = 0x20;
constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr std::uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr std::uint32_t MB_ICONASTERISK = 0x40;
constexpr std::uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr std::uint32_t MB_ICONMASK = 0xF0;
constexpr std::uint32_t MB_DEFBUTTON1 = 0x000;
constexpr std::uint32_t MB_DEFBUTTON2 = 0x100;
constexpr std::uint32_t MB_DEFBUTTON3 = 0x200;
constexpr std::uint32_t MB_DEFBUTTON4 = 0x300;
constexpr std::uint32_t MB_DEFMASK = 0xF00;
constexpr std::uint32_t MB_APPLMODAL = 0x0000;
constexpr std::uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr std::uint32_t MB_TASKMODAL = 0x2000;
constexpr std::uint32_t MB_HELP = 0x4000;
constexpr std::uint32_t MB_SETFOREGROUND = 0x10000;
constexpr std::uint32_t MB_TOPMOST = 0x40000;
constexpr std::uint32_t MB_RIGHT = 0x80000;

// The id of the message box's icon static (its text static has IDC_STATIC).
constexpr int MessageBoxIconId = 20;

// Shows the box and returns the id of the button that closed it (IDOK, IDCANCEL, IDYES,
// IDNO, IDABORT, IDRETRY, IDIGNORE, IDTRYAGAIN, IDCONTINUE); 0 when it could not be shown or
// nobody answered within the modal timeout. An empty caption shows "Error", as the system's.
int messageBox(WindowHandle owner, std::string_view text, std::string_view caption, std::uint32_t type = MB_OK);

} // namespace quen::winsys
