// The mixer wrapper and the knob arithmetic: the knobs' volume and balance as channel
// volumes, where the volume knob starts for a device volume, the knobs reaching the virtual
// device, the one device driven through its source line, and the input's sources.

#include <gtest/gtest.h>

#include "editor/devices/Mixer.h"
#include "tests/editor/devices/FakeSound.h"

namespace quen::devices {
namespace {

TEST(KnobVolume, VolumeAndBalanceGiveChannelVolumes)
{
    struct Case {
        int db;
        int balance;
        ChannelVolumes expected;
    };
    // 10^(−6/20) = 0.501187: 32845.3 of 65535; half of it 16422.6 (truncated, not rounded).
    const Case cases[] = {
        {0, 0, {65535, 65535}},
        {0, 100, {0, 65535}},
        {0, -100, {65535, 0}},
        {-6, 0, {32845, 32845}},
        {-6, 50, {16422, 32845}},
        {-6, -50, {32845, 16422}},
        {-60, 0, {65, 65}},
        // Beyond the knobs' ranges the channels stay within 0…65535.
        {6, 0, {65535, 65535}},
        {0, 150, {0, 65535}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeFromKnobs(c.db, c.balance), c.expected) << c.db << " dB, balance " << c.balance;
}

TEST(KnobVolume, KnobStartsAtTheLouderHalfOfTheDeviceVolume)
{
    struct Case {
        std::uint32_t volume;
        int knob;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0},
        {0x0000FFFFu, 0},   // the louder half counts
        {0x80000000u, -6},  // −6.02 dB
        {0x00010042u, -59}, // 66: −59.9 dB, truncated toward 0
        {0x00410041u, -60}, // 65: −60.07 dB
        {0x00000001u, -60},
        {0, -60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KnobFromDeviceVolume(c.volume), c.knob) << std::hex << c.volume;
}

TEST(KnobVolume, KnobsReachTheVirtualDeviceAndItsVolumeComesBack)
{
    auto driver = sound::MakeVirtualDriver({});
    ApplyKnobsToOutput(sound::kDefaultDevice, -6, 50, *driver);
    std::uint32_t volume = 0;
    ASSERT_TRUE(driver->OpenMixer(0, false)->GetOutputVolume(volume));
    EXPECT_EQ(volume, 16422u | (32845u << 16));
    EXPECT_EQ(KnobStartForOutput(sound::kDefaultDevice, *driver), -6);
    ApplyKnobsToOutput(0, 0, 0, *driver);
    EXPECT_EQ(KnobStartForOutput(0, *driver), 0);
    EXPECT_EQ(KnobStartForOutput(3, *driver), 0) << "no such device: the knob stays at 0 dB";
}

TEST(KnobVolume, OnlyTheNamedCodecIsDrivenThroughItsSourceLine)
{
    using Setting = test::NamedDevicesDriver::Setting;
    test::NamedDevicesDriver driver({"Card", "USB Audio CODEC ", "USB Audio CODEC"}, {});
    ApplyKnobsToOutput(1, 0, 0, driver);
    ApplyKnobsToOutput(2, 0, 100, driver);
    ApplyKnobsToOutput(sound::kDefaultDevice, 0, -100, driver);
    const std::vector<Setting> expected = {
        {1, true, 0xFFFFFFFFu},
        {2, false, 0xFFFF0000u},
        {0, false, 0x0000FFFFu},
    };
    EXPECT_EQ(driver.settings, expected);
}

TEST(Mixer, InputSourcesOfTheVirtualInput)
{
    auto driver = sound::MakeVirtualDriver({});
    CMixer input(sound::kDefaultDevice, true, *driver);
    ASSERT_TRUE(input.IsOpen());
    std::vector<std::string> list = {"kept"};
    input.GetInputSources(list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "Virtual input"}));
    EXPECT_TRUE(input.SelectInputSource(0));
    EXPECT_FALSE(input.SelectInputSource(1));
    EXPECT_TRUE(input.SetInputSourceVolume(0, 0.5));
    EXPECT_FALSE(input.SetInputSourceVolume(1, 0.5));

    // A device that is not there: nothing happens and nothing is listed.
    CMixer missing(4, true, *driver);
    EXPECT_FALSE(missing.IsOpen());
    std::vector<std::string> none;
    missing.GetInputSources(none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(missing.SelectInputSource(0));
    missing.SetOutputVolume(1, 2, false);
}

} // namespace
} // namespace quen::devices
