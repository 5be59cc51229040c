// Saving a one-hour stereo 16-bit document (one plain source) as the editor does it: the
// document rendered in 16,384-frame blocks, converted to PCM and written through the audio
// file manager's writer into a new file that is moved into place when complete. Beside it,
// in the same run: `cp` of a WAV of the same audio (target: the WAV save within 1.5x; also
// shown against cp followed by a sync of the copy, as the save syncs its file) and
// `flac -5` of that WAV (target: the FLAC save within 1.2x). Each figure is the best of
// three rounds; nothing asserts on time.
//
// Usage: bench_ui_saving [FOLDER]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end).

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchSupport.h"
#include "bench/ManagerSupport.h"
#include "editor/audio/DocumentWriter.h"
#include "editor/audio/EditState.h"
#include "editor/audio/FilteredIO.h"
#include "editor/audio/PCMAudio.h"
#include "platform/base/DynamicLibrary.h"
#include "platform/base/File.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::secondsSince;

namespace {

void put16(platform::File& file, std::uint16_t v)
{
    file.write(&v, 2);
}
void put32(platform::File& file, std::uint32_t v)
{
    file.write(&v, 4);
}

// Index in the manager's plug-in list of the writer of that name (wav, flac).
int writerFor(apm::IPluginManager* manager, const std::string& extension)
{
    PluginRef<apm::IPluginList> list = QueryPlugin<apm::IPluginList>(manager, apm::IID_IPluginList);
    if (!list)
        return -1;
    for (std::int32_t i = 0; i < list->Count(); ++i) {
        PluginRef<apm::IPluginItem> item;
        if (list->GetItem(i, item.put()) && item && item->Kind() == apm::Kind_Output && item->Id()
            && extension == item->Id())
            return i;
    }
    return -1;
}

// One save of the document to path through the writer of item; its wall time.
double save(apm::IPluginManager* manager, int item, const CEditState& document, const std::string& path)
{
    const auto start = Clock::now();
    FilteredOutput writer(manager, item, document.format);
    std::string error;
    if (!writer.OpenWrite(path, error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    CEditState copy;
    copy.format = document.format;
    for (const auto& source : document.sources)
        copy.AddSource(source);
    copy.pieces = document.pieces;
    CDocumentWriteTask task(std::move(copy), writer, document.format);
    if (task.run() != platform::ProgressTask::Outcome::Completed || !writer.Finish()) {
        std::fprintf(stderr, "the save of %s failed (%s)\n", path.c_str(), task.Failure().c_str());
        std::exit(1);
    }
    return secondsSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    bench::RunFolder folder(argc, argv, "quen-bench-saving");
    ::setenv("QUEN_REGISTRY_DIR", folder.path().c_str(), 1);
    constexpr std::uint32_t rate = 44100;
    const std::int64_t frames = std::int64_t{rate} * 3600;
    const std::string wav = folder.path() + "hour.wav";
    {
        platform::File file(wav, platform::File::Create | platform::File::ReadWrite);
        const auto bytes = static_cast<std::uint32_t>(frames * 4);
        file.write("RIFF", 4);
        put32(file, 36 + bytes);
        file.write("WAVEfmt ", 8);
        put32(file, 16);
        put16(file, 1);
        put16(file, 2);
        put32(file, rate);
        put32(file, rate * 4);
        put16(file, 4);
        put16(file, 16);
        file.write("data", 4);
        put32(file, bytes);
        bench::writeToneFrames(file, frames);
    }
    bench::LoadedManager manager(FILEMGR_LIBRARY);
    if (!manager.get()) {
        std::fprintf(stderr, "no manager: %s\n", manager.error().c_str());
        return 1;
    }
    const WaveFormat format = WaveFormat::Pcm(rate, 16, 2);
    SourceServices services;
    services.peakFolder = folder.path();
    services.tempFolder = folder.path();
    // The document reads the WAV's samples (past its 44-byte header) as one source.
    auto io = FileIO::Open(wav, platform::File::Read, 44);
    io->format = format;
    auto source = CPCMAudio::Create(services);
    if (!source->Attach(std::move(io))) {
        std::fprintf(stderr, "cannot open the source\n");
        return 1;
    }
    CEditState document;
    document.format = format;
    document.AddSource(source);
    document.pieces.emplace_back(source.get(), FrameRange{0, static_cast<FramePos>(frames)});

    const int wavItem = writerFor(manager.get(), "wav");
    const int flacItem = writerFor(manager.get(), "flac");
    if (wavItem < 0 || flacItem < 0) {
        std::fprintf(stderr, "the manager has no WAV or FLAC writer\n");
        return 1;
    }
    const bool haveFlac = std::system("command -v flac >/dev/null 2>&1") == 0 && !std::getenv("QUEN_BENCH_WAV_ONLY");
    double cpBest = 1e9, cpSyncBest = 1e9, wavBest = 1e9, flacToolBest = 1e9, flacBest = 1e9;
    for (int round = 0; round < (std::getenv("QUEN_BENCH_ROUNDS") ? std::atoi(std::getenv("QUEN_BENCH_ROUNDS")) : 3); ++round) {
        cpBest = std::min(cpBest, bench::timeCommand("cp " + bench::quoted(wav) + " " + bench::quoted(folder.path() + "copy.wav")));
        // The editor syncs what it saved before moving it into place; cp does not.
        cpSyncBest = std::min(cpSyncBest, bench::timeCommand("cp " + bench::quoted(wav) + " " + bench::quoted(folder.path() + "synced.wav")
            + " && sync " + bench::quoted(folder.path() + "synced.wav")));
        wavBest = std::min(wavBest, save(manager.get(), wavItem, document, folder.path() + "saved.wav"));
        if (haveFlac)
            flacToolBest = std::min(flacToolBest, bench::timeCommand("flac -5 -f -s -o " + bench::quoted(folder.path() + "tool.flac")
                + " " + bench::quoted(wav)));
        if (haveFlac)
            flacBest = std::min(flacBest, save(manager.get(), flacItem, document, folder.path() + "saved.flac"));
    }
    std::printf("one hour of 16-bit stereo, best of 3\n");
    std::printf("  cp of the WAV           %8.3f s\n", cpBest);
    std::printf("  cp, then sync the copy  %8.3f s\n", cpSyncBest);
    std::printf("  save as WAV             %8.3f s   %.2fx cp (target 1.5x), %.2fx cp and sync\n", wavBest, wavBest / cpBest,
        wavBest / cpSyncBest);
    if (haveFlac) {
        std::printf("  flac -5 of the WAV      %8.3f s\n", flacToolBest);
        std::printf("  save as FLAC            %8.3f s   %.2fx flac -5 (target 1.2x)\n", flacBest, flacBest / flacToolBest);
    } else {
        std::printf("  save as FLAC            %8.3f s   (no flac program to compare with)\n", flacBest);
    }
    return 0;
}
