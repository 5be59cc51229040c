// Saving and loading settings through the editor's state stream: a round trip keeps them;
// damaged, cut, lengthened or foreign bytes, and values out of range, leave the effect at
// its defaults and say so.

#include <bit>
#include <cmath>
#include <cstring>

#include "tests/components/effects/EffectsClient.h"

namespace quen::effects::test {
namespace {

// The level an amplify instance applies, read from its output for one sample of 0.5.
float appliedGain(EffectRef& amplify)
{
    EXPECT_EQ(amplify.setFormat(44100, 1), CC_OK);
    EXPECT_EQ(amplify.setSection(1), CC_OK);
    std::vector<float> sample{0.5f};
    EXPECT_EQ(amplify.process(sample, 1, 1), CC_OK);
    return sample[0] / 0.5f;
}

std::vector<std::uint8_t> savedState(EffectRef& effect)
{
    MemoryStream stream;
    CcComponentRef ref = stream.ref();
    EXPECT_EQ(effect.call(QP_SAVE_STATE, ref), CC_OK);
    return stream.bytes();
}

std::int32_t loadState(EffectRef& effect, std::vector<std::uint8_t> bytes)
{
    MemoryStream stream(std::move(bytes));
    CcComponentRef ref = stream.ref();
    return effect.call(QP_LOAD_STATE, ref);
}

// CRC-32 (IEEE, reflected), bit by bit.
std::uint32_t referenceCrc(const std::vector<std::uint8_t>& bytes, std::size_t count)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

class EffectState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.loaded());
        ASSERT_TRUE(amplify.valid());
        ASSERT_EQ(amplify.selectPreset(0), CC_OK); // +6 dB
        saved = savedState(amplify);
        ASSERT_FALSE(saved.empty());
    }

    EffectsLibrary library;
    EffectRef amplify{library, kProcessingKey, effectIndex("Amplify")};
    std::vector<std::uint8_t> saved;
};

TEST_F(EffectState, RoundTripCarriesTheSettingsToANewInstance)
{
    EffectRef fresh(library, kProcessingKey, effectIndex("Amplify"));
    EXPECT_NEAR(appliedGain(fresh), 1.0f, 1e-6f);
    ASSERT_EQ(loadState(fresh, saved), CC_OK);
    EXPECT_NEAR(appliedGain(fresh), std::pow(10.0f, 6.0f / 20.0f), 1e-5f);

    // Every effect reads back what it wrote.
    for (std::int32_t i = 0; i < library.count(kProcessingKey); ++i) {
        EffectRef effect(library, kProcessingKey, i);
        std::int32_t presets = 0;
        effect.call(QP_PRESET_COUNT, presets);
        if (presets > 1) {
            ASSERT_EQ(effect.selectPreset(presets - 1), CC_OK);
        }
        const auto bytes = savedState(effect);
        EffectRef other(library, kProcessingKey, i);
        EXPECT_EQ(loadState(other, bytes), CC_OK) << kEffectNames[static_cast<std::size_t>(i)];
        EXPECT_EQ(savedState(other), bytes) << kEffectNames[static_cast<std::size_t>(i)];
    }
}

TEST_F(EffectState, DamagedOrForeignBytesLeaveTheDefaults)
{
    std::vector<std::vector<std::uint8_t>> damaged;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        auto flipped = saved;
        flipped[i] ^= 0x10;
        damaged.push_back(flipped);
    }
    damaged.emplace_back(saved.begin(), saved.end() - 1); // cut short
    auto longer = saved;
    longer.push_back(0);
    damaged.push_back(longer);
    damaged.emplace_back();                               // empty
    damaged.emplace_back(300, std::uint8_t{0xFF});        // longer than any state
    EffectRef echo(library, kProcessingKey, effectIndex("Echo"));
    damaged.push_back(savedState(echo));                  // another effect's settings
    EffectRef fadeOut(library, kProcessingKey, effectIndex("Fade out"));
    damaged.push_back(savedState(fadeOut));               // same layout, other effect

    for (std::size_t i = 0; i < damaged.size(); ++i) {
        ASSERT_EQ(amplify.selectPreset(0), CC_OK);
        EXPECT_EQ(loadState(amplify, damaged[i]), QP_BAD_DATA) << "case " << i;
        EXPECT_NEAR(appliedGain(amplify), 1.0f, 1e-6f) << "case " << i;
    }
}

// A well-formed record whose value lies outside the effect's range, or is not a number,
// is refused like damaged bytes.
TEST_F(EffectState, ValuesOutOfRangeInAWellFormedRecordAreRefused)
{
    const std::size_t valueAt = 12; // after magic, key word, version and count
    for (const double value : {1000.0, -1000.0, std::nan("")}) {
        auto record = saved;
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int b = 0; b < 8; ++b)
            record[valueAt + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
        const std::uint32_t crc = referenceCrc(record, record.size() - 4);
        for (int b = 0; b < 4; ++b)
            record[record.size() - 4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(crc >> (8 * b));
        ASSERT_EQ(amplify.selectPreset(0), CC_OK);
        EXPECT_EQ(loadState(amplify, record), QP_BAD_DATA) << value;
        EXPECT_NEAR(appliedGain(amplify), 1.0f, 1e-6f) << value;
    }
    // The same repair of the checksum on an unchanged value is accepted: the test's
    // checksum is the record's.
    auto record = saved;
    const std::uint32_t crc = referenceCrc(record, record.size() - 4);
    for (int b = 0; b < 4; ++b)
        record[record.size() - 4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(crc >> (8 * b));
    EXPECT_EQ(record, saved);
}

TEST_F(EffectState, StreamsThatAreNotStateStreamsOrFailAreReported)
{
    MemoryStream stream(saved);
    CcComponentRef ref = stream.ref();
    ref.key = kProcessingKey; // some other object
    EXPECT_EQ(amplify.call(QP_LOAD_STATE, ref), QP_BAD_DATA);
    EXPECT_EQ(amplify.call(QP_SAVE_STATE, ref), QP_BAD_DATA);

    CcComponentRef refusing = stream.ref();
    refusing.call = [](CcComponentRef*, std::int32_t, void*, std::int32_t) -> std::int32_t { return 7; };
    EXPECT_EQ(amplify.call(QP_SAVE_STATE, refusing), QP_STREAM_ERROR);
    EXPECT_EQ(amplify.call(QP_LOAD_STATE, refusing), QP_STREAM_ERROR);
    EXPECT_NEAR(appliedGain(amplify), 1.0f, 1e-6f);

    // A stream that claims more than it was asked for, and rewrites the size it was given,
    // counts only what was asked: the record is too long to be one, not read past its end.
    CcComponentRef boasting = stream.ref();
    boasting.call = [](CcComponentRef*, std::int32_t method, void* data, std::int32_t) -> std::int32_t {
        if (method != QP_STREAM_READ)
            return 7;
        auto* request = static_cast<QpStreamData*>(data);
        std::memset(request->bytes, 0, static_cast<std::size_t>(request->size));
        request->size = 1 << 20;
        request->done = 1 << 20;
        return CC_OK;
    };
    ASSERT_EQ(amplify.selectPreset(0), CC_OK);
    EXPECT_EQ(amplify.call(QP_LOAD_STATE, boasting), QP_BAD_DATA);
    EXPECT_NEAR(appliedGain(amplify), 1.0f, 1e-6f);
}

} // namespace
} // namespace quen::effects::test
