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
//
// A request to close the thread's window must not wait for the person to answer a box:
// cancelModalLoops ends every loop running on the thread as a cancel (the loop's cancel step
// answers its box, dialogs with Cancel, menus close), innermost first; loops started later
// run as usual. Thread messages (no window) that arrive while a loop runs are offered to the
// thread's modal filter (setModalFilter) first, so a thread's own requests are not lost in a
// loop that has no use for them.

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
    std::function<void()> cancel;      // ends the box as a cancel (cancelModalLoops)
    unsigned idleCount = 0;            // set by the loop: 1 at the first idle call, then 2, 3 ...
    bool cancelled = false;            // set by cancelModalLoops
};

enum class ModalResult {
    Ended,    // ended() became true
    Quit,     // WM_QUIT arrived; it is posted again for the outer loop
    TimedOut, // headless: nobody answered within the modal timeout
    Cancelled, // cancelModalLoops, and the loop's cancel step did not end it
};

ModalResult runModalLoop(ModalLoop& loop);

// The modal loops running on the calling thread, innermost last (for responders and tests).
int modalLoopDepth();

// Ends every modal loop running on the calling thread as a cancel: each loop's cancel step
// runs (innermost first) and the loops return as soon as control comes back to them. Returns
// the number of loops asked.
int cancelModalLoops();

// The calling thread's filter: every message a modal loop of the thread takes is offered to
// it first (true: handled, the loop does nothing more with it). Empty: none.
void setModalFilter(std::function<bool(Message&)> filter);

} // namespace quen::winsys
