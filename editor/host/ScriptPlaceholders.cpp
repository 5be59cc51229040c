#include "editor/host/ScriptPlaceholders.h"

#include <filesystem>

namespace quen::host {

namespace {

// Replaces every key in text by value, left to right; the value is not searched again.
bool replaceAll(std::string& text, const std::string& key, const std::string& value)
{
    bool found = false;
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
        found = true;
    }
    return found;
}

} // namespace

bool UsesClipboard(const std::vector<ScriptCommand>& commands)
{
    for (const ScriptCommand& command : commands)
        if (command.name == "cut" || command.name == "copy" || command.name == "paste" || command.name == "command")
            return true;
    return false;
}

std::string ExpandFilePlaceholders(std::vector<ScriptCommand>& commands, const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path file(path);
    std::error_code error;
    // The folder as an absolute path: a relative one would be taken from the current folder,
    // which is what "{dir}" of a bare name means anyway.
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    folder = fs::absolute(folder, error).lexically_normal();
    std::string dir = folder.string();
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::string ext = file.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    const std::pair<std::string, std::string> values[] = {
        {"{name}", file.stem().string()}, {"{dir}", dir}, {"{ext}", ext}};
    for (ScriptCommand& command : commands) {
        if ((command.name != "save-as" && command.name != "save-tracks") || command.args.empty())
            continue;
        std::string& target = command.args[0];
        for (const auto& [key, value] : values) {
            if (target.find(key) == std::string::npos)
                continue;
            if (path.empty())
                return "line " + std::to_string(command.line) + ", " + command.name + ": " + key
                    + " names a part of the file being processed, and there is none (a new document)";
            replaceAll(target, key, value);
        }
    }
    return {};
}

} // namespace quen::host
