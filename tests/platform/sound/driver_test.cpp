// The drivers as the editor meets them: the virtual device list and its refusals, the
// mixer's volume kept for the process, the QUEN_VIRTUAL_* variables and the choice of
// driver.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "platform/sound/Sound.h"
#include "tests/platform/sound/SoundTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::sound::test {
namespace {

TEST(VirtualDriver, ListsOneDeviceEachWayAndRefusesOthers)
{
    auto driver = MakeDriver("virtual");
    ASSERT_TRUE(driver);
    EXPECT_STREQ(driver->Name(), "virtual");
    ASSERT_EQ(driver->Outputs().size(), 1u);
    EXPECT_EQ(driver->Outputs()[0].name, "Virtual output");
    ASSERT_EQ(driver->Inputs().size(), 1u);
    EXPECT_EQ(driver->Inputs()[0].name, "Virtual input");
    EXPECT_EQ(MakeDriver("no such driver"), nullptr);

    struct Case {
        int device;
        PcmFormat format;
        Result result;
    };
    for (const Case& c : {Case{1, {44100, 2, 16}, Result::BadDevice}, Case{-2, {44100, 2, 16}, Result::BadDevice},
             Case{0, {44100, 2, 12}, Result::BadFormat}, Case{0, {44100, 0, 16}, Result::BadFormat},
             Case{0, {44100, 9, 16}, Result::BadFormat}, Case{0, {0, 2, 16}, Result::BadFormat}}) {
        SCOPED_TRACE(testing::Message() << "device " << c.device << ", " << c.format.sampleRate << " Hz, "
                                        << c.format.channels << " channels, " << c.format.bitsPerSample << " bits");
        std::unique_ptr<WaveOut> out;
        std::unique_ptr<WaveIn> in;
        EXPECT_EQ(driver->OpenOutput(c.device, c.format, [](WaveBuffer&) {}, out), c.result);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(driver->OpenInput(c.device, c.format, [](WaveBuffer&) {}, in), c.result);
        EXPECT_EQ(in, nullptr);
    }
}

// The output volume is the process's: a mixer opened later (even through another driver
// object) reads what an earlier one set. The input's one source is "Virtual input".
TEST(VirtualDriver, MixerKeepsTheVolumeForTheProcess)
{
    {
        auto mixer = MakeDriver("virtual")->OpenMixer(kDefaultDevice, false);
        ASSERT_TRUE(mixer);
        ASSERT_TRUE(mixer->SetOutputVolume(0x4000C000u));
    }
    auto mixer = MakeVirtualDriver({})->OpenMixer(0, false);
    std::uint32_t volume = 0;
    ASSERT_TRUE(mixer->GetOutputVolume(volume));
    EXPECT_EQ(volume, 0x4000C000u);
    // Its one line is also its wave source line.
    ASSERT_TRUE(mixer->SetWaveSourceVolume(0x10002000u));
    ASSERT_TRUE(mixer->GetOutputVolume(volume));
    EXPECT_EQ(volume, 0x10002000u);
    ASSERT_TRUE(mixer->SetOutputVolume(0xFFFFFFFFu));

    auto input = MakeDriver("virtual")->OpenMixer(kDefaultDevice, true);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->InputSources(), std::vector<std::string>{"Virtual input"});
    EXPECT_EQ(input->SelectedSource(), 0);
    EXPECT_TRUE(input->SelectSource(0));
    EXPECT_FALSE(input->SelectSource(1));
    EXPECT_TRUE(input->SetSourceVolume(0, 0x8000));
    EXPECT_EQ(MakeDriver("virtual")->OpenMixer(1, false), nullptr);
}

TEST(VirtualDriver, SpeedFromTheEnvironmentFallsBackToRealTime)
{
    struct Case {
        const char* text;
        double speed;
    };
    for (const Case& c : {Case{"4", 4.0}, Case{"2.5", 2.5}, Case{"1e3", 1000.0}, Case{"", 1.0}, Case{"fast", 1.0},
             Case{"3x", 1.0}, Case{" 2", 1.0}, Case{"0", 1.0}, Case{"-5", 1.0}, Case{"inf", 1.0}, Case{"nan", 1.0},
             Case{"1e999", 1.0}}) {
        quen::test::ScopedEnv speed("QUEN_VIRTUAL_SPEED", c.text);
        EXPECT_EQ(VirtualOptionsFromEnvironment().speed, c.speed) << '"' << c.text << '"';
    }
    ::unsetenv("QUEN_VIRTUAL_SPEED");
    EXPECT_EQ(VirtualOptionsFromEnvironment().speed, 1.0);
}

// The driver from MakeDriver reads QUEN_VIRTUAL_OUT and QUEN_VIRTUAL_SPEED when a device
// opens, not when the driver was made.
TEST(VirtualDriver, ReadsTheVariablesAtEachOpen)
{
    quen::test::TempFolder folder;
    auto driver = MakeDriver("virtual");
    quen::test::ScopedEnv out("QUEN_VIRTUAL_OUT", folder / "played.wav");
    quen::test::ScopedEnv speed("QUEN_VIRTUAL_SPEED", "1000");
    Buffers buffers;
    WaveBuffer& buffer = buffers.Add(std::vector<std::uint8_t>(44100 * 4, 7)); // a second
    Sink sink;
    {
        std::unique_ptr<WaveOut> device;
        ASSERT_EQ(driver->OpenOutput(kDefaultDevice, {44100, 2, 16}, sink.Callback(), device), Result::Ok);
        ASSERT_EQ(device->Write(buffer), Result::Ok);
        ASSERT_TRUE(sink.WaitFor(1, std::chrono::milliseconds(500)));
    }
    EXPECT_EQ(ReadWav(folder / "played.wav").data, std::vector<std::uint8_t>(44100 * 4, 7));
}

// QUEN_SOUND=virtual chooses the virtual driver; the choice is made once, whichever
// thread asks first.
TEST(CurrentDriver, IsChosenOnceForAllThreads)
{
    quen::test::ScopedEnv sound("QUEN_SOUND", "virtual");
    std::vector<Driver*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &CurrentDriver(); });
    for (std::thread& thread : threads)
        thread.join();
    for (Driver* driver : seen)
        EXPECT_EQ(driver, seen[0]);
    EXPECT_STREQ(seen[0]->Name(), "virtual");
}

} // namespace
} // namespace quen::sound::test
