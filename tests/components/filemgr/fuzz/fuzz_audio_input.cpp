// Fuzz target of the audio input path: any bytes go through the chunk check and libsndfile
// into the manager's decoder, which must refuse them with a message or decode them, reading
// and seeking within the length it reports, without a sanitizer report and in bounded time
// (libFuzzer's -timeout makes a hang a finding).
//
// One source, one executable per group of formats: FUZZ_FORMATS names the plug-ins of the
// target ("wav", "aiff,au,caf,w64" ...). With more than one, the input's first byte picks
// the plug-in that is asked for (as OpenInput with an item index), the rest is the file.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "components/filemgr/src/ByteSource.h"
#include "components/filemgr/src/Decoder.h"

using namespace apm::impl;

namespace {

std::vector<const FormatDef*> targetFormats()
{
    std::vector<const FormatDef*> formats;
    std::stringstream list(FUZZ_FORMATS);
    std::string id;
    while (std::getline(list, id, ','))
        if (const FormatDef* format = findFormat(id))
            formats.push_back(format);
    if (formats.empty())
        __builtin_trap();
    return formats;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<const FormatDef*> formats = targetFormats();
    const FormatDef* wanted = formats.front();
    if (formats.size() > 1) {
        if (size == 0)
            return 0;
        wanted = formats[data[0] % formats.size()];
        ++data;
        --size;
    }
    DecoderSetup setup;
    setup.extension = wanted->readExtensions.front();
    setup.displayPath = std::string("fuzz.") + setup.extension;
    setup.blockFrames = 512;
    // The plug-in asked for only: other formats are refused as that plug-in would refuse them.
    setup.accept = [wanted](const FormatDef& format, Failure& refusal) {
        if (&format == wanted)
            return true;
        refusal.set(apm::Error_NoPlugin, "not the format asked for");
        return false;
    };
    Failure failure;
    // An exact-size copy, so AddressSanitizer sees any byte read past the file.
    const std::vector<std::uint8_t> file(data, data + size);
    auto decoder = Decoder::open(std::make_unique<MemorySource>(file.data(), file.size()), setup, failure);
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
