// The server's exports and the methods every effect shares: which keys match, how
// references are filled, menu texts and presets as the catalogue reads them, and the
// answers to wrong sizes and bad values.

#include <array>
#include <cstring>
#include <string>

#include "tests/components/effects/EffectsClient.h"

namespace quen::effects::test {
namespace {

// Each test gets its own loaded library, and SetUp stops the test at once when loading failed,
// with dlerror's message as the reason.
class EffectsServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.loaded()) << dlerror(); }
    EffectsLibrary library;
};

TEST_F(EffectsServer, ProcessingKeyListsEveryEffectAndOwnKeysMakeTheSameEffect)
{
    // The processing key must match exactly as many effects as kEffectNames holds, while the
    // language key and an arbitrary key match none.
    const auto total = library.count(kProcessingKey);
    ASSERT_EQ(total, static_cast<std::int32_t>(kEffectNames.size()));
    EXPECT_EQ(library.count(kLanguageKey), 0);
    EXPECT_EQ(library.count(CcClassKey{{1, 2, 3, 4}}), 0);

    // Each index is checked in table order: the display name is the table's, the key the effect
    // reports is the one in its reference, that key matches exactly one effect, and index 0 under
    // it gives the same effect back.
    for (std::int32_t i = 0; i < total; ++i) {
        EffectRef effect(library, kProcessingKey, i);
        ASSERT_TRUE(effect.valid()) << i;
        EXPECT_EQ(effect.text(QP_DISPLAY_NAME), kEffectNames[static_cast<std::size_t>(i)]);
        const CcClassKey own = effect.key();
        EXPECT_EQ(std::memcmp(&own, &effect.ref().key, sizeof own), 0) << "reference carries the key";
        EXPECT_EQ(library.count(own), 1) << kEffectNames[static_cast<std::size_t>(i)];
        EffectRef again(library, own, 0);
        ASSERT_TRUE(again.valid());
        EXPECT_EQ(again.text(QP_DISPLAY_NAME), kEffectNames[static_cast<std::size_t>(i)]);
    }
}

TEST_F(EffectsServer, IndexPastTheMatchesReturnsZeroAndLeavesTheReferenceUnfilled)
{
    const std::int32_t total = library.count(kProcessingKey);
    // The index equal to the count, one well past it and a negative one are all outside the
    // matches.
    for (const std::int32_t index : {total, total + 5, -1}) {
        CcComponentRef ref;
        // The 0xAB pattern makes any write into the reference show up as a memcmp mismatch against
        // the copy.
        std::memset(&ref, 0xAB, sizeof ref);
        CcComponentRef before = ref;
        EXPECT_EQ(library.create(kProcessingKey, index, &ref), 0) << index;
        EXPECT_EQ(std::memcmp(&ref, &before, sizeof ref), 0) << index;
    }
    // A key with no matches also answers 0 and leaves the object pointer null, and so does a null
    // reference pointer.
    CcComponentRef ref{};
    EXPECT_EQ(library.create(kLanguageKey, 0, &ref), 0);
    EXPECT_EQ(ref.object, nullptr);
    EXPECT_EQ(library.create(kProcessingKey, 0, nullptr), 0);
}

