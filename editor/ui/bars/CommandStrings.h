#pragma once
// A command's string (the string table entry of its id) holds the status-bar prompt, then
// "\n" and the tooltip: "Saves the recording\nSave (Ctrl+S)". A string without "\n" serves
// as both.

#include <string>
#include <string_view>

namespace quen::ui {

// The part the status bar's message pane shows.
inline std::string PromptOf(std::string_view text)
{
    const std::size_t newline = text.find('\n');
    return std::string(text.substr(0, newline));
}

// The part a tooltip shows.
inline std::string TipOf(std::string_view text)
{
    const std::size_t newline = text.find('\n');
    return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

} // namespace quen::ui
