// The output volume the editor puts back, over the virtual sound device's mixer: the first
// process records the volume it finds, a later one takes the recorded one, and the last
// window to close sets the device back to it (unless the options say not to).

#include <gtest/gtest.h>

#include "editor/host/MixerOutputVolume.h"
#include "platform/registry/Profile.h"
#include "tests/editor/host/HostFixture.h"

namespace quen::host {
namespace {

class OutputVolumeTest : public test::HostFixture {
protected:
    OutputVolumeTest() : m_driver(sound::MakeVirtualDriver({})) {}
    ~OutputVolumeTest() override { SetDeviceVolume(0xFFFFFFFFu); }

    std::uint32_t DeviceVolume() const
    {
        std::uint32_t volume = 0;
        EXPECT_TRUE(m_driver->OpenMixer(0, false)->GetOutputVolume(volume));
        return volume;
    }
    void SetDeviceVolume(std::uint32_t volume) { m_driver->OpenMixer(0, false)->SetOutputVolume(volume); }

    std::unique_ptr<sound::Driver> m_driver;
};

TEST_F(OutputVolumeTest, TheFirstProcessRecordsTheDeviceVolumeALaterOneTakesItOver)
{
    auto service = MakeMixerOutputVolume(m_driver.get());
    SetDeviceVolume(0x30003000u);
    EXPECT_EQ(service->volume(sound::kDefaultDevice), 0x30003000u);
    EXPECT_EQ(service->volume(5), std::nullopt) << "no such device";

    // The first process records what the device has now.
    EXPECT_EQ(TakeVolumeToRestore(false, service->volume(sound::kDefaultDevice)), 0x30003000u);
    EXPECT_EQ(static_cast<std::uint32_t>(registry::Profile().getInt("AudioOutput", "OriginalVolume", 0)), 0x30003000u);
    // The volume was turned down in the editor; a second process restores the first one's.
    SetDeviceVolume(0x10001000u);
    EXPECT_EQ(TakeVolumeToRestore(true, service->volume(sound::kDefaultDevice)), 0x30003000u);
    EXPECT_TRUE(service->setVolume(sound::kDefaultDevice, 0x30003000u));
    EXPECT_EQ(DeviceVolume(), 0x30003000u);
}

TEST_F(OutputVolumeTest, TheLastWindowToCloseSetsTheDeviceBack)
{
    const std::optional<std::uint32_t> original = CWaveEditorApp::instance().VolumeToRestore();
    ASSERT_TRUE(original);
    services().outputVolume = MakeMixerOutputVolume(m_driver.get());
    struct Case {
        const char* what;
        int restoreSetting; // −1: not set
        bool restored;
    };
    for (const Case& c : {Case{"restored by default", -1, true}, Case{"restored when asked", 1, true},
             Case{"left when not asked", 0, false}}) {
        if (c.restoreSetting >= 0)
            registry::Profile().writeInt("AudioOutput", "RestoreVolume", c.restoreSetting);
        ASSERT_EQ(weNewFile(nullptr, ""), 0);
        ASSERT_EQ(weNewFile(nullptr, ""), 0);
        SetDeviceVolume(0x12341234u);
        weShutdown();
        ASSERT_TRUE(waitUntilNoWindowRuns());
        EXPECT_EQ(DeviceVolume(), c.restored ? *original : 0x12341234u) << c.what;
    }
}

} // namespace
} // namespace quen::host
