#pragma once
// What the option and settings windows of the audio file plug-in manager show, as plain
// data read from the manager's interfaces and checked: a writer's options (one row per
// usable option, with its range, default, current value and, for a choice, the labels of
// its values), and the manager's plug-in list. Whatever a plug-in reports is checked here
// before a window sees it: counts are bounded, failed descriptions and options without a
// name or with an empty range are left out, choice lists stop at the first missing label.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "editor/processing/ManagerRef.h"

namespace quen::processing {

// More than this many options, choices, plug-ins or extensions are not read: a plug-in
// that reports more is reporting nonsense, and a window could not show them anyway.
inline constexpr std::int32_t MaxOptionRows = 64;
inline constexpr std::int32_t MaxOptionChoices = 256;
inline constexpr std::int32_t MaxListedPlugins = 1024;
inline constexpr std::int32_t MaxListedExtensions = 64;

struct OptionChoice {
    std::int32_t value = 0;
    std::string label;
};

struct OptionRow {
    std::string name;       // what Get and Set take
    std::string label;      // what the window shows (the name when the plug-in gives none)
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t defaultValue = 0; // always one the row accepts
    std::int32_t value = 0;        // the writer's current value; always one the row accepts
    std::vector<OptionChoice> choices; // a drop-down list when not empty

    bool isChoice() const { return !choices.empty(); }
    // In minimum .. maximum and, for a choice, one of the listed values.
    bool accepts(std::int32_t candidate) const;
    // The position of a value in choices; -1 when it is none of them.
    int choiceIndex(std::int32_t candidate) const;
};

// The usable options of a writer, in the order it describes them.
std::vector<OptionRow> ReadOptionRows(apm::IPluginOptions& options);

enum class ValueCheck {
    Ok,
    NotANumber,  // empty, letters, a fraction, or beyond 32 bits
    OutOfRange,
};

// The text of a number row's edit as a value of that row (surrounding blanks are allowed).
ValueCheck ParseOptionValue(const OptionRow& row, std::string_view text, std::int32_t& value);

// The message for a value the row does not take: it names the option and its range.
std::string OptionRangeMessage(const OptionRow& row);

// One plug-in of the manager's list, as the settings window shows it.
struct PluginListRow {
    std::int32_t index = 0;             // in the manager's plug-in list
    std::string name;
    std::int32_t kind = 0;              // apm::Kind_Input, apm::Kind_Output, or what the item said
    std::vector<std::string> extensions;
    ManagerRef<apm::IPluginOptions> options; // writers that have options

    // "FLAC (writer: *.flac)".
    std::string text() const;
};

// The manager's plug-ins; items that cannot be fetched are left out. Empty when the
// manager has no plug-in list.
std::vector<PluginListRow> ReadPluginList(apm::IPluginManager& manager);

} // namespace quen::processing
