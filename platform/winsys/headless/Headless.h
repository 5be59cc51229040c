#pragma once
// The headless backend's own calls: window images (PNG files, bitmaps) and the answers to
// modal loops.
//
// Windows paint into images: each root window has one (its size), its children paint into
// it. Input is injected as messages (platform/winsys/core/Input.h), dropped files with
// injectDropFiles (platform/winsys/core/DropFiles.h). Modal loops (dialogs,
// message boxes) are answered by the responder a test installs; without one, each loop's
// description goes to standard error and its default answer runs (the dialog code supplies
// "press the default button"). A loop nobody ends gives up after the modal timeout.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/Bitmap.h"

namespace quen::winsys::headless {

// True when the selected driver is the headless one.
bool isActive();

// Paints what is invalid (on the window's thread, which must be pumping messages when the
// caller is another thread) and writes the window's part of its root image as a PNG file.
// False with *error set when there is no such window or the file cannot be written.
bool saveWindowPng(WindowHandle hwnd, const std::string& path, std::string* error = nullptr);
// The same image as a bitmap (Xrgb32); null when there is no such window.
Bitmap windowImage(WindowHandle hwnd);

// Answers modal loops. respond runs on the loop's thread when the loop starts and each time
// its queue is empty, until the loop ends; it may inspect loop.window's controls
// (getDlgItem, getWindowText), set texts and click buttons (sendMessage). Doing nothing waits
// for the next call.
class ModalResponder {
public:
    virtual ~ModalResponder() = default;
    virtual void respond(const ModalLoop& loop) = 0;
};

// Process-wide; null restores the default answers.
void setModalResponder(std::shared_ptr<ModalResponder> responder);
void setModalResponder(std::function<void(const ModalLoop&)> respond);

// After how long a modal loop gives up (default 30000 ms); 0 = never.
void setModalTimeout(std::uint32_t ms);
std::uint32_t modalTimeout();

} // namespace quen::winsys::headless
