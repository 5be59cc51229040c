#pragma once
// The generic modal loop that dialogs, message boxes, menus and progress boxes run on: it
// disables the owner, pumps the calling thread's messages (sent ones included, so other
// threads' sends are answered while it runs) until the loop's end condition holds, and
// enables the owner again.
//
// Under a display nothing else happens. In headless mode the driver answers the loop: when
// the loop starts and each time its queue is empty it calls the test's responder (see
// platform/winsys/headless/Headless.h), or, with no responder installed, writes the box's
// description to standard error and runs the default answer once (the dialog code supplies
// "press the default button"). A loop that nobody ends gives up after the driver's modal
// timeout (headless: 30 s unless a test sets another) with ModalResult::TimedOut and a line
// on standard error; the caller then ends its box with a failure result.

#include <functional>
#include <string>

#include "platform/winsys/core/Types.h"

namespace quen::winsys {

struct ModalLoop {
    WindowHandle window;               // the modal window (dialog, message box); may be null
    WindowHandle owner;                // disabled while the loop runs; may be null
    std::string description;           // what the box shows (caption and text), for reports
    std::function<bool()> ended;       // the loop ends as soon as this returns true
    std::function<void()> defaultAnswer;             // headless without a responder
    std::function<bool(Message&)> preTranslate;      // true: handled (dialog keyboard navigation)
    std::function<void()> onIdle;      // each time the queue is empty (WM_KICKIDLE updates)
    unsigned idleCount = 0;            // set by the loop: 1 at the first idle call, then 2, 3 ...
};

enum class ModalResult {
    Ended,    // ended() became true
    Quit,     // WM_QUIT arrived; it is posted again for the outer loop
    TimedOut, // headless: nobody answered within the modal timeout
};

ModalResult runModalLoop(ModalLoop& loop);

// The modal loops running on the calling thread, innermost last (for responders and tests).
int modalLoopDepth();

} // namespace quen::winsys
