#include "platform/winsys/core/RegisteredNames.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/winsys/gdi/Utf8.h"

namespace quen::winsys {

namespace {

struct NameTable {
    std::mutex mutex; // guards everything below
    std::unordered_map<std::string, std::uint32_t> numbers; // by folded name
    std::vector<std::string> names;                          // index = number - RegisteredNameFirst
};

NameTable& nameTable()
{
    static auto* table = new NameTable; // never destroyed: threads may register during exit
    return *table;
}

// The name with its letters folded to lower case; broken bytes stay as they are, so that
// different broken names stay different.
std::string foldedName(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const utf8::Char c = utf8::decode(name, i);
        if (c.broken)
            key.append(name.substr(i, c.length));
        else
            utf8::append(key, utf8::foldCase(c.code));
        i += c.length;
    }
    return key;
}

} // namespace

std::uint32_t registerWindowMessage(std::string_view name)
{
    if (name.empty() || name.size() > MaxRegisteredNameLength)
        return 0;
    std::string key = foldedName(name);
    NameTable& table = nameTable();
    std::lock_guard lock(table.mutex);
    if (const auto it = table.numbers.find(key); it != table.numbers.end())
        return it->second;
    if (table.names.size() > RegisteredNameLast - RegisteredNameFirst)
        return 0;
    const auto number = RegisteredNameFirst + static_cast<std::uint32_t>(table.names.size());
    table.names.emplace_back(name);
    table.numbers.emplace(std::move(key), number);
    return number;
}

std::string registeredName(std::uint32_t number)
{
    NameTable& table = nameTable();
    std::lock_guard lock(table.mutex);
    if (number < RegisteredNameFirst || number - RegisteredNameFirst >= table.names.size())
        return {};
    return table.names[number - RegisteredNameFirst];
}

} // namespace quen::winsys
