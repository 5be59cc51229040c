// Throughput of each effect of quen-effects.wpl, loaded with dlopen and driven through the
// component protocol as the editor renders: stereo float at 44.1 kHz in blocks of 4096
// frames from one buffer into another, over a section of AUDIO_SECONDS. Printed as multiples of real time
// (best of five passes). Targets: above 100x for every effect, above 1,000x for amplify,
// the fades, invert and swap. Every effect is driven through method 143, which serves them
// all (speed change gives out another length, the noise reducer lags its input); the noise
// reducer works against a flat stereo noise profile loaded through its state.
//
// Usage: bench_effects [AUDIO_SECONDS]   (default 600)

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "include/quen_processing.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int32_t kChannels = 2;
constexpr std::int32_t kBlockFrames = 4096;

// The state stream the noise profile is read from: bytes in memory.
struct ReadStream {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;

    static std::int32_t call(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t)
    {
        auto* self = static_cast<ReadStream*>(ref->object);
        auto* request = static_cast<QpStreamData*>(data);
        if (method != QP_STREAM_READ)
            return CC_UNKNOWN_METHOD;
        const std::size_t n = std::min(static_cast<std::size_t>(request->size), self->bytes.size() - self->position);
        std::memcpy(request->bytes, self->bytes.data() + self->position, n);
        self->position += n;
        request->done = static_cast<std::int32_t>(n);
        return CC_OK;
    }
};

// A flat noise profile for kChannels channels, 1025 bins, in the analysis' layout.
void loadFlatProfile(CcComponentRef& ref)
{
    ReadStream stream;
    stream.bytes = {0x9C, 0xFF, 50, 0, 1, 0, 0, 0, 2, 0, kChannels, 0, 0x01, 0x04};
    const float magnitude = 2.0f;
    for (int i = 0; i < 1025 * kChannels; ++i) {
        std::uint8_t raw[4];
        std::memcpy(raw, &magnitude, 4);
        stream.bytes.insert(stream.bytes.end(), raw, raw + 4);
    }
    CcComponentRef streamRef{&stream, QP_STATE_STREAM_KEY_INIT, &ReadStream::call, nullptr};
    ref.call(&ref, QP_LOAD_STATE, &streamRef, sizeof streamRef);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 600.0;
    void* library = dlopen(EFFECTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", EFFECTS_LIBRARY, dlerror());
        return 1;
    }
    auto count = reinterpret_cast<CcGetMatchCountFunction>(dlsym(library, "ccGetMatchCount"));
    auto create = reinterpret_cast<CcCreateInterfacesFunction>(dlsym(library, "ccCreateInterfaces"));
    const CcClassKey key = QP_PROCESSING_KEY_INIT;
    const std::int32_t effects = count(key.words[0], key.words[1], key.words[2], key.words[3]);

    const auto frames = static_cast<std::int32_t>(seconds * kRate);
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * kChannels);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    std::vector<float> output(static_cast<std::size_t>(2 * kBlockFrames + QP_RESIZED_SLACK) * kChannels);

    std::printf("%-20s %-12s %12s\n", "effect", "preset", "x real time");
    for (std::int32_t index = 0; index < effects; ++index) {
        for (int preset = -1; preset < 2; ++preset) {
            CcComponentRef ref{};
            if (create(key.words[0], key.words[1], key.words[2], key.words[3], index, &ref) != 1)
                continue;
            std::vector<char> name(256), presetName(200, '\0');
            QpText nameRequest{name.data(), 256, 0};
            ref.call(&ref, QP_DISPLAY_NAME, &nameRequest, sizeof nameRequest);
            std::int32_t presets = 0;
            ref.call(&ref, QP_PRESET_COUNT, &presets, sizeof presets);
            // Defaults, and the first two presets where the effect has them.
            if (preset >= presets || (preset == -1 && presets > 0 && std::string(name.data()) != "Echo")) {
                ref.destroy(&ref);
                continue;
            }
            if (preset >= 0) {
                QpPresetSelect select{preset, 0};
                ref.call(&ref, QP_SELECT_PRESET, &select, sizeof select);
                QpPresetName request{preset, 0, presetName.data(), 200, 0};
                ref.call(&ref, QP_PRESET_NAME, &request, sizeof request);
            } else {
                presetName.assign({'(', 'd', 'e', 'f', 'a', 'u', 'l', 't', ')', '\0'});
            }
            QpFormat format{kRate, kChannels, 16};
            ref.call(&ref, QP_SET_FORMAT, &format, sizeof format);
            std::int32_t length = frames;
            ref.call(&ref, QP_SET_SECTION_LENGTH, &length, sizeof length);
            if (std::string(name.data()) == "Noise reducer")
                loadFlatProfile(ref);
            double ratio = 1.0;
            ref.call(&ref, QP_LENGTH_RATIO, &ratio, sizeof ratio);
            const auto room = static_cast<std::int32_t>(std::ceil(kBlockFrames * ratio)) + QP_RESIZED_SLACK;

            double best = 0.0;
            for (int round = 0; round < 5; ++round) {
                ref.call(&ref, QP_RESET, nullptr, 0);
                const auto start = Clock::now();
                for (std::int32_t at = 0; at <= frames; at += kBlockFrames) {
                    // The last call, of 0 frames at the section's end, drains what lags.
                    QpResizedData data{block.data(), output.data(), std::min(kBlockFrames, frames - at), at, room, 0};
                    ref.call(&ref, QP_PROCESS_RESIZED, &data, sizeof data);
                }
                const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
                best = std::max(best, seconds / elapsed);
            }
            std::printf("%-20s %-12s %12.0f\n", name.data(), presetName.data(), best);
            ref.destroy(&ref);
        }
    }
    dlclose(library);
    return 0;
}
