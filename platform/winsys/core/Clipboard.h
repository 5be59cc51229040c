#pragma once
// The clipboard: standard formats by the system's numbers (CF_TEXT 1, CF_WAVE 12,
// CF_UNICODETEXT 13 ...), formats registered by name (the process's table of registered
// names, RegisteredNames.h: numbers from 0xC000, the same number for the same name in any
// case of letters), data as blocks of bytes. One thread at a time
// has it open; openClipboard fails while another thread holds it. The data lives in the
// driver's store: in headless mode one process-wide store; the X11 driver puts it on the
// display's CLIPBOARD selection (CF_WAVE as audio/x-wav).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys {

using ClipboardData = std::vector<std::uint8_t>;

// 0 for an empty name (or one registerWindowMessage refuses).
std::uint32_t registerClipboardFormat(std::string_view name);
// The name of a registered format; empty for standard and unknown ones.
std::string getClipboardFormatName(std::uint32_t format);

// The window (may be null) becomes the owner at emptyClipboard. Opening again on the thread
// that holds it succeeds.
bool openClipboard(WindowHandle owner);
bool closeClipboard();
// Clears the data; the opener becomes the owner. Needs the clipboard open by this thread.
bool emptyClipboard();
// Needs the clipboard open by this thread. Replaces the data of that format.
bool setClipboardData(std::uint32_t format, ClipboardData data);
// Needs the clipboard open by this thread; nothing when the format is not there.
std::optional<ClipboardData> getClipboardData(std::uint32_t format);
// These need no opening.
bool isClipboardFormatAvailable(std::uint32_t format);
std::vector<std::uint32_t> getClipboardFormats(); // in the order they were set
WindowHandle getClipboardOwner();

} // namespace quen::winsys
