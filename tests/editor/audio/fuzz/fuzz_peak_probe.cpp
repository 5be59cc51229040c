// Fuzzes peak-file probing and what follows a find: any file under a peak number must be
// taken, skipped or rebuilt without a crash, a hang or a leak, and records that are found
// must survive RewriteHeader (to longer and shorter paths) and CopyToNewPeakFile.
//
// Input: byte 0 = length L of the source path, byte 1 = flags, the rest = the peak file.
// The path is the L bytes at offset 32 of the peak file (so a file made for it can match),
// with "/" and NUL bytes made "_" in both, so it names nothing outside the current folder;
// a path that names no file has the stamps 0 and 0. Flag 1 probes ignoring stamps, flag 2
// puts a second copy, cut in half, under the next number, flags 4..7 pick the source length.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "editor/audio/PeakFiles.h"
#include "tests/editor/audio/fuzz/FuzzFolder.h"

using namespace quen;
using namespace quen::audio;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Runs the task on the calling thread.
class InlineRunner : public platform::TaskRunner {
public:
    platform::ProgressTask::Outcome run(platform::ProgressTask& task, const std::string&) override { return task.run(); }
};

std::vector<std::uint8_t> readAll(BaseIO& stream)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(0, stream.GetSize())));
    check(stream.Seek(0));
    if (!bytes.empty())
        check(stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t pathLength = data[0];
    const unsigned flags = data[1];
    std::vector<std::uint8_t> file(data + 2, data + size);
    for (std::size_t i = 32; i < file.size() && i < 32 + pathLength; ++i)
        if (file[i] == '/' || file[i] == 0)
            file[i] = '_';
    std::string path;
    for (std::size_t i = 0; i < pathLength; ++i)
        path += 32 + i < file.size() ? static_cast<char>(file[32 + i]) : 'p';

    const std::string dir = fuzz::folder();
    CPeakFileManager manager(dir);
    const std::uint32_t n = CPeakFileManager::HashPath(path);
    writeFile(manager.PeakFileName(n), file.data(), file.size());
    if (flags & 2)
        writeFile(manager.PeakFileName(n + 1), file.data(), file.size() / 2);

    const int probe = manager.ProbePeakFile(n, path, flags & 1);
    check(probe == CPeakFileManager::OtherFile || probe == CPeakFileManager::Belongs);

    std::uint32_t found = 0;
    if (auto peaks = manager.FindPeakFile(path, &found)) {
        check(!path.empty());
        const auto records = readAll(*peaks);
        check(manager.RewriteHeader(*peaks, path + "-saved-under-a-longer-name"));
        check(readAll(*peaks) == records);
        check(manager.RewriteHeader(*peaks, path.substr(0, path.size() / 2)));
        check(readAll(*peaks) == records);
        auto copy = manager.CopyToNewPeakFile(*peaks);
        check(copy != nullptr);
        check(readAll(*copy) == records);
    }

    // A source of 0..7 runs and a few frames, 16-bit stereo, from memory.
    const std::size_t frames = ((flags >> 4) & 7) * 256 + 17;
    std::vector<std::uint8_t> pcm(frames * 4);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::uint8_t>(i * 31 + flags);
    MemoryIO source;
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    check(source.AttachMemory(pcm.data(), pcm.size(), &format));
    InlineRunner runner;
    auto built = manager.OpenOrBuildPeaks(path, source, runner);
    check(built != nullptr);
    check(built->GetSize() == static_cast<std::int32_t>(frames / 256 * 16));
    built.reset();

    fuzz::emptyFolder();
    return 0;
}
