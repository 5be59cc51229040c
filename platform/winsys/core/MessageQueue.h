#pragma once
// Messages and message loops: one queue per thread (made on first use), posted and sent
// messages, thread messages, timers, the quit message, idle handlers. The system's rules:
//
// - sendMessage to a window of the calling thread calls its procedure directly. To a window
//   of another thread it queues the message to that thread and blocks until that thread has
//   processed it; while it waits, it processes messages sent to its own thread (so two
//   threads sending to each other never deadlock). A thread handles messages sent to it
//   inside getMessage, peekMessage, waitMessage, a modal loop or its own sendMessage wait.
//   A send to a window that is gone, or whose thread has ended or ends while the message
//   waits, returns 0 at once.
// - getMessage / peekMessage first process pending sent messages, then return, in this
//   order: posted messages, WM_QUIT once the posted ones are gone, input messages (keyboard
//   and mouse, in order), WM_PAINT for a window with an invalid area (only when nothing
//   else is waiting), and last WM_TIMER for a timer that is due (earliest first). So the
//   WM_CHAR that translateMessage posts comes before the key's WM_KEYUP.
// - Timers belong to a window of the calling thread (or to the thread when the window is
//   null); a timer generates one WM_TIMER at a time, and the next period starts when it is
//   taken from the queue. Intervals below USER_TIMER_MINIMUM (10 ms) are raised to it.
//
// Each queue has a wake-up descriptor (an eventfd) that becomes readable when anything
// arrives, so a display driver can wait on its own connection and the queue together.

#include <cstdint>
#include <functional>

#include "platform/base/Thread.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys {

// False for a window that is no window or whose thread has ended. The null window posts to
// the calling thread (a thread message).
bool postMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);
// False when the thread has no message queue (it never used the window system) or has ended.
bool postThreadMessage(platform::ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam);
LResult sendMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
// True while the calling thread handles a message another thread sent (InSendMessage).
bool inSendMessage();
// Posts WM_QUIT with the exit code to the calling thread (delivered after the posted messages).
void postQuitMessage(int exitCode);

// Waits for a message; false when it is WM_QUIT (its wParam is the exit code). hwnd filters
// to that window and its children; min/max to a message range (0, 0: all).
bool getMessage(Message& msg, WindowHandle hwnd = {}, std::uint32_t min = 0, std::uint32_t max = 0);
// Does not wait. PM_REMOVE takes the message off the queue (a WM_PAINT stays until the
// window is validated, as on the system).
bool peekMessage(Message& msg, WindowHandle hwnd = {}, std::uint32_t min = 0, std::uint32_t max = 0,
                 std::uint32_t flags = PM_NOREMOVE);
// Blocks until something arrives for the calling thread, a timer is due, or the timeout
// (milliseconds; 0xFFFFFFFF = none) passes; processes sent messages. False on timeout.
bool waitMessage(std::uint32_t timeoutMs = 0xFFFFFFFFu);
// WM_KEYDOWN / WM_SYSKEYDOWN of a character key posts WM_CHAR / WM_SYSCHAR (the display's
// keyboard layout when the driver knows it, else a US layout with the thread's Shift and
// Ctrl state). True when a character was posted.
bool translateMessage(const Message& msg);
// Calls the procedure of msg.hwnd (a window of the calling thread); 0 for thread messages
// and windows that are gone or belong to another thread.
LResult dispatchMessage(const Message& msg);

// The time and cursor position of the last message taken by getMessage / peekMessage.
std::uint32_t getMessageTime();
Point getMessagePos();

// ---- Timers -------------------------------------------------------------------------------
// A window timer: id as given, replacing a timer of the same window and id. With a null
// window: a thread timer whose id is chosen (the given id is ignored unless it names an
// existing thread timer). Returns the id, 0 on failure (a window of another thread).
std::uintptr_t setTimer(WindowHandle hwnd, std::uintptr_t id, std::uint32_t intervalMs);
bool killTimer(WindowHandle hwnd, std::uintptr_t id);

// ---- Idle processing ------------------------------------------------------------------------
// A handler runs when the calling thread's queue has become empty, with a count that starts
// at 0 after each non-idle message (MFC's OnIdle: lCount). Returning true asks to be called
// again while the queue stays empty.
using IdleHandler = std::function<bool(long count)>;
int addIdleHandler(IdleHandler handler);
void removeIdleHandler(int id);
// Runs the calling thread's idle handlers once; true if any wants more idle time.
bool runIdleHandlers(long count);

// The thread's message loop (CWinThread::Run): runs idle handlers while the queue is empty,
// then takes and dispatches messages until WM_QUIT, whose exit code it returns.
// preTranslate sees every message first (thread messages included) and returns true when it
// has handled it; otherwise the message is translated and dispatched.
int runMessageLoop(const std::function<bool(Message&)>& preTranslate = {});
// True for messages after which idle processing starts again (all but WM_PAINT, internal
// timer messages and a mouse move to the same place as the last one).
bool isIdleMessage(const Message& msg);

// Runs fn on the thread that owns the window: directly on that thread, else by a send (the
// caller waits). False when the window is gone or its thread has ended.
bool runOnWindowThread(WindowHandle hwnd, const std::function<void()>& fn);

// The calling thread's wake-up descriptor (an eventfd; readable when messages arrive).
int messageQueueFd();
// Makes sure the calling thread has a queue, so that postThreadMessage reaches it.
void ensureMessageQueue();

} // namespace quen::winsys
