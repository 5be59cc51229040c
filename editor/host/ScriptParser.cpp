#include "editor/host/ScriptParser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quen::host {

std::vector<ScriptCommand> ParseScript(const std::string& text, std::string& error)
{
    std::vector<ScriptCommand> commands;
    ScriptCommand current;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    int line = 1;
    int quoteLine = 1;
    auto endWord = [&] {
        if (!inWord)
            return;
        if (current.name.empty() && current.args.empty())
            current.name = word;
        else
            current.args.push_back(word);
        word.clear();
        inWord = false;
    };
    auto endCommand = [&] {
        endWord();
        if (!current.name.empty())
            commands.push_back(std::move(current));
        current = ScriptCommand{};
        current.line = line;
    };
    current.line = line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                word += text[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                word += c;
            }
            continue;
        }
        if (c == '#' && !inWord) {
            // A comment runs to the end of its line ("take#2.wav" is a name, not a comment).
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
            quoteLine = line;
        } else if (c == ';' || c == '\n') {
            endCommand();
            if (c == '\n')
                current.line = ++line;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        error = "a quote opened on line " + std::to_string(quoteLine) + " is not closed";
        return {};
    }
    endCommand();
    error.clear();
    return commands;
}

namespace {

// A non-negative decimal number taking the whole text.
std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos
        || text.find('.') != text.rfind('.') || text == ".")
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> ParseTime(const std::string& text, std::uint32_t rate)
{
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (text.empty())
        return std::nullopt;
    if (text.back() == 'f') {
        const std::string digits = text.substr(0, text.size() - 1);
        if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const std::int64_t frames = std::stoll(digits);
        return frames <= kLargest ? std::optional<std::int64_t>(frames) : std::nullopt;
    }
    if (rate == 0)
        return std::nullopt;
    // Seconds, optionally preceded by minutes and hours.
    double seconds = 0.0;
    std::size_t from = 0;
    int fields = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        const std::string part = text.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        const auto value = parseNumber(part);
        if (!value)
            return std::nullopt;
        ++fields;
        if (colon == std::string::npos) {
            if (fields > 1 && *value >= 60.0)
                return std::nullopt;
            seconds = seconds * 60.0 + *value;
            break;
        }
        // Hours and minutes are whole numbers; minutes after hours stay below 60.
        if (part.find('.') != std::string::npos || fields > 2 || (fields == 2 && *value >= 60.0))
            return std::nullopt;
        seconds = seconds * 60.0 + *value;
        from = colon + 1;
    }
    const double frames = std::floor(seconds * rate + 0.5);
    if (frames > static_cast<double>(kLargest))
        return std::nullopt;
    return static_cast<std::int64_t>(frames);
}

} // namespace quen::host
