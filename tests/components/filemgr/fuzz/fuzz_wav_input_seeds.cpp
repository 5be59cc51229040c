// Writes the seed corpus of fuzz_wav_input into a folder: small WAV files of every coding
// the WAV input path meets, made with libsndfile, plus layouts with extra chunks.
// Usage: fuzz_wav_input_seeds FOLDER

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reads a whole file in 4 KiB pieces; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> readAll(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(f);
    }
    return bytes;
}

// When the path cannot be opened, nothing is written and nothing is reported.
void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Writes `frames` interleaved frames of 0.6 · sin(0.07 · i) with libsndfile. It returns false only
// when sf_open refuses the format, channel count or rate.
bool make(const std::string& path, int format, int channels, int rate, int frames)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<double> samples(static_cast<std::size_t>(frames) * channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.6 * std::sin(static_cast<double>(i) * 0.07);
    sf_writef_double(file, samples.data(), frames);
    sf_close(file);
    return true;
}

// Inserts a chunk before "data".
std::vector<std::uint8_t> withChunk(std::vector<std::uint8_t> bytes, const char* id, std::vector<std::uint8_t> body)
{
    // Steps from offset 12 over each chunk's 8-byte header, its body and the pad byte of an odd
    // body, until it reaches the first chunk named "data".
    std::size_t offset = 12;
    while (offset + 8 <= bytes.size() && std::memcmp(bytes.data() + offset, "data", 4) != 0) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + offset + 4, 4);
        offset += 8 + size + (size & 1);
    }
    // When no data chunk is found, the bytes come back unchanged.
    if (offset + 8 > bytes.size())
        return bytes;
    std::vector<std::uint8_t> chunk(id, id + 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    chunk.insert(chunk.end(), reinterpret_cast<const std::uint8_t*>(&size), reinterpret_cast<const std::uint8_t*>(&size) + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    // A 3-byte body gets a pad byte, making a chunk of 8 + 3 + 1 = 12 bytes; the size field still
    // says 3.
    if (size & 1)
        chunk.push_back(0);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offset), chunk.begin(), chunk.end());
    // The RIFF size counts everything after its own 8-byte header.
    const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riff, 4);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The trailing slash lets seed file names be appended directly.
    const std::string folder = std::string(argv[1]) + "/";
    std::filesystem::create_directories(folder);
    struct Seed {
        const char* name;
        int format;
        int channels;
    };
    // Each coding gets one seed of 301 frames at 8000 Hz, with sizes set by the coding and channel
    // count.
    const Seed seeds[] = {
        {"pcm_u8_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
        {"pcm16_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
        {"pcm24_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1},
        {"pcm32_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2},
        {"float_stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
        {"double_mono", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1},
        {"ulaw_mono", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1},
        {"alaw_stereo", SF_FORMAT_WAV | SF_FORMAT_ALAW, 2},
        {"ima_adpcm_stereo", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2},
        {"ms_adpcm_mono", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1},
        {"gsm610_mono", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1},
        {"wavex_pcm24_6ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6},
        {"wavex_float_stereo", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2},
        {"rf64_pcm16_mono", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1},
    };
    int written = 0;
    for (const Seed& seed : seeds) {
        const std::string path = folder + seed.name + ".wav";
        // A format that libsndfile refuses leaves no file and adds nothing to the count.
        if (make(path, seed.format, seed.channels, 8000, 301))
            ++written;
    }
    // Layouts other programs write: a LIST chunk and an odd-sized chunk before the data.
    const std::vector<std::uint8_t> base = readAll(folder + "pcm16_stereo.wav");
    // Both extra layouts are built from the pcm16_stereo seed; when it was not written, readAll
    // returns nothing and both are skipped.
    if (!base.empty()) {
        const std::vector<std::uint8_t> info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'i', 't', 'l', 0, 0};
        // A LIST body with the INFO form type and one INAM entry.
        writeAll(folder + "list_before_data.wav", withChunk(base, "LIST", info));
        // Three body bytes, so this junk chunk is followed by a pad byte.
        writeAll(folder + "odd_chunk_before_data.wav", withChunk(base, "junk", {1, 2, 3}));
        written += 2;
    }
    std::printf("%d seeds in %s\n", written, folder.c_str());
    // The exit status is 1 only when not one seed was written.
    return written > 0 ? 0 : 1;
}
