// Decoding throughput of the audio file plug-in manager against sox.
//
// Two files of 60 seconds of 16-bit stereo at 44.1 kHz (noise and tones, 10.6 MB of PCM)
// are written through the manager: a WAV and a FLAC (level 5). Each is then decoded
//   - by the manager, as the editor reads it: OpenInput, Start, reads of 65,535 bytes
//     (the editor's block copy size) until the end;
//   - by sox: `sox FILE -t raw /dev/null` (process start included).
// bytes_per_second is decoded PCM per second of wall time. The summary at the end gives
// the ratio manager / sox for each format; the target is a ratio of at least 1.
// sox must be installed (Debian: sox); without it the sox rows are skipped.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "platform/base/DynamicLibrary.h"

extern char** environ;

namespace {

constexpr std::uint32_t Rate = 44100;
constexpr std::uint32_t Channels = 2;
constexpr std::int64_t Frames = Rate * 60;
constexpr std::int64_t PcmBytes = Frames * Channels * 2;

template <typename T>
T* query(apm::IUnknown* object, const apm::Guid& iid)
{
    void* result = nullptr;
    return object && object->QueryInterface(iid, &result) == apm::S_Ok ? static_cast<T*>(result) : nullptr;
}

struct Setup {
    quen::platform::DynamicLibrary library;
    apm::IPluginManager* manager = nullptr;
    std::string folder;
    std::string wav;
    std::string flac;
    bool sox = false;
    std::string error;

    int item(std::int32_t kind, const char* id)
    {
        auto* list = query<apm::IPluginList>(manager, apm::IID_IPluginList);
        int found = -1;
        for (int i = 0; list && i < list->Count() && found < 0; ++i) {
            apm::IPluginItem* it = nullptr;
            if (list->GetItem(i, &it) && it) {
                if (it->Kind() == kind && std::strcmp(it->Id(), id) == 0)
                    found = i;
                it->Release();
            }
        }
        if (list)
            list->Release();
        return found;
    }

    bool write(const char* id, const std::string& path, const std::vector<std::uint8_t>& pcm)
    {
        auto* list = query<apm::IPluginList>(manager, apm::IID_IPluginList);
        apm::IPluginItem* it = nullptr;
        list->GetItem(item(apm::Kind_Output, id), &it);
        list->Release();
        auto* caps = query<apm::IOutputCaps>(it, apm::IID_IOutputCaps);
        it->Release();
        apm::IUnknown* filter = nullptr;
        apm::StreamFormat format{Rate, 16, Channels};
        bool ok = manager->CreateOutput(caps, &filter, &format, 0);
        auto* file = query<apm::IOutputFile>(filter, apm::IID_IOutputFile);
        auto* writer = query<apm::IDataWriter>(filter, apm::IID_IDataWriter);
        auto* control = query<apm::IStreamControl>(filter, apm::IID_IStreamControl);
        ok = ok && file->CreateFile(path.c_str()) && control->Start(0);
        for (std::size_t offset = 0; ok && offset < pcm.size(); offset += 65536)
            ok = writer->Write(pcm.data() + offset, static_cast<std::uint32_t>(std::min<std::size_t>(65536, pcm.size() - offset)));
        ok = ok && control->Stop(0);
        file->Release();
        writer->Release();
        control->Release();
        filter->Release();
        static_cast<apm::ICapsState*>(caps)->Release();
        return ok;
    }
};

int runQuiet(const std::vector<std::string>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Setup& setup()
{
    static Setup s = [] {
        Setup s;
        std::string pattern = (std::filesystem::temp_directory_path() / "quen-bench-filemgr-XXXXXX").string();
        ::mkdtemp(pattern.data());
        s.folder = pattern + "/";
        // The manager keeps its options in the registry: a fresh one, not the user's.
        ::setenv("QUEN_REGISTRY_DIR", s.folder.c_str(), 1);
        if (!s.library.load(FILEMGR_LIBRARY)) {
            s.error = s.library.errorText();
            return s;
        }
        auto entry = s.library.function<apm::GetAudioPluginMgrFunction>(apm::EntryPointName);
        if (!entry || !entry(&s.manager)) {
            s.error = "GetAudioPluginMgr failed";
            return s;
        }
        s.manager->LoadPlugins();
        std::vector<std::uint8_t> pcm(static_cast<std::size_t>(PcmBytes));
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0, 0.05);
        for (std::int64_t f = 0; f < Frames; ++f)
            for (std::uint32_t c = 0; c < Channels; ++c) {
                const double t = static_cast<double>(f) / Rate;
                const double x = 0.3 * std::sin(2 * M_PI * (220.0 * (c + 1)) * t) + 0.2 * std::sin(2 * M_PI * 3100.0 * t)
                    + noise(random);
                const auto s16 = static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0, 1.0) * 32767));
                std::memcpy(pcm.data() + (f * Channels + c) * 2, &s16, 2);
            }
        s.wav = s.folder + "bench.wav";
        s.flac = s.folder + "bench.flac";
        if (!s.write("wav", s.wav, pcm) || !s.write("flac", s.flac, pcm))
            s.error = "writing the test files failed";
        s.sox = runQuiet({"sox", "--version"}) == 0;
        return s;
    }();
    return s;
}

