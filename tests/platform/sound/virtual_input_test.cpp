// The virtual input: the 1 kHz sine at −12 dBFS, continuous across buffers; a WAV file
// converted to the opened format and looped; a file it cannot use; start and reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <thread>

#include "platform/sound/Sound.h"
#include "tests/platform/sound/SoundTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::sound::test {
namespace {

using namespace std::chrono_literals;

constexpr double kFast = 1000.0;
const double kSineAmplitude = std::pow(10.0, -12.0 / 20.0); // 0.2512 of full scale

std::unique_ptr<WaveIn> OpenInput(const VirtualOptions& options, const PcmFormat& format, Sink& sink)
{
    std::unique_ptr<WaveIn> in;
    EXPECT_EQ(MakeVirtualDriver(options)->OpenInput(kDefaultDevice, format, sink.Callback(), in), Result::Ok);
    return in;
}

// Records the given buffer lengths (in frames) and returns every sample as a fraction of
// full scale, frames after frames, after checking that the buffers came back in order,
// full and on the driver's thread.
std::vector<double> Record(const VirtualOptions& options, const PcmFormat& format, const std::vector<std::uint32_t>& frames)
{
    Buffers buffers;
    for (std::uint32_t count : frames)
        buffers.AddZeroed(std::size_t{count} * format.BlockAlign());
    Sink sink;
    auto in = OpenInput(options, format, sink);
    if (!in)
        return {};
    for (WaveBuffer* buffer : buffers.All())
        EXPECT_EQ(in->AddBuffer(*buffer), Result::Ok);
    EXPECT_EQ(in->Start(), Result::Ok);
    EXPECT_TRUE(sink.WaitFor(frames.size()));
    EXPECT_EQ(sink.Returned(), buffers.All());
    EXPECT_TRUE(sink.AllDone());
    EXPECT_TRUE(sink.NoneOnThisThread());
    std::vector<double> samples;
    const std::vector<std::uint32_t> recorded = sink.Recorded();
    for (std::size_t i = 0; i < frames.size() && i < recorded.size(); ++i) {
        const WaveBuffer& buffer = *buffers.All()[i];
        EXPECT_EQ(recorded[i], buffer.length);
        for (std::uint32_t at = 0; at < buffer.length; at += format.bitsPerSample / 8u)
            samples.push_back(SampleFraction(buffer.data + at, format.bitsPerSample));
    }
    return samples;
}

double Lsb(unsigned bits) { return std::ldexp(1.0, 1 - static_cast<int>(bits)); }

// The recorded samples are the sine: every channel alike, peak at −12 dBFS, 1000 rising
// zero crossings a second, and no break anywhere (consecutive samples of a sine satisfy
// x[n−1] + x[n+1] = 2 cos(ω) x[n]).
void ExpectSine(const std::vector<double>& samples, const PcmFormat& format)
{
    const unsigned channels = format.channels;
    ASSERT_GT(samples.size(), format.sampleRate * channels / 2u);
    std::vector<double> mono;
    for (std::size_t i = 0; i < samples.size(); i += channels) {
        for (unsigned c = 1; c < channels; ++c)
            ASSERT_EQ(samples[i + c], samples[i]) << "frame " << i / channels;
        mono.push_back(samples[i]);
    }
    const double lsb = Lsb(format.bitsPerSample);
    double peak = 0.0;
    for (double x : mono)
        peak = std::max(peak, std::abs(x));
    EXPECT_NEAR(peak, kSineAmplitude, lsb + 0.002);

    std::size_t rising = 0;
    for (std::size_t n = 1; n < mono.size(); ++n)
        rising += mono[n - 1] < 0.0 && mono[n] >= 0.0;
    EXPECT_NEAR(static_cast<double>(rising) * format.sampleRate / mono.size(), 1000.0, 10.0);

    const double twoCos = 2.0 * std::cos(2.0 * std::numbers::pi * 1000.0 / format.sampleRate);
    for (std::size_t n = 1; n + 1 < mono.size(); ++n)
        ASSERT_NEAR(mono[n - 1] + mono[n + 1], twoCos * mono[n], 4 * lsb + 1e-9) << "break at frame " << n;
}

class VirtualInputSine : public ::testing::TestWithParam<PcmFormat> {};

TEST_P(VirtualInputSine, RecordsTheSineAcrossBuffers)
{
    const PcmFormat format = GetParam();
    // Buffers that end at no particular phase of the sine.
    const std::uint32_t length = format.sampleRate / 10 + 7;
    ExpectSine(Record({kFast, "", ""}, format, std::vector<std::uint32_t>(11, length)), format);
}

INSTANTIATE_TEST_SUITE_P(Formats, VirtualInputSine,
    ::testing::Values(PcmFormat{44100, 2, 16}, PcmFormat{8000, 1, 8}, PcmFormat{48000, 2, 24}, PcmFormat{22050, 3, 32}),
    [](const auto& info) { return std::to_string(info.param.bitsPerSample) + "bit" + std::to_string(info.param.sampleRate); });

// A file sample as a fraction of full scale, written in the file's own encoding.
void EncodeSample(std::vector<std::uint8_t>& out, const WavSpec& spec, double x)
{
    if (spec.tag == 3) {
        const float value = static_cast<float>(x);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + 4);
        return;
    }
    const double scale = std::ldexp(1.0, spec.bits - 1);
    const auto v = static_cast<std::int64_t>(std::lround(x * scale));
    const auto u = static_cast<std::uint32_t>(spec.bits == 8 ? v + 128 : v);
    for (unsigned b = 0; b < spec.bits / 8u; ++b)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
}

