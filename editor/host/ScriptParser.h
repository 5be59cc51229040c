#pragma once
// The words of a scripted editing run (the host's --do): commands separated by ";" or new
// lines, each a name and its arguments separated by blanks; an argument holding blanks or
// ";" is written in double quotes (a quote inside one is written \"). Times are seconds
// ("1.5"), "h:m:s.ms" (also "m:s.ms"), or frames ("44100f"). "#" at the start of a word
// begins a comment that runs to the end of its line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quen::host {

struct ScriptCommand {
    std::string name;
    std::vector<std::string> args;
    int line = 1; // for messages
};

// Splits a script into its commands; empty commands are skipped. On a quote left open the
// result is empty and error says where.
std::vector<ScriptCommand> ParseScript(const std::string& text, std::string& error);

// A time argument in frames at rate; nothing for a malformed or negative time, or one past
// the largest frame position.
std::optional<std::int64_t> ParseTime(const std::string& text, std::uint32_t rate);

} // namespace quen::host