// Each menu entry as the catalogue splits it: a path under one of the three menus and,
// where "[n]" ends it, a factory preset that exists and whose name ends the path.
TEST_F(EffectsServer, MenuEntriesNameExistingPresets)
{
    for (std::int32_t i = 0; i < library.count(kProcessingKey); ++i) {
        EffectRef effect(library, kProcessingKey, i);
        // Starting at -1 means an unwritten count would make every preset number fail the upper
        // bound below.
        std::int32_t presets = -1;
        ASSERT_EQ(effect.call(QP_PRESET_COUNT, presets), CC_OK);
        const std::string menu = effect.text(QP_MENU_TEXT);
        ASSERT_FALSE(menu.empty());
        std::size_t start = 0;
        // Splitting on newlines: find gives npos past the last entry, so end is clamped to the
        // size, and "<=" lets that last entry run. For "A\nB", end is 1 then 3, start becomes 2
        // then 4, and the loop stops. A trailing newline would yield an empty entry that fails the
        // prefix check.
        while (start <= menu.size()) {
            const std::size_t end = std::min(menu.find('\n', start), menu.size());
            const std::string entry = menu.substr(start, end - start);
            start = end + 1;
            SCOPED_TRACE(entry);
            EXPECT_TRUE(entry.starts_with("VOLUME\\") || entry.starts_with("EFFECTS\\")
                || entry.starts_with("TOOLS\\") || entry.starts_with("ENHANCEMENT\\"));
            const auto open = entry.find('[');
            if (open == std::string::npos) {
                EXPECT_TRUE(entry.ends_with("\\")) << "an entry without a preset takes the display name";
                continue;
            }
            // stoi reads the digits after '[' and stops at ']', so "EFFECTS\Echo\Long[2]" gives 2.
            const int number = std::stoi(entry.substr(open + 1));
            ASSERT_GE(number, 0);
            ASSERT_LT(number, presets);
            std::array<char, 200> name{};
            QpPresetName request{number, 0, name.data(), static_cast<std::int32_t>(name.size()), 0};
            ASSERT_EQ(effect.call(QP_PRESET_NAME, request), CC_OK);
            // The text between the last backslash before '[' and the '[' itself must equal the
            // preset's name, so the example above must name preset 2 "Long".
            EXPECT_EQ(entry.substr(entry.rfind('\\', open) + 1, open - entry.rfind('\\', open) - 1),
                std::string(name.data()));
        }
    }
}

TEST_F(EffectsServer, SharedAnswersOfEveryEffect)
{
    for (std::int32_t i = 0; i < library.count(kProcessingKey); ++i) {
        EffectRef effect(library, kProcessingKey, i);
        std::int32_t value = -1;
        // Every effect reports the protocol version and a length ratio of exactly 1.0, takes a
        // language setting and an empty host reference, and answers method 999 as unknown.
        EXPECT_EQ(effect.call(QP_GET_VERSION, value), CC_OK);
        EXPECT_EQ(value, QP_PROTOCOL_VERSION);
        double ratio = 0.0;
        EXPECT_EQ(effect.call(QP_LENGTH_RATIO, ratio), CC_OK);
        EXPECT_EQ(ratio, 1.0);
        QpLanguageData language{"/opt/quen/", "eng", {0, 0}};
        EXPECT_EQ(effect.call(QP_SET_LANGUAGE, language), CC_OK);
        CcComponentRef host{};
        EXPECT_EQ(effect.call(QP_ATTACH_HOST, host), CC_OK);
        EXPECT_EQ(effect.call(999, nullptr, 0), CC_UNKNOWN_METHOD);
    }
}

// Every method with a data block, called with one byte too few and too many and with a
// null block: CC_WRONG_SIZE, and the guard bytes around the block stay as they were.
TEST_F(EffectsServer, WrongDataSizesAnswerTwoAndTouchNothing)
{
    // The exact data-block size in bytes that each method expects.
    const struct {
        std::int32_t method;
        std::int32_t size;
    } kMethods[] = {
        {QP_GET_VERSION, 4}, {QP_SET_LANGUAGE, 24}, {QP_SET_FORMAT, 12},
        {QP_CREATE_SETTINGS_WINDOW, 24}, {QP_HAS_SETTINGS, 4}, {QP_LOAD_STATE, 40},
        {QP_SAVE_STATE, 40}, {QP_PRESET_COUNT, 4}, {QP_PRESET_NAME, 24}, {QP_SELECT_PRESET, 8},
        {QP_LENGTH_RATIO, 8}, {QP_DISPLAY_NAME, 16}, {QP_MENU_TEXT, 16}, {QP_CLASS_KEY, 16},
        {QP_ATTACH_HOST, 40}, {QP_SET_SECTION_LENGTH, 4}, {QP_PROCESS, 24}, {QP_PROCESS_RESIZED, 32},
    };
    for (std::int32_t i = 0; i < library.count(kProcessingKey); ++i) {
        EffectRef effect(library, kProcessingKey, i);
        for (const auto& [method, size] : kMethods) {
            for (const std::int32_t wrong : {size - 1, size + 1, 0}) {
                // The block starts 32 bytes into a 128-byte buffer, and the largest size tried
                // (41) still ends well inside it, so the bytes on both sides act as guards.
                // Checking the whole buffer catches writes inside the block as well.
                std::array<std::uint8_t, 128> buffer;
                buffer.fill(0x5A);
                EXPECT_EQ(effect.call(method, buffer.data() + 32, wrong), CC_WRONG_SIZE)
                    << "method " << method << " size " << wrong;
                for (const std::uint8_t b : buffer)
                    ASSERT_EQ(b, 0x5A) << "method " << method << " wrote with size " << wrong;
            }
            // A null block is refused even when its size is right.
            EXPECT_EQ(effect.call(method, nullptr, size), CC_WRONG_SIZE) << "method " << method;
        }
        std::int32_t four = 0;
        // Reset takes no data: four bytes are refused, and a null block of size 0 succeeds.
        EXPECT_EQ(effect.call(QP_RESET, &four, 4), CC_WRONG_SIZE);
        EXPECT_EQ(effect.call(QP_RESET, nullptr, 0), CC_OK);
    }
}

