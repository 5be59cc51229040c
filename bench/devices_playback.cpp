// Playback through the virtual sound device at 20 times real time. Reports, for a plain
// 60-second stereo document and for one with an echo piece: the CPU time playback costs per
// second of audio (as a share of one core at real speed), the same for rendering the document
// alone in the same run, and their ratio; and the time from the play command to the first
// buffer the device is handed. Last, the plug-in dialog's preview: the time from its Start
// (copying the document, applying the plug-in to the copy) to the first buffer, beside the
// same for plain playback (target: under 100 ms).

#include <sys/resource.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/Renderer.h"
#include "editor/devices/Playback.h"
#include "editor/processing/ComponentServers.h"
#include "editor/processing/PluginPreview.h"

using namespace quen;

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int32_t kSeconds = 60;

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A source of a tone computed on the fly (no file, so that only playback is measured).
class ToneSource final : public audio::CMediaStream {
public:
    ToneSource() : format(audio::WaveFormat::Pcm(kRate, 16, 2).FloatView()) {}
    std::int32_t GetFrameBytes() const override { return format.blockAlign; }
    std::int64_t GetFloatSize() const override { return std::int64_t{GetLength()} * format.blockAlign; }
    audio::FramePos GetLength() const override { return kRate * kSeconds; }
    audio::SampleBlock GetSamples(audio::FrameRange range) override
    {
        audio::SampleBlock block;
        block.frames = range.Length();
        block.channels = 2;
        block.samples.resize(std::size_t(range.Length()) * 2);
        ReadSamples(range, block.samples.data());
        return block;
    }
    bool ReadSamples(audio::FrameRange range, float* out) override
    {
        for (std::int64_t f = range.start; f < range.end; ++f) {
            const float v = 0.5f * float(std::sin(0.0627 * double(f % 100000)));
            *out++ = v;
            *out++ = -v;
        }
        return true;
    }
    audio::PeakBlock GetPeaks(audio::FrameRange, bool) override { return {}; }
    audio::WaveFormat GetFormat() const override { return format; }
    audio::WaveFormat GetSourceFormat() const override { return audio::WaveFormat::Pcm(kRate, 16, 2); }

private:
    audio::WaveFormat format;
};

// The virtual driver, noting when the first buffer arrives.
class TimedDriver final : public sound::Driver {
public:
    explicit TimedDriver(std::unique_ptr<sound::Driver> inner) : inner(std::move(inner)) {}
    const char* Name() const override { return "timed"; }
    std::vector<sound::DeviceInfo> Outputs() override { return inner->Outputs(); }
    std::vector<sound::DeviceInfo> Inputs() override { return inner->Inputs(); }
    sound::Result OpenOutput(int device, const sound::PcmFormat& format, sound::BufferCallback done,
        std::unique_ptr<sound::WaveOut>& out) override
    {
        std::unique_ptr<sound::WaveOut> real;
        const sound::Result result = inner->OpenOutput(device, format, std::move(done), real);
        if (result == sound::Result::Ok)
            out = std::make_unique<Out>(std::move(real), *this);
        return result;
    }
    sound::Result OpenInput(int d, const sound::PcmFormat& f, sound::BufferCallback c, std::unique_ptr<sound::WaveIn>& in) override
    {
        return inner->OpenInput(d, f, std::move(c), in);
    }
    std::unique_ptr<sound::Mixer> OpenMixer(int d, bool i) override { return inner->OpenMixer(d, i); }

    std::atomic<bool> seen{false};
    std::chrono::steady_clock::time_point first;

private:
    class Out final : public sound::WaveOut {
    public:
        Out(std::unique_ptr<sound::WaveOut> real, TimedDriver& owner) : real(std::move(real)), owner(owner) {}
        sound::Result Write(sound::WaveBuffer& buffer) override
        {
            if (!owner.seen.exchange(true))
                owner.first = std::chrono::steady_clock::now();
            return real->Write(buffer);
        }
        std::int64_t Position() const override { return real->Position(); }
        sound::Result Reset() override { return real->Reset(); }
        sound::Result Pause() override { return real->Pause(); }
        sound::Result Restart() override { return real->Restart(); }
        std::uint32_t Underruns() const override { return real->Underruns(); }
        std::size_t Queued() const override { return real->Queued(); }

