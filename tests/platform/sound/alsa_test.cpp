// The ALSA driver against ALSA's "null" device, which exists without a sound card (it
// takes whatever is played and answers every read at once): buffers come back in order,
// the position reaches the frames written, reset hands back what is queued. Where even
// that device does not open the tests say so and skip.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sound/Sound.h"
#include "platform/sound/alsa/AlsaMixer.h"
#include "tests/platform/sound/SoundTestSupport.h"

namespace quen::sound::test {
namespace {

const PcmFormat kFormat{44100, 2, 16};

TEST(AlsaNull, PlaysBuffersBackInOrder)
{
    auto driver = MakeAlsaDriver({"null"});
    ASSERT_EQ(driver->Outputs().size(), 1u);
    EXPECT_EQ(driver->Outputs()[0].name, "null");
    Sink sink;
    std::unique_ptr<WaveOut> out;
    const Result opened = driver->OpenOutput(kDefaultDevice, kFormat, sink.Callback(), out);
    if (opened != Result::Ok)
        GTEST_SKIP() << "ALSA's null device does not open for playback here (result " << static_cast<int>(opened) << ")";

    Buffers buffers;
    std::int64_t frames = 0;
    for (std::uint32_t count : {2205u, 100u, 0u, 7000u, 1u, 4410u, 3000u, 2205u}) {
        buffers.AddZeroed(std::size_t{count} * 4);
        frames += count;
    }
    for (WaveBuffer* buffer : buffers.All())
        ASSERT_EQ(out->Write(*buffer), Result::Ok);
    ASSERT_TRUE(sink.WaitFor(buffers.All().size()));
    EXPECT_EQ(sink.Returned(), buffers.All());
    EXPECT_TRUE(sink.AllDone());
    EXPECT_TRUE(sink.NoneOnThisThread());
    EXPECT_EQ(out->Position(), frames);
    EXPECT_EQ(out->Queued(), 0u);

    ASSERT_EQ(out->Reset(), Result::Ok);
    EXPECT_EQ(out->Position(), 0);
    ASSERT_EQ(out->Pause(), Result::Ok);
    Buffers more;
    WaveBuffer& held = more.AddZeroed(4410 * 4);
    ASSERT_EQ(out->Write(held), Result::Ok);
    ASSERT_EQ(out->Reset(), Result::Ok); // paused: still queued, handed back here
    ASSERT_EQ(sink.Count(), buffers.All().size() + 1);
    EXPECT_EQ(sink.Returned().back(), &held);
    EXPECT_EQ(out->Queued(), 0u);
    ASSERT_EQ(out->Restart(), Result::Ok);
    ASSERT_EQ(out->Write(held), Result::Ok);
    ASSERT_TRUE(sink.WaitFor(buffers.All().size() + 2));
    EXPECT_EQ(out->Position(), 4410);
}

TEST(AlsaNull, RecordsIntoBuffersInOrder)
{
    auto driver = MakeAlsaDriver({"null"});
    Sink sink;
    std::unique_ptr<WaveIn> in;
    const Result opened = driver->OpenInput(kDefaultDevice, kFormat, sink.Callback(), in);
    if (opened != Result::Ok)
        GTEST_SKIP() << "ALSA's null device does not open for capture here (result " << static_cast<int>(opened) << ")";
    Buffers buffers;
    for (int i = 0; i < 4; ++i)
        buffers.AddZeroed(1000 * 4);
    for (WaveBuffer* buffer : buffers.All())
        ASSERT_EQ(in->AddBuffer(*buffer), Result::Ok);
    ASSERT_EQ(in->Start(), Result::Ok);
    ASSERT_TRUE(sink.WaitFor(4));
    EXPECT_EQ(sink.Returned(), buffers.All());
    EXPECT_TRUE(sink.NoneOnThisThread());
    for (std::uint32_t recorded : sink.Recorded())
        EXPECT_EQ(recorded, 1000u * 4);
    EXPECT_GE(in->Position(), 4000);
    ASSERT_EQ(in->Reset(), Result::Ok);
}

// The hinted list starts with "default", the default device; devices past the list and
// formats no device takes are refused before ALSA is asked.
TEST(AlsaDriver, ListsDefaultFirstAndRefusesBadRequests)
{
    auto driver = MakeDriver("alsa");
    ASSERT_TRUE(driver);
    EXPECT_STREQ(driver->Name(), "alsa");
    const std::vector<DeviceInfo> outputs = driver->Outputs();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs[0].name, "default");
    EXPECT_EQ(std::count_if(outputs.begin(), outputs.end(), [](const DeviceInfo& d) { return d.name == "default"; }), 1);
    ASSERT_FALSE(driver->Inputs().empty());
    EXPECT_EQ(driver->Inputs()[0].name, "default");

    std::unique_ptr<WaveOut> out;
    EXPECT_EQ(driver->OpenOutput(static_cast<int>(outputs.size()), kFormat, [](WaveBuffer&) {}, out), Result::BadDevice);
    EXPECT_EQ(MakeAlsaDriver({"null"})->OpenOutput(0, PcmFormat{44100, 2, 12}, [](WaveBuffer&) {}, out), Result::BadFormat);
    EXPECT_EQ(MakeAlsaDriver({"no-such-pcm-here"})->OpenOutput(0, kFormat, [](WaveBuffer&) {}, out), Result::BadDevice);
    EXPECT_EQ(out, nullptr);
}

TEST(AlsaMixer, CardOfAPcmName)
{
    struct Case {
        const char* pcm;
        const char* control;
    };
    for (const Case& c : {Case{"default", "default"}, Case{"hw:CARD=PCH,DEV=0", "hw:PCH"},
             Case{"sysdefault:CARD=Generic", "hw:Generic"}, Case{"hw:1,0", "hw:1"}, Case{"plughw:2", "hw:2"},
             Case{"null", "default"}})
        EXPECT_EQ(MixerDeviceForPcm(c.pcm), c.control) << c.pcm;
}

// The "null" device's mixer is its card's (the default one): where ALSA has one with a
// playback volume, a volume set is read back (to the element's step) and put back after.
TEST(AlsaMixer, SetsAndReadsTheVolumeWhereTheDeviceHasAMixer)
{
    auto mixer = MakeAlsaDriver({"null"})->OpenMixer(0, false);
    if (!mixer)
        GTEST_SKIP() << "ALSA has no mixer with a playback volume for the \"null\" device here";
    std::uint32_t original = 0;
    ASSERT_TRUE(mixer->GetOutputVolume(original));
    const std::uint32_t wanted = 0x40008000u;
    ASSERT_TRUE(mixer->SetOutputVolume(wanted));
    std::uint32_t read = 0;
    ASSERT_TRUE(mixer->GetOutputVolume(read));
    EXPECT_TRUE(mixer->SetOutputVolume(original));
    // Elements have few steps (often 0..31 or 0..87): within one step of 0..0xFFFF.
    const auto near = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) <= 0x0900u; };
    EXPECT_TRUE(near(read & 0xFFFFu, wanted & 0xFFFFu) || near(read & 0xFFFFu, wanted >> 16)) << std::hex << read;
}

} // namespace
} // namespace quen::sound::test
