// Appending 1 GB of blocks to a store file, writing its directory, flushing it to the disk
// and reopening it (Load), beside `dd if=/dev/zero bs=1M count=1024 conv=fdatasync` into
// the same folder in the same run. Target: the store runs at least at half dd's speed.
//
// Usage: bench_audio_store [FOLDER] [MEGABYTES]
//   FOLDER defaults to a new folder in $TMPDIR (removed at the end); MEGABYTES to 1024.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "editor/audio/TempStore.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"

using namespace quen;
using namespace quen::audio;
using bench::Clock;
using bench::quoted;
using bench::secondsSince;

namespace {

// The directory of the benchmark's document: the blocks it holds, reopened on load as a
// document's sources would be.
class BlockList : public StoreDirectoryContent {
public:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    std::vector<std::unique_ptr<RaffIO>> opened;

    void Clear() override
    {
        blocks.clear();
        opened.clear();
    }
    bool WriteEditState(StoreWriter& out, std::uint32_t) override
    {
        out.WriteU32(static_cast<std::uint32_t>(blocks.size()));
        for (const auto& [offset, length] : blocks) {
            out.WriteU32(offset);
            out.WriteU32(length);
        }
        return out.Ok();
    }
    bool ReadEditState(StoreReader& in, std::uint32_t) override
    {
        std::uint32_t count = 0;
        if (!in.ReadCount(count, 8))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t offset = 0, length = 0;
            if (!in.ReadU32(offset) || !in.ReadU32(length))
                return false;
            auto block = in.Store()->OpenBlock(offset, length);
            if (!block)
                return false;
            blocks.emplace_back(offset, length);
            opened.push_back(std::move(block));
        }
        return true;
    }
    std::uint32_t HistoryCount(HistoryList) override { return 0; }
    HistoryEntryHeader HistoryEntry(HistoryList, std::uint32_t) override { return {}; }
    bool WriteHistoryPieces(HistoryList, std::uint32_t, StoreWriter&, std::uint32_t) override { return true; }
    bool ReadHistoryEntry(HistoryList, HistoryEntryHeader, StoreReader&, std::uint32_t) override { return false; }
};

} // namespace

int main(int argc, char** argv)
{
    const bench::RunFolder run(argc, argv, "quen-bench-store");
    const std::string& folder = run.path();
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 1024;
    const double total = static_cast<double>(megabytes) * 1048576.0;
    const std::uint32_t blockSize = 1048576;
    std::vector<unsigned char> block(blockSize);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 131 + 7);

    double ddBest = 1e30;
    double storeBest = 1e30;
    double appendBest = 1e30;
    double loadBest = 1e30;
    for (int round = 0; round < 2; ++round) {
        const std::string ddFile = folder + "dd.bin";
        const std::string dd = "dd if=/dev/zero of=" + quoted(ddFile) + " bs=1M count=" + std::to_string(megabytes)
            + " conv=fdatasync status=none";
        const auto ddStart = Clock::now();
        if (std::system(dd.c_str()) != 0) {
            std::fprintf(stderr, "dd failed\n");
            return 1;
        }
        ddBest = std::min(ddBest, secondsSince(ddStart));
        std::filesystem::remove(ddFile);

        const std::string storeFile = folder + "bench.qcg";
        FixedTempFolder temp(folder);
        const auto start = Clock::now();
        {
            CTempStore store(temp);
            // Attached, so the file stays when the store closes and can be reopened.
            store.Attach(std::make_unique<platform::File>(storeFile, platform::File::Create | platform::File::Exclusive));
            BlockList content;
            for (int i = 0; i < megabytes; ++i) {
                auto raff = store.InsertBlock(blockSize);
                if (!raff || !raff->Write(block.data(), blockSize)) {
                    std::fprintf(stderr, "append failed\n");
                    return 1;
                }
                content.blocks.emplace_back(static_cast<std::uint32_t>(raff->GetBlockOffset()), blockSize);
            }
            if (!store.WriteDirectory(content, {0, 1}, {0, 1}))
                return 1;
            store.GetFile()->flush();
        }
        const double append = secondsSince(start);
        const auto loadStart = Clock::now();
        auto reopened = std::make_unique<CTempStore>(temp);
        BlockList content;
        FrameRange first, second;
        if (!reopened->Load(storeFile, content, first, second) || content.blocks.size() != static_cast<std::size_t>(megabytes)) {
            std::fprintf(stderr, "reopening failed\n");
            return 1;
        }
        unsigned char check[16];
        if (!content.opened.back()->Read(check, sizeof check) || check[5] != block[5])
            return 1;
        const double load = secondsSince(loadStart);
        content.Clear();
        reopened.reset(); // the loaded file was taken over and goes with its store
        appendBest = std::min(appendBest, append);
        loadBest = std::min(loadBest, load);
        storeBest = std::min(storeBest, append + load);
    }
    const double ddRate = total / 1e6 / ddBest;
    const double storeRate = total / 1e6 / storeBest;
    std::printf("dd (1 MiB blocks, fdatasync) : %.3f s (%.0f MB/s)\n", ddBest, ddRate);
    std::printf("store append + flush         : %.3f s\n", appendBest);
    std::printf("store reopen (Load)          : %.3f s\n", loadBest);
    std::printf("store total                  : %.3f s (%.0f MB/s)\n", storeBest, storeRate);
    std::printf("ratio store/dd speed         : %.2f (target: at least 0.5)\n", storeRate / ddRate);

    return 0;
}