    private:
        std::unique_ptr<sound::WaveOut> real;
        TimedDriver& owner;
    };
    std::unique_ptr<sound::Driver> inner;
};

void measure(const char* name, const audio::CEditState& document, processing::CServerSet& servers)
{
    const audio::FrameRange all{0, kRate * kSeconds};
    // Baseline: rendering the document alone, in the same 50 ms blocks.
    double before = cpuSeconds();
    {
        audio::CEditState copy = audio::CopyWithOwnEffects(document, &servers);
        audio::CRenderer renderer(copy);
        std::vector<float> block(std::size_t(kRate / 20) * 2);
        renderer.Begin(all, kRate / 20);
        while (renderer.Next(block.data(), kRate / 20) > 0) {
        }
    }
    const double render = cpuSeconds() - before;

    sound::VirtualOptions options;
    options.speed = 20.0;
    TimedDriver driver(sound::MakeVirtualDriver(options));
    devices::CPlayback playback(&driver);
    before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    playback.Start(audio::CopyWithOwnEffects(document, &servers), all, false, devices::PlaybackSettings{});
    while (playback.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    playback.Stop();
    const double played = cpuSeconds() - before;
    const double firstMs = std::chrono::duration<double, std::milli>(driver.first - start).count();
    std::printf("%-10s playback %.3f%% of a core per audio second, rendering alone %.3f%%: ratio %.2f; "
                "first buffer after %.2f ms\n",
        name, 100.0 * played / kSeconds, 100.0 * render / kSeconds, render > 0 ? played / render : 0.0, firstMs);
}

// The time from the start of a preview (or of plain playback, without effect) of the whole
// document to the first buffer the device is handed; the best of five.
double firstBufferMs(const audio::CEditState& document, processing::CServerSet& servers, const CcClassKey* key)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        sound::VirtualOptions options;
        options.speed = 20.0;
        TimedDriver driver(sound::MakeVirtualDriver(options));
        const audio::FrameRange all{0, kRate * kSeconds};
        const auto start = std::chrono::steady_clock::now();
        if (key) {
            processing::CPluginPreview preview(&driver);
            auto effect = audio::CEffectInstance::CreateFromKey(*key, &servers);
            effect->SetFormat(document.format);
            preview.Start(audio::CopyWithOwnEffects(document, &servers), effect, all, devices::PlaybackSettings{});
            while (!driver.seen.load())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            preview.Stop();
        } else {
            devices::CPlayback playback(&driver);
            playback.Start(audio::CopyWithOwnEffects(document, &servers), all, false, devices::PlaybackSettings{});
            while (!driver.seen.load())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            playback.Stop();
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(driver.first - start).count());
    }
    return best;
}

} // namespace

int main()
{
    processing::CServerSet servers;
    if (!servers.LoadServer(EFFECTS_LIBRARY)) {
        std::fprintf(stderr, "cannot load the effects server\n");
        return 1;
    }
    auto source = std::make_shared<ToneSource>();
    audio::CEditState plain;
    plain.format = source->GetSourceFormat();
    plain.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
    plain.AddSource(source);
    measure("plain", plain, servers);

    audio::CEditState echo;
    echo.format = plain.format;
    echo.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
    echo.AddSource(source);
    auto effect = audio::CEffectInstance::CreateFromKey({{0x51E7A004u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}}, &servers);
    effect->SetFormat(echo.format);
    echo.ApplyEffect({0, source->GetLength()}, effect);
    measure("echo", echo, servers);

    const CcClassKey echoKey{{0x51E7A004u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};
    const double plainStart = firstBufferMs(plain, servers, nullptr);
    const double previewStart = firstBufferMs(plain, servers, &echoKey);
    std::printf("start to first buffer, best of 5: playback %.2f ms, echo preview %.2f ms (%.2fx; target under 100 ms)\n",
        plainStart, previewStart, plainStart > 0 ? previewStart / plainStart : 0.0);
    return 0;
}
