#include "platform/winsys/bars/BarState.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <set>

namespace quen::winsys::bars {

namespace {

constexpr std::string_view Magic = "QBS1";
constexpr std::string_view SumTag = ";sum=";

std::uint32_t fnv1a(std::string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

char sideLetter(DockSide side)
{
    switch (side) {
    case DockSide::Top: return 'T';
    case DockSide::Bottom: return 'B';
    case DockSide::Left: return 'L';
    case DockSide::Right: return 'R';
    }
    return 'T';
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// A whole decimal number (an optional "-", digits only) within [low, high].
bool readInt(std::string_view text, int low, int high, int& value)
{
    if (text.empty() || text.size() > 11 || (text[0] == '+'))
        return false;
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

bool readRecord(std::string_view text, BarStateRecord& out, std::string* error)
{
    const std::vector<std::string_view> f = split(text, ',');
    if (f.size() != 10)
        return fail(error, "a bar record has " + std::to_string(f.size()) + " fields instead of 10");
    int visible = 0;
    int floating = 0;
    BarPlacement& p = out.placement;
    if (!readInt(f[0], 0, 0xFFFF, out.id) || !readInt(f[1], 0, 1, visible) || !readInt(f[2], 0, 1, floating))
        return fail(error, "a bar record has a bad id or flag");
    if (f[3].size() != 1)
        return fail(error, "a bar record has a bad side");
    switch (f[3][0]) {
    case 'T': p.side = DockSide::Top; break;
    case 'B': p.side = DockSide::Bottom; break;
    case 'L': p.side = DockSide::Left; break;
    case 'R': p.side = DockSide::Right; break;
    default: return fail(error, "a bar record has a bad side");
    }
    if (!readInt(f[4], 0, MaxBarRow, p.row) || !readInt(f[5], 0, MaxBarPos, p.pos))
        return fail(error, "a bar record has a row or position out of range");
    Rect& r = p.floatRect;
    if (!readInt(f[6], -MaxFloatCoordinate, MaxFloatCoordinate, r.left) ||
        !readInt(f[7], -MaxFloatCoordinate, MaxFloatCoordinate, r.top) ||
        !readInt(f[8], -MaxFloatCoordinate, MaxFloatCoordinate, r.right) ||
        !readInt(f[9], -MaxFloatCoordinate, MaxFloatCoordinate, r.bottom))
        return fail(error, "a bar record has a floating rectangle out of range");
    const bool none = r == Rect{};
    if (!none && (r.width() <= 0 || r.height() <= 0 || r.width() > MaxFloatSize || r.height() > MaxFloatSize))
        return fail(error, "a bar record has an impossible floating rectangle");
    if (floating && none)
        return fail(error, "a floating bar has no floating rectangle");
    p.visible = visible != 0;
    p.floating = floating != 0;
    return true;
}

} // namespace

std::string formatBarState(const std::vector<BarStateRecord>& records)
{
    std::string text(Magic);
    text += ";n=" + std::to_string(records.size());
    for (const BarStateRecord& record : records) {
        const BarPlacement& p = record.placement;
        const Rect& r = p.floatRect;
        text += ';';
        text += std::to_string(record.id) + ',' + (p.visible ? '1' : '0') + ',' + (p.floating ? '1' : '0') + ',' +
                sideLetter(p.side) + ',' + std::to_string(p.row) + ',' + std::to_string(p.pos) + ',' +
                std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) + ',' +
                std::to_string(r.bottom);
    }
    char sum[9];
    std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(fnv1a(text)));
    text += SumTag;
    text += sum;
    return text;
}

std::optional<std::vector<BarStateRecord>> parseBarState(std::string_view text, std::string* error)
{
    if (text.empty() || text.size() > MaxBarStateLength) {
        fail(error, text.empty() ? "the value is empty" : "the value is too long");
        return std::nullopt;
    }
    const std::size_t sumAt = text.rfind(SumTag);
    if (text.substr(0, Magic.size() + 1) != std::string(Magic) + ";" || sumAt == std::string_view::npos) {
        fail(error, "the value is not a bar layout of this format");
        return std::nullopt;
    }
    const std::string_view body = text.substr(0, sumAt);
    const std::string_view sum = text.substr(sumAt + SumTag.size());
    char expected[9];
    std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(fnv1a(body)));
    if (sum != std::string_view(expected, 8)) {
        fail(error, "the checksum does not match");
        return std::nullopt;
    }
    const std::vector<std::string_view> parts = split(body, ';');
    int count = 0;
    if (parts.size() < 2 || parts[1].substr(0, 2) != "n=" || !readInt(parts[1].substr(2), 0, MaxBarStateBars, count) ||
        static_cast<std::size_t>(count) != parts.size() - 2) {
        fail(error, "the bar count does not match the records");
        return std::nullopt;
    }
    std::vector<BarStateRecord> records(static_cast<std::size_t>(count));
    std::set<int> ids;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!readRecord(parts[i + 2], records[i], error))
            return std::nullopt;
        if (!ids.insert(records[i].id).second) {
            fail(error, "bar " + std::to_string(records[i].id) + " appears twice");
            return std::nullopt;
        }
    }
    return records;
}

} // namespace quen::winsys::bars
