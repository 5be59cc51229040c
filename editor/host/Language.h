#pragma once
// The user-interface language: the value "Language" in the profile section "General"
// (default "eng"), and the string table in that language.

#include <cstdint>
#include <string>

namespace quen::host {

std::string currentLanguage();
// Writes the language; windows opened afterwards use it.
void storeLanguage(const std::string& language);
std::string loadString(std::uint32_t id);

} // namespace quen::host