TEST_F(EffectsServer, ValuesOutOfRangeAreRefused)
{
    EffectRef effect(library, kProcessingKey, effectIndex("Amplify"));
    std::int32_t presets = 0;
    ASSERT_EQ(effect.call(QP_PRESET_COUNT, presets), CC_OK);
    // One below the first preset and one past the last are bad data, an answer distinct from
    // CC_WRONG_SIZE.
    for (const std::int32_t index : {-1, presets})
        EXPECT_EQ(effect.selectPreset(index), QP_BAD_DATA) << index;
    std::array<char, 8> name{'?'};
    QpPresetName request{presets, 0, name.data(), 8, 0};
    EXPECT_EQ(effect.call(QP_PRESET_NAME, request), QP_BAD_DATA);

    // Rates of zero, a negative one and 800000, and channel counts of 0 and 65, are all refused.
    for (const auto& [rate, channels] : {std::pair{0, 2}, {44100, 0}, {44100, 65}, {-8000, 1}, {800000, 2}})
        EXPECT_EQ(effect.setFormat(rate, channels), QP_BAD_DATA) << rate << "/" << channels;
    EXPECT_EQ(effect.setSection(-1), QP_BAD_DATA);

    // Processing before the section is known is refused, not guessed.
    std::array<float, 4> samples{};
    // Two frames, matching the section length set further down.
    QpProcessData block{samples.data(), samples.data(), 2, 0};
    EXPECT_EQ(effect.call(QP_PROCESS, block), QP_BAD_DATA);
    ASSERT_EQ(effect.setSection(2), CC_OK);
    QpProcessData negative{samples.data(), samples.data(), -1, 0};
    // A negative frame count or a null input buffer counts as a wrong size, not as bad data.
    EXPECT_EQ(effect.call(QP_PROCESS, negative), CC_WRONG_SIZE);
    QpProcessData missing{nullptr, samples.data(), 2, 0};
    EXPECT_EQ(effect.call(QP_PROCESS, missing), CC_WRONG_SIZE);
    EXPECT_EQ(effect.call(QP_PROCESS, block), CC_OK);

    // A menu text that does not fit whole comes back empty rather than cut.
    std::array<char, 10> small{};
    small.fill('x');
    // Ten bytes are too few for Amplify's menu text. The 'x' fill proves that the method itself
    // wrote the terminator.
    QpText text{small.data(), static_cast<std::int32_t>(small.size()), 0};
    EXPECT_EQ(effect.call(QP_MENU_TEXT, text), QP_BAD_DATA);
    EXPECT_EQ(small[0], '\0');
    // A display name is cut to the buffer and stays terminated.
    QpText name4{small.data(), 4, 0};
    EXPECT_EQ(effect.call(QP_DISPLAY_NAME, name4), CC_OK);
    EXPECT_STREQ(small.data(), "Amp");
}

} // namespace
} // namespace quen::effects::test
