#include <gtest/gtest.h>

#include "editor/settings/DirectorySettings.h"
#include "editor/settings/OptionValues.h"
#include "platform/registry/Profile.h"
#include "tests/platform/registry/RegistryFixture.h"

using namespace quen;
using settings::AudioOutputOptions;

using OptionValuesTest = test::RegistryFixture;

TEST_F(OptionValuesTest, DefaultsAndRoundTrip)
{
    const auto view = settings::ViewOptions::load();
    EXPECT_TRUE(view.showAxis && view.showRuler && view.tracePlayback);
    const auto audio = AudioOutputOptions::load();
    EXPECT_EQ(audio.resolutionBits, 16);
    EXPECT_TRUE(audio.noiseShaping);
    EXPECT_FALSE(audio.dithering);
    EXPECT_TRUE(audio.restoreVolume);
    EXPECT_TRUE(settings::useMyMusicFolder());

    settings::ViewOptions changed{false, true, false};
    changed.save();
    const auto back = settings::ViewOptions::load();
    EXPECT_FALSE(back.showAxis);
    EXPECT_TRUE(back.showRuler);
    EXPECT_FALSE(back.tracePlayback);
    EXPECT_EQ(registry::Profile().getInt("View", "Show Axis", 7), 0);
}

TEST_F(OptionValuesTest, ResolutionItemsAndDitherControls)
{
    struct Case {
        int storedBits;
        int item;
    };
    const Case cases[] = {{8, 0}, {16, 1}, {24, 2}, {32, 3}, {0, 1}, {-8, 1}, {12, 0}, {64, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(AudioOutputOptions::itemForResolution(c.storedBits), c.item) << c.storedBits;
    EXPECT_EQ(AudioOutputOptions::resolutionForItem(0), 8);
    EXPECT_EQ(AudioOutputOptions::resolutionForItem(1), 16);
    EXPECT_TRUE(AudioOutputOptions::ditherControlsEnabled(0));
    EXPECT_TRUE(AudioOutputOptions::ditherControlsEnabled(1));
    EXPECT_FALSE(AudioOutputOptions::ditherControlsEnabled(2));
    EXPECT_FALSE(AudioOutputOptions::ditherControlsEnabled(3));
}

TEST_F(OptionValuesTest, DirectoryPageAddsSlashesAndWritesEveryFolder)
{
    settings::DirectoryPageValues values;
    values.temporary = "/t";
    values.peakFiles = "/p/";
    values.plugin = "";
    values.myMusic = "/m";
    values.useMyMusic = false;
    values.save();

    auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser, settings::DirectoriesKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString("Temporary", "?"), "/t/");
    EXPECT_EQ(key->readString("Peakfiles", "?"), "/p/");
    EXPECT_EQ(key->readString("Plugin", "?"), "");
    EXPECT_EQ(key->readString("MyMusic", "?"), "/m/");
    EXPECT_FALSE(settings::useMyMusicFolder());
}
