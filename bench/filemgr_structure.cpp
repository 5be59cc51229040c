// What the chunk walk before libsndfile costs when a long WAV file is opened.
//
// A WAV file of one hour of 16-bit stereo at 44.1 kHz (635 MB of PCM, written sparse, with a
// LIST chunk after the data as recorders write it) is opened by the manager's decoder core
//   - header only: Decoder::open, as OpenInput does before the editor reads anything;
//   - in full: Decoder::open and reads of 65,535 bytes (the editor's block copy size) to the
//     end, as the editor's first open reads it for its peaks;
// each with the chunk walk and without it, in the same run. The summary gives the ratio
// with / without for both; the target is a ratio below 1.01 for the full open.
// Usage: bench_filemgr_structure [FOLDER]   (default: the temporary folder)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "components/filemgr/src/ByteSource.h"
#include "components/filemgr/src/Decoder.h"

namespace {

using namespace apm::impl;

constexpr std::uint64_t Rate = 44100;
constexpr std::uint64_t PcmBytes = Rate * 3600 * 4;

std::string g_path;
std::map<std::string, double> g_seconds; // mean seconds per open, by name

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool writeFile(const std::string& path)
{
    std::vector<std::uint8_t> header = {'R', 'I', 'F', 'F'};
    std::vector<std::uint8_t> list = {'L', 'I', 'S', 'T', 26, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 6, 0, 0, 0,
        'H', 'o', 'u', 'r', '!', 0, 'I', 'S', 'F', 'T', 6, 0, 0, 0, 'b', 'e', 'n', 'c', 'h', 0};
    list[4] = static_cast<std::uint8_t>(list.size() - 8);
    put32(header, static_cast<std::uint32_t>(36 + PcmBytes + list.size()));
    const std::uint8_t format[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
    header.insert(header.end(), format, format + sizeof format);
    put32(header, Rate);
    put32(header, Rate * 4);
    const std::uint8_t rest[] = {4, 0, 16, 0, 'd', 'a', 't', 'a'};
    header.insert(header.end(), rest, rest + sizeof rest);
    put32(header, static_cast<std::uint32_t>(PcmBytes));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size())
        && ::pwrite(fd, list.data(), list.size(), static_cast<off_t>(header.size() + PcmBytes))
            == static_cast<ssize_t>(list.size());
    ::close(fd);
    return ok;
}

void openFile(benchmark::State& state, bool check, bool readAll)
{
    DecoderSetup setup;
    setup.displayPath = g_path;
    setup.extension = "wav";
    setup.checkStructure = check;
    std::vector<std::uint8_t> buffer(65535);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        Failure failure;
        auto decoder = Decoder::open(std::make_unique<FileSource>(::open(g_path.c_str(), O_RDONLY | O_CLOEXEC)), setup, failure);
        if (!decoder) {
            state.SkipWithError(failure.text.c_str());
            return;
        }
        if (readAll) {
            std::uint32_t got = 0;
            while (decoder->read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), got))
                bytes += got;
        }
        benchmark::DoNotOptimize(decoder.get());
    }
    state.SetBytesProcessed(bytes);
}

void BM_OpenHeader(benchmark::State& state) { openFile(state, state.range(0) != 0, false); }
void BM_OpenAndReadAll(benchmark::State& state) { openFile(state, state.range(0) != 0, true); }

BENCHMARK(BM_OpenHeader)->ArgName("checked")->Arg(0)->Arg(1)->MinTime(1.0);
BENCHMARK(BM_OpenAndReadAll)->ArgName("checked")->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                g_seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    g_path = folder + "/bench-structure-hour.wav";
    if (!writeFile(g_path)) {
        std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
        return 1;
    }
    // Once through the file first, so that neither side of a pair finds it colder.
    {
        const int fd = ::open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(1 << 20);
        while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ::unlink(g_path.c_str());
    std::printf("\nThe chunk walk against opening without it (same run), one hour of 16-bit stereo:\n");
    for (const char* name : {"BM_OpenHeader", "BM_OpenAndReadAll"}) {
        const std::string base = name;
        const auto without = g_seconds.find(base + "/checked:0" + (base == "BM_OpenAndReadAll" ? "/iterations:10" : "/min_time:1.000"));
        const auto with = g_seconds.find(base + "/checked:1" + (base == "BM_OpenAndReadAll" ? "/iterations:10" : "/min_time:1.000"));
        if (without != g_seconds.end() && with != g_seconds.end() && without->second > 0)
            std::printf("  %-18s %10.6f s with, %10.6f s without: ratio %.4f\n", name, with->second, without->second,
                with->second / without->second);
    }
    return 0;
}
