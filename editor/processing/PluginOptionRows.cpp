/*
 * Turns what the plug-in manager's interfaces report into checked rows for the option and settings
 * windows. ReadOptionRows asks an IPluginOptions for each description in turn, builds a row with
 * rowFromInfo, drops unusable and repeated names, and reads the current value through Get, falling
 * back to the row's default. When the options window reads an edit back, it uses ParseOptionValue
 * and OptionRangeMessage, and both rest on OptionRow::accepts. ReadPluginList walks the manager's
 * IPluginList and records each item's name, kind and extensions, plus the options interface of
 * each writer.
 */
#include "editor/processing/PluginOptionRows.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quen::processing {

namespace {

// A null pointer from a plug-in becomes an empty string, which the callers then treat as missing.
std::string textOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

// The row for one description; false when the option cannot be shown or set.
bool rowFromInfo(const apm::OptionInfo& info, OptionRow& row)
{
    row.name = textOf(info.name);
    // Without a name the option could not be passed to Get or Set, and a minimum above the maximum
    // leaves no value that accepts could pass.
    if (row.name.empty() || info.minimum > info.maximum)
        return false;
    row.label = textOf(info.label);
    if (row.label.empty())
        row.label = row.name;
    row.minimum = info.minimum;
    row.maximum = info.maximum;
    if (info.choiceCount > 0) {
        // A choice's value is the index of its label; only the labels that are there and
        // whose index lies in the range are offered. The list ends at the first missing
        // label, so a count larger than the labels given reads no further.
        if (!info.choices)
            return false;
        // Capped at MaxOptionChoices; a zero or negative choiceCount never reaches here because
        // the branch needs a count above zero.
        const std::int32_t count = std::min(info.choiceCount, MaxOptionChoices);
        for (std::int32_t index = 0; index < count; ++index) {
            const char* label = info.choices[index];
            if (!label)
                break;
            // With labels A, B, C and a range of 1 to 2, the choices become {1, B} and {2, C}; A's
            // index 0 lies outside the range.
            if (index >= info.minimum && index <= info.maximum)
                row.choices.push_back({index, label});
        }
        // No label fell inside the range, so no value of this option could ever be chosen.
        if (row.choices.empty())
            return false;
    }
    // When the plug-in's default is refused, the first listed choice or the minimum is used, and
    // accepts takes either one because the range check above passed.
    row.defaultValue = row.accepts(info.defaultValue) ? info.defaultValue
                     : row.isChoice()                 ? row.choices.front().value
                                                      : row.minimum;
    return true;
}

} // namespace

bool OptionRow::accepts(std::int32_t candidate) const
{
    if (candidate < minimum || candidate > maximum)
        return false;
    // For a choice row, a value inside the range but not listed is refused: with only 2 and 4
    // listed, 3 fails.
    return !isChoice() || choiceIndex(candidate) >= 0;
}

int OptionRow::choiceIndex(std::int32_t candidate) const
{
    // Linear search in list order; rowFromInfo gives each choice a distinct index, so at most one
    // entry matches.
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == candidate)
            return static_cast<int>(i);
    return -1;
}

std::vector<OptionRow> ReadOptionRows(apm::IPluginOptions& options)
{
    std::vector<OptionRow> rows;
    // A negative Count is read as zero, and no more than MaxOptionRows descriptions are asked for.
    const std::int32_t count = std::clamp(options.Count(), std::int32_t{0}, MaxOptionRows);
    for (std::int32_t index = 0; index < count; ++index) {
        // Zero-initialised, so fields that Describe leaves untouched read as null pointers and
        // zero counts.
        apm::OptionInfo info{};
        if (!options.Describe(index, &info))
            continue;
        OptionRow row;
        if (!rowFromInfo(info, row))
            continue;
        // Get and Set address options by name, so only the first option with a given name is kept;
        // a second row could not be told apart.
        const bool duplicate = std::any_of(rows.begin(), rows.end(),
                                           [&](const OptionRow& other) { return other.name == row.name; });
        if (duplicate)
            continue;
        std::int32_t current = 0;
        // A failed Get or a refused value falls back to the default, so value is always one the
        // row accepts, which showValues relies on.
        row.value = options.Get(row.name.c_str(), &current) && row.accepts(current) ? current : row.defaultValue;
        rows.push_back(std::move(row));
    }
    return rows;
}

