#pragma once
// Names registered for the process: the table behind registerWindowMessage and
// registerClipboardFormat (one table for both, as on the system). The same name, whatever the
// case of its letters (utf8::foldCase: ASCII, Latin-1, Greek, Cyrillic), gives the same
// number in 0xC000..0xFFFF in every thread of the process; a number, once given, stays. Any
// thread may register and look up names at any time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quen::winsys {

constexpr std::uint32_t RegisteredNameFirst = 0xC000;
constexpr std::uint32_t RegisteredNameLast = 0xFFFF;
constexpr std::size_t MaxRegisteredNameLength = 255; // bytes

// A message number for the name (RegisterWindowMessage), for windows of different threads or
// programs to agree on. 0 for an empty name, one longer than MaxRegisteredNameLength, or when
// every number of the range is taken.
std::uint32_t registerWindowMessage(std::string_view name);

// The name a number was registered with, as first given; empty for any other number.
std::string registeredName(std::uint32_t number);

} // namespace quen::winsys
