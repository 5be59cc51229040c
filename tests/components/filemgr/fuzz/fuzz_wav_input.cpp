// Fuzz target of the WAV input path: any bytes go through libsndfile into the manager's
// decoder, which must refuse them with a message or decode them, reading and seeking
// within the length it reports, without a sanitizer report.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "components/filemgr/src/ByteSource.h"
#include "components/filemgr/src/Decoder.h"

using namespace apm::impl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DecoderSetup setup;
    setup.displayPath = "fuzz.wav";
    setup.extension = "wav";
    setup.blockFrames = 512;
    // The WAV path only: other formats are refused as a manager without their plug-in would.
    setup.accept = [](const FormatDef& format, Failure& refusal) {
        if (std::strcmp(format.id, "wav") == 0)
            return true;
        refusal.set(apm::Error_NoPlugin, "not a WAV file");
        return false;
    };
    Failure failure;
    auto decoder = Decoder::open(std::make_unique<MemorySource>(data, size), setup, failure);
    if (!decoder) {
        if (failure.text.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    const std::int64_t total = decoder->totalBytes();
    if (total < 0 || decoder->blockAlign() == 0 || total % decoder->blockAlign() != 0)
        __builtin_trap();

    // Read a bounded amount in uneven pieces; never more than the length, never a success
    // that delivers nothing.
    std::vector<std::uint8_t> buffer(70000);
    const std::int64_t limit = std::min<std::int64_t>(total, 1 << 22);
    std::int64_t done = 0;
    std::uint32_t piece = 1 + (size % 65535);
    while (done < limit) {
        std::uint32_t got = 0;
        const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(piece, limit - done));
        if (!decoder->read(buffer.data(), want, got))
            __builtin_trap(); // within the length every read delivers
        if (got == 0 || got > want)
            __builtin_trap();
        done += got;
        piece = piece * 7 % 65535 + 1;
    }
    // Seeks to a few places and one read each.
    const std::int64_t frames = decoder->frames();
    for (const std::int64_t frame : {frames / 2, frames - 1, std::int64_t{0}, frames}) {
        if (frame < 0)
            continue;
        if (!decoder->seekFrame(frame))
            __builtin_trap();
        std::uint32_t got = 0;
        const bool ok = decoder->read(buffer.data(), 4096, got);
        if (frame == frames ? ok : !ok)
            __builtin_trap();
    }
    std::uint32_t got = 0;
    if (decoder->seekFrame(frames + 1) || decoder->read(buffer.data(), 0, got))
        __builtin_trap();
    return 0;
}