ValueCheck ParseOptionValue(const OptionRow& row, std::string_view text, std::int32_t& value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars takes no leading plus, so one '+' is dropped by hand, but not before '-', so
    // "+-5" stays NotANumber rather than becoming -5.
    if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    if (text.empty())
        return ValueCheck::NotANumber;
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Trailing text such as "12abc" leaves end short of the text's end, and a number too large
    // even for long long gives an error; both are NotANumber.
    if (error != std::errc() || end != text.data() + text.size())
        return ValueCheck::NotANumber;
    // The 32-bit bounds are checked before the cast so that narrowing cannot wrap a large number
    // into range; 4294967297 would otherwise become 1.
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()
        || !row.accepts(static_cast<std::int32_t>(number)))
        return ValueCheck::OutOfRange;
    // value is written only on Ok; on any other result the caller's variable keeps what it held.
    value = static_cast<std::int32_t>(number);
    return ValueCheck::Ok;
}

std::string OptionRangeMessage(const OptionRow& row)
{
    // A choice row's values need not be contiguous, so no range is named.
    if (row.isChoice())
        return "\"" + row.label + "\": choose one of the listed values.";
    return "\"" + row.label + "\" takes a whole number from " + std::to_string(row.minimum) + " to "
        + std::to_string(row.maximum) + ".";
}

std::string PluginListRow::text() const
{
    // Any kind other than the two known ones is shown as a generic plug-in.
    const char* role = kind == apm::Kind_Input ? "reader" : kind == apm::Kind_Output ? "writer" : "plug-in";
    std::string patterns;
    for (const auto& extension : extensions)
        patterns += (patterns.empty() ? "*." : ";*.") + extension;
    return (name.empty() ? std::string("(unnamed)") : name) + " (" + role + (patterns.empty() ? "" : ": ")
        + patterns + ")";
}

std::vector<PluginListRow> ReadPluginList(apm::IPluginManager& manager)
{
    std::vector<PluginListRow> rows;
    const auto list = QueryManagerInterface<apm::IPluginList>(&manager, apm::IID_IPluginList);
    // Without a plug-in list there is nothing to show, and the result stays empty.
    if (!list)
        return rows;
    const std::int32_t count = std::clamp(list->Count(), std::int32_t{0}, MaxListedPlugins);
    for (std::int32_t index = 0; index < count; ++index) {
        apm::IPluginItem* fetched = nullptr;
        // An item that cannot be fetched carries no reference, even if a pointer came back.
        if (!list->GetItem(index, &fetched) || !fetched)
            continue;
        // The fetched item is held through ManagerRef::adopt for the rest of this iteration; only
        // data copied into the row and the options interface outlive it.
        const auto item = ManagerRef<apm::IPluginItem>::adopt(fetched);
        PluginListRow row;
        row.index = index;
        // DisplayName's text is copied into a std::string, so the row does not depend on the item
        // afterwards.
        row.name = textOf(item->DisplayName());
        row.kind = item->Kind();
        if (const auto extensions = QueryManagerInterface<apm::IExtensionList>(item.get(), apm::IID_IExtensionList)) {
            const std::int32_t extensionCount = std::clamp(extensions->Count(), std::int32_t{0}, MaxListedExtensions);
            for (std::int32_t i = 0; i < extensionCount; ++i)
                if (const char* extension = extensions->Extension(i); extension && *extension)
                    row.extensions.emplace_back(extension);
        }
        // Options are looked up only for writers, so a reader never gets an Options button in the
        // settings window.
        if (row.kind == apm::Kind_Output)
            row.options = QueryManagerInterface<apm::IPluginOptions>(item.get(), apm::IID_IPluginOptions);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace quen::processing
