#pragma once
// Inside the dialogs: the state every dialog window keeps, and the modal run the common
// dialogs share. Not part of the public interface.

#include <functional>
#include <string>

#include "platform/winsys/dialogs/Dialog.h"

namespace quen::winsys::dialogs {

struct DialogState {
    DialogProc proc;
    Font font;
    bool modal = false;
    bool ended = false;
    std::intptr_t result = 0;
    WindowHandle focusSaved;
    int defId = 0;            // set by DM_SETDEFID; 0: the first BS_DEFPUSHBUTTON
    std::string description;  // caption and texts, for the modal loop's reports
    bool attached = false;    // stored in its window
    bool procReady = false;   // the window exists: messages go to the dialog procedure (as on
                              // the system, it never sees WM_NCCREATE or WM_CREATE)
    int depth = 0;            // calls of the class procedure running
    bool destroyed = false;   // WM_NCDESTROY seen: deleted when depth falls to 0
};

// The state of a dialog window; null for other windows.
DialogState* stateOf(WindowHandle hwnd);
void setLastError(const std::string& error);
bool equalsClass(std::string_view a, std::string_view b);

WindowHandle createDialog(const DialogResource& dialog, WindowHandle parent, DialogProc proc, LParam initParam,
                          bool modal, std::string* error);

// How a common dialog runs modally.
struct ModalOptions {
    std::string description;                                   // for reports; default: caption and texts
    std::function<void(WindowHandle)> defaultAnswer;           // headless default; default: the default button
    bool noDefaultAnswer = false;                              // the dialog ends by itself
    std::function<bool(WindowHandle, Message&)> preTranslate;  // before the dialog's own keyboard handling
    std::function<bool(WindowHandle)> onTimeout;               // true: run the loop again
    // Ends the box as a cancel (cancelModalLoops); default: the Cancel command, and IDCANCEL
    // when the dialog stays open after it.
    std::function<void(WindowHandle)> cancelAnswer;
};
std::intptr_t runModalDialog(const DialogResource& dialog, WindowHandle owner, DialogProc proc, LParam initParam,
                             std::string* error, const ModalOptions& options);

// Dialog controls in tab order, the controls of WS_EX_CONTROLPARENT children included.
std::vector<WindowHandle> dialogControls(WindowHandle dialog);

} // namespace quen::winsys::dialogs
