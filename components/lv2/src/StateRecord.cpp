#include "components/lv2/src/StateRecord.h"

#include "components/lv2/src/Bytes.h"

namespace quen::lv2 {

namespace {
constexpr std::uint8_t kMagic[4] = {'Q', 'L', 'V', '2'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kMaxSymbol = 1024;
} // namespace

std::vector<std::uint8_t> encodeSavedState(const SavedState& state)
{
    ByteWriter out;
    for (const std::uint8_t b : kMagic)
        out.u8(b);
    out.u16(kVersion);
    out.str(state.uri);
    out.u32(static_cast<std::uint32_t>(state.values.size()));
    for (const auto& [symbol, value] : state.values) {
        out.str(symbol);
        out.f32(value);
    }
    out.str(state.pluginState);
    out.seal();
    return std::move(out.bytes());
}

std::optional<SavedState> decodeSavedState(std::span<const std::uint8_t> bytes)
{
    ByteReader in = ByteReader::sealed(bytes);
    for (const std::uint8_t b : kMagic)
        if (in.u8() != b)
            return std::nullopt;
    if (in.u16() != kVersion)
        return std::nullopt;
    SavedState state;
    state.uri = in.str(kMaxSymbol * 64);
    const std::uint32_t count = in.count(8);
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        std::string symbol = in.str(kMaxSymbol);
        const float value = in.f32();
        state.values.emplace_back(std::move(symbol), value);
    }
    state.pluginState = in.str(kMaxSavedState);
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return state;
}

} // namespace quen::lv2