struct FileCase {
    const char* name;
    WavSpec file;
    std::uint32_t fileFrames;
    PcmFormat opened;
    bool oddChunkFirst = false;
    bool unfinished = false; // data size field past the end of the file
};

class VirtualInputFile : public ::testing::TestWithParam<FileCase> {};

// Samples of the file come back in the opened format: the same channels, a mono file on
// every channel, several averaged into mono, the first ones of more; looped from the start
// when the file ends. Each is within a step of either format of the file's value.
TEST_P(VirtualInputFile, RecordsTheFileConvertedAndLooped)
{
    const FileCase c = GetParam();
    quen::test::TempFolder folder;
    const std::string path = folder / "in.wav";
    auto source = [&](std::uint32_t frame, unsigned channel) {
        return 0.9 * std::sin(0.05 * frame + channel) * ((frame % 7) / 7.0) - 0.05 * channel;
    };
    std::vector<std::uint8_t> bytes;
    std::vector<double> stored; // what the file holds, after its own quantisation
    for (std::uint32_t f = 0; f < c.fileFrames; ++f)
        for (unsigned ch = 0; ch < c.file.channels; ++ch) {
            EncodeSample(bytes, c.file, source(f, ch));
            stored.push_back(c.file.tag == 3 ? static_cast<float>(source(f, ch))
                                             : SampleFraction(&bytes[bytes.size() - c.file.bits / 8u], c.file.bits));
        }
    WriteWav(path, c.file, bytes, c.oddChunkFirst, c.unfinished ? 0xFFFFFFF0u : 0u);

    const std::uint32_t total = c.fileFrames * 2 + c.fileFrames / 2;
    const std::vector<double> samples = Record({kFast, "", path}, c.opened, {total / 3, total / 3, total - 2 * (total / 3)});
    ASSERT_EQ(samples.size(), std::size_t{total} * c.opened.channels);
    const double tolerance = Lsb(c.opened.bitsPerSample) / 2 + (c.file.tag == 3 ? 1e-7 : 0.0) + 1e-9;
    for (std::uint32_t f = 0; f < total; ++f) {
        const std::uint32_t at = f % c.fileFrames;
        for (unsigned ch = 0; ch < c.opened.channels; ++ch) {
            double want = 0.0;
            if (c.opened.channels == 1 && c.file.channels > 1) {
                for (unsigned k = 0; k < c.file.channels; ++k)
                    want += stored[std::size_t{at} * c.file.channels + k];
                want /= c.file.channels;
            } else {
                want = stored[std::size_t{at} * c.file.channels + ch % c.file.channels];
            }
            ASSERT_NEAR(samples[std::size_t{f} * c.opened.channels + ch], want, tolerance)
                << "frame " << f << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Conversions, VirtualInputFile,
    ::testing::Values(FileCase{"Mono16ToStereo24", {1, 1, 44100, 16}, 1000, {44100, 2, 24}},
        FileCase{"StereoFloatToMono16", {3, 2, 48000, 32}, 300, {48000, 1, 16}, true},
        FileCase{"Stereo8ToStereo32", {1, 2, 8000, 8}, 501, {8000, 2, 32}, false, true},
        FileCase{"ThreeChannels24ToStereo16", {1, 3, 44100, 24}, 640, {44100, 2, 16}, true, true},
        FileCase{"Stereo32ToStereo8", {1, 2, 22050, 32}, 333, {22050, 2, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadFileCase {
    const char* name;
    std::function<void(const std::string& path)> make;
};

class VirtualInputBadFile : public ::testing::TestWithParam<BadFileCase> {};

// A file the input cannot use is said once on stderr, and the sine is recorded instead.
TEST_P(VirtualInputBadFile, RecordsTheSineInstead)
{
    quen::test::TempFolder folder;
    const std::string path = folder / "in.wav";
    GetParam().make(path);
    const PcmFormat format{16000, 1, 16};
    testing::internal::CaptureStderr();
    const std::vector<double> samples = Record({kFast, "", path}, format, {4000, 4000, 4000});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ExpectSine(samples, format);
}

INSTANTIATE_TEST_SUITE_P(Files, VirtualInputBadFile,
    ::testing::Values(BadFileCase{"Missing", [](const std::string&) {}},
        BadFileCase{"NotWav", [](const std::string& p) { std::ofstream(p) << "plain text, long enough to be read"; }},
        BadFileCase{"TwelveBits", [](const std::string& p) { WriteWav(p, {1, 1, 8000, 12}, std::vector<std::uint8_t>(60)); }},
        BadFileCase{"FloatOf16Bits", [](const std::string& p) { WriteWav(p, {3, 1, 8000, 16}, std::vector<std::uint8_t>(60)); }},
        BadFileCase{"NoSamples", [](const std::string& p) { WriteWav(p, {1, 2, 8000, 16}, {1, 2}); }},
        BadFileCase{"CutInTheHeader", [](const std::string& p) {
            WriteWav(p, {1, 1, 8000, 16}, std::vector<std::uint8_t>(60));
            std::filesystem::resize_file(p, 30);
        }}),
    [](const auto& info) { return std::string(info.param.name); });

// Buffers wait for Start. Reset hands them all back before it returns, the one being
// filled with what it holds (whole frames) and the others empty; Start records again.
TEST(VirtualInput, WaitsForStartAndResetHandsBackThePartBuffer)
{
    const PcmFormat format{8000, 2, 16};
    Buffers buffers;
    for (int i = 0; i < 3; ++i)
        buffers.AddZeroed(8000 * 4); // one second each
    Sink sink;
    auto in = OpenInput({1.0, "", ""}, format, sink);
    for (WaveBuffer* buffer : buffers.All())
        ASSERT_EQ(in->AddBuffer(*buffer), Result::Ok);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(in->Position(), 0);
    EXPECT_EQ(sink.Count(), 0u);

    ASSERT_EQ(in->Start(), Result::Ok);
    while (in->Position() == 0)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(in->Reset(), Result::Ok);
    ASSERT_EQ(sink.Returned(), buffers.All());
    EXPECT_TRUE(sink.AllDone());
    EXPECT_EQ(in->Queued(), 0u);
    const std::vector<std::uint32_t> recorded = sink.Recorded();
    EXPECT_GT(recorded[0], 0u);
    EXPECT_LT(recorded[0], 8000u * 4);
    EXPECT_EQ(recorded[0] % 4, 0u);
    EXPECT_EQ(recorded[0] / 4, in->Position());
    EXPECT_EQ(recorded[1], 0u);
    EXPECT_EQ(recorded[2], 0u);

    Buffers more;
    WaveBuffer& next = more.AddZeroed(80 * 4);
    ASSERT_EQ(in->AddBuffer(next), Result::Ok);
    ASSERT_EQ(in->Start(), Result::Ok);
    ASSERT_TRUE(sink.WaitFor(4));
    EXPECT_EQ(sink.Recorded().back(), 80u * 4);
    EXPECT_EQ(in->Position(), 80);
    EXPECT_EQ(in->Overruns(), 0u);
}

// Started without a buffer for longer than a step, the input has lost what it would have
// recorded: one overrun.
TEST(VirtualInput, StarvedInputCountsAnOverrun)
{
    Buffers buffers;
    WaveBuffer& first = buffers.AddZeroed(160);
    WaveBuffer& second = buffers.AddZeroed(160);
    Sink sink;
    auto in = OpenInput({1.0, "", ""}, PcmFormat{8000, 1, 16}, sink);
    ASSERT_EQ(in->AddBuffer(first), Result::Ok);
    ASSERT_EQ(in->Start(), Result::Ok);
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(in->Overruns(), 0u);
    std::this_thread::sleep_for(60ms);
    ASSERT_EQ(in->AddBuffer(second), Result::Ok);
    ASSERT_TRUE(sink.WaitFor(2));
    EXPECT_EQ(in->Overruns(), 1u);
}

} // namespace
} // namespace quen::sound::test
