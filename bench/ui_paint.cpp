// The wave view's paint time against the document's length: a 1600 x 600 view of a
// one-minute and of a ten-hour stereo document, at "show all" and at three zoom levels
// (10 s across, 1 s across, 800 frames across), each painted many times through the
// window system (back buffer, copy to the window). The documents are made up on the spot
// (a tone under a slow envelope) so that nothing but the view's own reading and drawing is
// timed; their peak blocks cost what reading a peak file costs per entry.
//
//   bench_ui_paint                      the timings
//   bench_ui_paint FILE FOLDER          also pictures of FILE's view in FOLDER (show all,
//                                       zoomed to samples, with a selection)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/audio/MediaStream.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/headless/Headless.h"
#ifdef FILEMGR_LIBRARY
#include "bench/ManagerSupport.h"
#include "editor/audio/PCMAudio.h"
#endif

namespace {

using namespace quen;
using namespace quen::winsys;
using audio::FramePos;
using audio::FrameRange;
using bench::Clock;
using bench::secondsSince;

constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 600;

// A stereo tone under an envelope that changes every few seconds. Peak entries come from
// the envelope directly, so a read of n entries costs n steps, as a peak file read does.
class ToneStream final : public audio::CMediaStream {
public:
    explicit ToneStream(FramePos length) : m_length(length)
    {
        m_format = audio::WaveFormat::Pcm(44'100, 16, 2).FloatView();
    }
    std::int32_t GetFrameBytes() const override { return m_format.blockAlign; }
    std::int64_t GetFloatSize() const override { return std::int64_t{m_length} * m_format.blockAlign; }
    FramePos GetLength() const override { return m_length; }
    audio::SampleBlock GetSamples(FrameRange range) override
    {
        audio::SampleBlock block;
        block.frames = range.Length();
        block.channels = 2;
        block.samples.resize(static_cast<std::size_t>(range.Length()) * 2);
        ReadSamples(range, block.samples.data());
        return block;
    }
    bool ReadSamples(FrameRange range, float* out) override
    {
        for (std::int64_t f = range.start; f < range.end; ++f) {
            const float v = f < 0 || f >= m_length ? 0.0f : Envelope(f) * static_cast<float>(std::sin(f * 0.0627));
            *out++ = v;
            *out++ = -0.7f * v;
        }
        return true;
    }
    audio::PeakBlock GetPeaks(FrameRange range, bool fromPeakFile) override
    {
        audio::PeakBlock block;
        block.channels = 2;
        block.framesPerEntry = fromPeakFile ? 256 : 1;
        block.count = std::max(1, range.Length() / block.framesPerEntry);
        block.values.resize(static_cast<std::size_t>(block.count) * 4);
        for (std::int32_t e = 0; e < block.count; ++e) {
            const std::int64_t f = (range.start / block.framesPerEntry + e) * std::int64_t{block.framesPerEntry};
            const float a = f < m_length ? Envelope(f) : 0.0f;
            float* v = block.values.data() + static_cast<std::size_t>(e) * 4;
            v[0] = -a;
            v[1] = a;
            v[2] = -0.7f * a;
            v[3] = 0.7f * a;
        }
        return block;
    }
    audio::WaveFormat GetFormat() const override { return m_format; }
    audio::WaveFormat GetSourceFormat() const override { return m_format; }

private:
    static float Envelope(std::int64_t frame)
    {
        const std::int64_t second = frame / 44'100;
        return 0.15f + 0.8f * static_cast<float>((second * 7919) % 97) / 97.0f *
                           static_cast<float>(0.6 + 0.4 * std::sin(static_cast<double>(frame) * 1e-5));
    }
    FramePos m_length;
    audio::WaveFormat m_format;
};

class Host {
public:
    Host()
    {
        registerClass({"QuenBenchHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        m_window = createWindow("QuenBenchHost", "", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
            ViewWidth, ViewHeight);
        view.Create(m_window, 59648);
    }
    ~Host() { destroyWindow(m_window); }
    void pump()
    {
        Message msg;
        while (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
            translateMessage(msg);
            dispatchMessage(msg);
        }
    }
    // One whole paint of the view: back buffer and copy.
    void paint()
    {
        invalidateRect(view.Handle(), nullptr, false);
        updateWindow(view.Handle());
    }
    ui::CWaveView view;

private:
    WindowHandle m_window;
};

struct Level {
    const char* name;
    FramePos width; // 0 = the whole document
};

// Median milliseconds of a whole paint at each level.
std::vector<double> timeLevels(Host& host, const std::vector<Level>& levels, FramePos length, double& firstPaintMs)
{
    host.view.AdoptSource(std::make_shared<ToneStream>(length));
    auto start = Clock::now();
    host.paint(); // the first paint at "show all" builds the document's summary of peaks
    firstPaintMs = secondsSince(start) * 1000.0;
    std::vector<double> result;
    for (const Level& level : levels) {
        if (level.width == 0)
            host.view.SetViewRange({0, length});
        else
            host.view.SetViewRange({length / 2, length / 2 + level.width});
        host.pump();
        std::vector<double> times;
        for (int i = 0; i < 40; ++i) {
            start = Clock::now();
            host.paint();
            times.push_back(secondsSince(start) * 1000.0);
        }
        std::sort(times.begin(), times.end());
        result.push_back(times[times.size() / 2]);
    }
    return result;
}

#ifdef FILEMGR_LIBRARY
int pictures(Host& host, const std::string& file, const std::string& folder)
{
    const bench::LoadedManager loaded(FILEMGR_LIBRARY);
    apm::IPluginManager* manager = loaded.get();
    if (!manager) {
        std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return 1;
    }
    audio::SourceServices services;
    services.manager = manager;
    services.peakFolder = folder;
    services.tempFolder = folder;
    {
        auto source = audio::CPCMAudio::OpenFile(services, file);
        if (!source) {
            std::fprintf(stderr, "cannot open %s\n", file.c_str());
            return 1;
        }
        const FramePos length = source->GetLength();
        host.view.AdoptSource(source);
        const auto save = [&](const char* name) {
            std::string error;
            if (!headless::saveWindowPng(host.view.Handle(), folder + name, &error))
                std::fprintf(stderr, "%s\n", error.c_str());
            else
                std::printf("wrote %s%s\n", folder.c_str(), name);
        };
        save("view-all.png");
        host.view.SetViewRange({length / 3, length / 3 + 240});
        host.view.SetSelection({length / 3 + 60, length / 3 + 150});
        save("view-samples.png");
        host.view.SetViewRange({length / 3, length / 3 + 900});
        save("view-samples-900.png");
        host.view.SetViewRange({0, length});
        host.view.SetSelection({length / 4, length / 2});
        save("view-selection.png");
        host.view.SetViewRange({length / 5, length / 5 + 44'100 / 2});
        host.view.SetSelection({length / 5 + 44'100 / 8, length / 5 + 44'100 / 8});
        save("view-half-second.png");
        host.view.AdoptDocument(nullptr);
    }
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QUEN_WINSYS", "headless", 1);
    bench::RunFolder registry(1, argv, "quen-bench-ui");
    ::setenv("QUEN_REGISTRY_DIR", registry.path().c_str(), 1);
    Host host;

    if (argc > 2) {
#ifdef FILEMGR_LIBRARY
        return pictures(host, argv[1], platform::withTrailingSlash(argv[2]));
#else
        std::fprintf(stderr, "built without the audio file plug-in manager\n");
        return 1;
#endif
    }

    const std::vector<Level> levels = {
        {"show all", 0}, {"10 s across", 441'000}, {"1 s across", 44'100}, {"800 frames across", 800}};
    const FramePos minute = 44'100 * 60;
    const FramePos tenHours = 44'100 * 36'000;
    double firstMinute = 0;
    double firstTenHours = 0;
    const auto shortTimes = timeLevels(host, levels, minute, firstMinute);
    const auto longTimes = timeLevels(host, levels, tenHours, firstTenHours);

    std::printf("wave view paint, %d x %d, stereo 44.1 kHz, median of 40 paints (ms)\n", ViewWidth, ViewHeight);
    std::printf("%-20s %12s %12s %8s\n", "level", "1 minute", "10 hours", "ratio");
    bool ok = true;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double ratio = longTimes[i] / shortTimes[i];
        std::printf("%-20s %12.2f %12.2f %8.2f\n", levels[i].name, shortTimes[i], longTimes[i], ratio);
        ok = ok && ratio <= 1.5 && longTimes[i] < 1000.0 / 60.0 && shortTimes[i] < 1000.0 / 60.0;
    }
    std::printf("first paint (builds the peak summary): 1 minute %.1f ms, 10 hours %.1f ms\n", firstMinute,
        firstTenHours);
    std::printf("%s: 10-hour paints within 1.5x of 1-minute paints, every paint under 16.7 ms\n",
        ok ? "met" : "NOT met");
    return 0;
}
