// Recording from the virtual input (its 1 kHz sine), stereo 48 kHz 24-bit.
//
// 1. At real speed for SECONDS (default 10): the process CPU time of a recording run that
//    stores everything (raw file and peaks in FOLDER, default the system's temporary folder),
//    as a share of one core, beside the same time for the input read alone by the recorder
//    (no conversion, peaks or storing), measured in the same run; and their ratio.
// 2. At 20 times real speed for LONG_MINUTES (default 10) of audio while two threads keep
//    both cores busy (as a view repainting without pause would): buffers captured, stored and
//    dropped by the input (target: none dropped).
//
// bench_devices_recording [FOLDER] [SECONDS] [LONG_MINUTES]

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "editor/devices/RecordingSession.h"
#include "editor/devices/WaveInRecorder.h"
#include "platform/base/Paths.h"

using namespace quen;

namespace {

const sound::PcmFormat kFormat{48000, 2, 24};

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<sound::Driver> virtualDriver(double speed)
{
    sound::VirtualOptions options;
    options.speed = speed;
    return sound::MakeVirtualDriver(options);
}

// CPU seconds per audio second of the input read alone.
double inputAlone(double seconds)
{
    auto driver = virtualDriver(1.0);
    const std::uint32_t frames = devices::RecordingFramesPerBuffer(kFormat.sampleRate);
    devices::CWaveInRecorder recorder(driver.get(), kFormat, sound::kDefaultDevice, frames, 32);
    std::vector<std::uint8_t> buffer(recorder.BufferBytes());
    if (recorder.Open() != devices::CWaveInRecorder::Ok)
        return -1;
    const auto buffers = static_cast<int>(seconds * kFormat.sampleRate / frames);
    const double before = cpuSeconds();
    for (int i = 0; i < buffers; ++i)
        if (recorder.Read(buffer.data()) != devices::CWaveInRecorder::Ok)
            return -1;
    const double used = cpuSeconds() - before;
    recorder.Close();
    return used / (double(buffers) * frames / kFormat.sampleRate);
}

struct RunFigures {
    double cpuPerSecond = -1;
    std::int64_t captured = 0;
    std::int64_t storedBuffers = 0;
    std::uint32_t dropped = 0;
};

RunFigures recordRun(const std::string& folder, double speed, double audioSeconds, int busyThreads)
{
    auto driver = virtualDriver(speed);
    devices::CRecordingSession::Options options;
    options.driver = driver.get();
    options.format = kFormat;
    options.outputDevice = 99; // no monitoring
    options.tempFolder = folder;
    options.peakFolder = folder;
    devices::CRecordingSession session(options);
    RunFigures figures;
    if (!session.CreateStreams())
        return figures;
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < busyThreads; ++i)
        busy.emplace_back([&stop] {
            volatile double sink = 0;
            while (!stop.load(std::memory_order_relaxed))
                for (int k = 0; k < 10000; ++k)
                    sink = sink + std::sqrt(double(k));
        });
    const auto wanted = static_cast<std::int64_t>(audioSeconds * kFormat.sampleRate);
    const double before = cpuSeconds();
    session.Record();
    session.Start();
    while (!session.IsFinished() && session.FramesRecorded() < wanted)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    session.Stop();
    const double used = cpuSeconds() - before;
    stop = true;
    for (auto& thread : busy)
        thread.join();
    figures.cpuPerSecond = busyThreads ? -1 : used / (double(session.FramesRecorded()) / kFormat.sampleRate);
    figures.captured = session.BuffersCaptured();
    figures.storedBuffers = session.FramesRecorded() / session.FramesPerBuffer();
    figures.dropped = session.DroppedBuffers();
    session.Discard();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : platform::tempFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const double minutes = argc > 3 ? std::atof(argv[3]) : 10.0;

    std::printf("recording stereo 48 kHz 24-bit from the virtual input into %s\n", folder.c_str());
    const double alone = inputAlone(seconds);
    const RunFigures run = recordRun(folder, 1.0, seconds, 0);
    std::printf("real speed, %.0f s: recording %.3f%% of a core, input alone %.3f%%, ratio %.2f\n", seconds,
        100 * run.cpuPerSecond, 100 * alone, alone > 0 ? run.cpuPerSecond / alone : 0.0);
    std::printf("  buffers captured %lld, stored %lld, dropped %u\n", static_cast<long long>(run.captured),
        static_cast<long long>(run.storedBuffers), run.dropped);

    const RunFigures fast = recordRun(folder, 20.0, minutes * 60, 2);
    std::printf("speed 20, %.0f min of audio beside 2 busy threads: buffers captured %lld, stored %lld, dropped %u\n",
        minutes, static_cast<long long>(fast.captured), static_cast<long long>(fast.storedBuffers), fast.dropped);
    return fast.dropped == 0 && run.dropped == 0 ? 0 : 1;
}
