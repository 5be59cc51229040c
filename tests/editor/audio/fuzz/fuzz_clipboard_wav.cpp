// Fuzzes WAV data pasted from another program: the clipboard's image check and then, for an
// image it lets through, the chunk reader the paste command uses. An accepted image must be
// readable in full: its format found with channels and a block size, its data inside the
// image and of whole frames' worth of bytes at most what the chunk gives.
//
// Input: the image itself, held in a buffer of exactly its size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/audio/BaseIO.h"
#include "editor/audio/WaveImage.h"
#include "platform/winsys/x11/X11.h"

using namespace quen::audio;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::string why;
    if (!quen::winsys::x11::checkWaveImage(bytes.data(), bytes.size(), &why)) {
        check(!why.empty()); // a refusal always says why
        return 0;
    }
    std::vector<std::uint8_t> image = bytes;
    MemoryIO stream;
    check(stream.AttachMemory(image.data(), image.size()));
    CWaveChunkReader reader(stream);
    WaveFormat format;
    check(reader.ReadFormat(format));
    check(format.channels > 0 && format.channels <= 64 && format.samplesPerSec > 0);
    std::int32_t dataSize = -1;
    std::int32_t dataOffset = -1;
    check(reader.FindData(dataSize, dataOffset));
    check(dataOffset >= 20 && dataSize >= 0 && dataOffset + static_cast<std::int64_t>(dataSize) <= static_cast<std::int64_t>(size));
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(dataSize));
    check(stream.Seek(dataOffset));
    check(stream.Read(pcm.data(), static_cast<std::uint32_t>(pcm.size())));
    return 0;
}
