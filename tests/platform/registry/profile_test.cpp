#include <gtest/gtest.h>

#include "platform/registry/Profile.h"
#include "tests/platform/registry/RegistryFixture.h"

using namespace quen;

using ProfileTest = test::RegistryFixture;

TEST_F(ProfileTest, SectionsLiveUnderTheApplicationKey)
{
    registry::Profile profile;
    EXPECT_EQ(profile.rootKey(), "Software\\Kelvo\\Quen Wave Editor\\");
    EXPECT_EQ(profile.getInt("AudioOutput", "Device", -1), -1);
    EXPECT_EQ(profile.getString("Directories", "Temp", "dflt"), "dflt");

    ASSERT_TRUE(profile.writeInt("AudioOutput", "Device", 3));
    ASSERT_TRUE(profile.writeInt("View", "Negative", -144));
    ASSERT_TRUE(profile.writeString("General", "Language", "eng"));

    auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser,
        "Software\\Kelvo\\Quen Wave Editor\\AudioOutput");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInt("Device", 0), 3u);
    EXPECT_EQ(profile.getInt("View", "Negative", 0), -144);
    // A text where a number is asked for reads as the default, and the other way round.
    EXPECT_EQ(profile.getInt("General", "Language", 12), 12);
    EXPECT_EQ(profile.getString("AudioOutput", "Device", "none"), "none");

    registry::Profile other("Kelvo", "Other Program");
    EXPECT_EQ(other.getInt("AudioOutput", "Device", 0), 0);
}