void decodeWithManager(benchmark::State& state, std::string Setup::*file)
{
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer(65535);
    std::int64_t decoded = 0;
    for (auto _ : state) {
        apm::IUnknown* stream = nullptr;
        if (!s.manager->OpenInput((s.*file).c_str(), 0, &stream, -1, 4096, 0, nullptr)) {
            state.SkipWithError("OpenInput failed");
            return;
        }
        auto* info = query<apm::IInputData>(stream, apm::IID_IInputData);
        auto* control = query<apm::IStreamControl>(stream, apm::IID_IStreamControl);
        control->Start(0);
        std::int64_t left = info->TotalBytes();
        while (left > 0) {
            std::uint32_t got = 0;
            const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(left, 65535));
            if (!info->Read(buffer.data(), want, &got))
                break;
            left -= got;
            decoded += got;
        }
        benchmark::DoNotOptimize(buffer.data());
        control->Stop(0);
        info->Release();
        control->Release();
        stream->Release();
    }
    state.SetBytesProcessed(decoded);
}

void decodeWithSox(benchmark::State& state, std::string Setup::*file)
{
    Setup& s = setup();
    if (!s.error.empty() || !s.sox) {
        state.SkipWithError(s.sox ? s.error.c_str() : "sox is not installed");
        return;
    }
    for (auto _ : state) {
        if (runQuiet({"sox", s.*file, "-t", "raw", "/dev/null"}) != 0) {
            state.SkipWithError("sox failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * PcmBytes);
}

void BM_ManagerDecode_WAV(benchmark::State& state) { decodeWithManager(state, &Setup::wav); }
void BM_SoxDecode_WAV(benchmark::State& state) { decodeWithSox(state, &Setup::wav); }
void BM_ManagerDecode_FLAC(benchmark::State& state) { decodeWithManager(state, &Setup::flac); }
void BM_SoxDecode_FLAC(benchmark::State& state) { decodeWithSox(state, &Setup::flac); }
BENCHMARK(BM_ManagerDecode_WAV)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SoxDecode_WAV)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ManagerDecode_FLAC)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SoxDecode_FLAC)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Collects bytes per second per benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.counters.count("bytes_per_second"))
                rates[run.benchmark_name()] = run.counters.at("bytes_per_second");
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nDecoding throughput, manager vs sox (same files, same run; target: not slower than sox)\n");
    for (const char* format : {"WAV", "FLAC"}) {
        const auto manager = reporter.rates.find(std::string("BM_ManagerDecode_") + format + "/min_time:1.000/real_time");
        const auto sox = reporter.rates.find(std::string("BM_SoxDecode_") + format + "/min_time:1.000/real_time");
        if (manager == reporter.rates.end() || sox == reporter.rates.end()) {
            std::printf("  %-4s  not measured\n", format);
            continue;
        }
        const double ratio = manager->second / sox->second;
        std::printf("  %-4s  manager %8.1f MB/s   sox %8.1f MB/s   ratio %.2f  %s\n", format, manager->second / 1e6,
                    sox->second / 1e6, ratio, ratio >= 1.0 ? "target met" : "TARGET MISSED");
    }
    benchmark::Shutdown();
    if (setup().manager) {
        setup().manager->Close();
        setup().manager->Release();
    }
    std::filesystem::remove_all(setup().folder);
    return 0;
}
