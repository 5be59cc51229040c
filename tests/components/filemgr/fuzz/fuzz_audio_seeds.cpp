// Writes the seed corpora of the audio input fuzz targets, one folder each under FOLDER:
// small files of every coding each input path meets, made with libsndfile (with the metadata
// chunks it writes), layouts other programs write, and the inputs of findings kept as
// regressions. Seeds of targets that serve several formats start with the format byte.
// Usage: fuzz_audio_seeds FOLDER

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reads a whole file in 4 KiB pieces. A file that cannot be opened gives an empty vector, which
// main takes as a missing base seed.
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

// Writes `frames` frames with libsndfile in the given format and coding. It returns false only
// when sf_open refuses the format, channel count or rate; the results of the metadata calls are
// not checked.
bool make(const std::string& path, int format, int channels, int rate, int frames, bool metadata = false)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    if (metadata) {
        // Strings (LIST/INFO, AIFF text chunks, Vorbis comments), cue points, loops.
        sf_set_string(file, SF_STR_TITLE, "Seed");
        sf_set_string(file, SF_STR_ARTIST, "Fuzz");
        sf_set_string(file, SF_STR_COMMENT, "odd");
        // Two cue points, at samples 10 and 100, both inside the 301 frames that main asks for.
        SF_CUES cues{};
        cues.cue_count = 2;
        cues.cue_points[0].indx = 1;
        cues.cue_points[0].sample_offset = 10;
        cues.cue_points[1].indx = 2;
        cues.cue_points[1].sample_offset = 100;
        sf_command(file, SFC_SET_CUE, &cues, sizeof cues);
        // One forward loop ending at sample 200, also within the 301 frames.
        SF_INSTRUMENT instrument{};
        instrument.basenote = 60;
        instrument.velocity_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].end = 200;
        sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
    // Samples are interleaved, frames × channels in all. The index runs across channels, so each
    // channel gets a different phase; the peak is 0.6, and i = 0 gives 0.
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
    // Walks the chunks from offset 12, past the RIFF header, to the first one named "data". Each
    // step covers the 8-byte header, the body and the pad byte of an odd body.
    std::size_t offset = 12;
    while (offset + 8 <= bytes.size() && std::memcmp(bytes.data() + offset, "data", 4) != 0) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + offset + 4, 4);
        offset += 8 + size + (size & 1);
    }
    // When no data chunk is found within the file, the bytes come back unchanged.
    if (offset + 8 > bytes.size())
        return bytes;
    std::vector<std::uint8_t> chunk(id, id + 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    chunk.insert(chunk.end(), reinterpret_cast<const std::uint8_t*>(&size), reinterpret_cast<const std::uint8_t*>(&size) + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    // The pad byte is not counted in the size field: the body {1, 2, 3} makes a chunk of 8 + 3 + 1
    // = 12 bytes.
    if (size & 1)
        chunk.push_back(0);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(offset), chunk.begin(), chunk.end());
    // The RIFF size counts everything after its own 8-byte header.
    const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riff, 4);
    return bytes;
}

// With a format byte first, for targets that serve several formats.
void writeSeed(const std::string& path, int formatByte, const std::vector<std::uint8_t>& bytes)
{
    // A format byte of -1 writes the file as it is. Bytes 0 to 3 go first, and the audio fuzz
    // target maps that first byte to a plug-in as data[0] modulo its count of formats.
    std::vector<std::uint8_t> seed;
    if (formatByte >= 0)
        seed.push_back(static_cast<std::uint8_t>(formatByte));
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    writeAll(path, seed);
}

// One row of the seed table: the folder, the leading byte, the file name, and how libsndfile makes
// the file.
struct Seed {
    const char* target;  // the corpus folder
    int formatByte;      // -1: a target of one format
    const char* name;
    // A libsndfile major format ORed with a coding.
    int format;
    int channels;
    bool metadata;
};

// A WAV file of 100 bytes whose LIST/INFO entry claims 0xFFFFFFF4 bytes: libsndfile's INFO
// parser comes back to the same entry for ever unless the chunk check hides the list.
std::vector<std::uint8_t> listEntryThatWraps()
{
    // A RIFF/WAVE header with a fmt chunk, then a data chunk whose 20 body bytes the loop below
    // fills.
    std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 20, 0, 0, 0};
    for (int i = 0; i < 20; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    // The LIST chunk is appended after the data chunk.
    const std::uint8_t list[] = {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0xFF, 'I', 'N', 'F', 'O', 'X', 'X', 'X', 'X',
        0xF4, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    bytes.insert(bytes.end(), list, list + sizeof list);
    // The RIFF size is set from the real length, so only the sizes inside the list claim more than
    // the file holds.
    const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riff, 4);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit status is 2 for a wrong argument count, and otherwise follows from the count of seeds
    // written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    // These folder names are the target values used in the seed table below.
    for (const char* target : {"wav_input", "pcm_input", "flac_input", "ogg_input", "mp3_input"})
        std::filesystem::create_directories(root + target);
    const Seed seeds[] = {
        {"wav_input", -1, "pcm_u8_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, false},
        {"wav_input", -1, "pcm16_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, false},
        {"wav_input", -1, "pcm16_metadata", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, true},
        {"wav_input", -1, "pcm24_mono", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, false},
        {"wav_input", -1, "pcm32_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, false},
        {"wav_input", -1, "float_stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, false},
        {"wav_input", -1, "double_mono", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, false},
        {"wav_input", -1, "ulaw_mono", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, false},
        {"wav_input", -1, "alaw_stereo", SF_FORMAT_WAV | SF_FORMAT_ALAW, 2, false},
        {"wav_input", -1, "ima_adpcm_stereo", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, false},
        {"wav_input", -1, "ms_adpcm_mono", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, false},
        {"wav_input", -1, "gsm610_mono", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, false},
        {"wav_input", -1, "wavex_pcm24_6ch", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, false},
        {"wav_input", -1, "wavex_float_stereo", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, false},
        {"wav_input", -1, "rf64_pcm16_mono", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, false},
        {"wav_input", -1, "rf64_pcm16_metadata", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, true},
        // pcm_input: 0 AIFF, 1 AU, 2 CAF, 3 W64 (the order of FUZZ_FORMATS)
        {"pcm_input", 0, "aiff_pcm16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, false},
        {"pcm_input", 0, "aiff_pcm24_metadata", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, true},
        {"pcm_input", 0, "aifc_ulaw", SF_FORMAT_AIFF | SF_FORMAT_ULAW, 1, false},
        {"pcm_input", 0, "aifc_float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, false},
        {"pcm_input", 1, "au_pcm16", SF_FORMAT_AU | SF_FORMAT_PCM_16, 2, false},
        {"pcm_input", 1, "au_ulaw", SF_FORMAT_AU | SF_FORMAT_ULAW, 1, false},
        {"pcm_input", 2, "caf_pcm16", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2, true},
        {"pcm_input", 2, "caf_alac16", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 1, false},
        {"pcm_input", 3, "w64_pcm16", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, false},
        {"pcm_input", 3, "w64_float_metadata", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 1, true},
        {"pcm_input", 3, "w64_ima_adpcm", SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM, 1, false},
        {"flac_input", -1, "flac16_stereo", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, false},
        {"flac_input", -1, "flac24_metadata", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, true},
        // ogg_input: 0 Vorbis, 1 Opus
        {"ogg_input", 0, "vorbis_stereo", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, true},
        {"ogg_input", 0, "vorbis_mono", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, false},
        {"ogg_input", 1, "opus_stereo", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, true},
        {"ogg_input", 1, "opus_mono", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, false},
        {"mp3_input", -1, "mp3_stereo", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, true},
        {"mp3_input", -1, "mp3_mono", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, false},
    };
    // libsndfile writes to a path, so each seed is made in this scratch file first. It is then
    // copied out with its format byte in front.
    const std::string scratch = root + "scratch.tmp";
    int written = 0;
    for (const Seed& seed : seeds) {
        // Opus runs at 48 kHz; the others take a low rate so that a seed stays small.
        const int rate = (seed.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? 48000 : 8000;
        // SF_FORMAT_SUBMASK keeps the coding bits, so OGG | OPUS masks to OPUS. Every seed is 301
        // frames long; a seed that libsndfile refuses is skipped and not counted.
        if (!make(scratch, seed.format, seed.channels, rate, 301, seed.metadata))
            continue;
        // Seed files carry no extension: the target chooses its plug-in from the format byte, or
        // has only one.
        writeSeed(root + seed.target + "/" + seed.name, seed.formatByte, readAll(scratch));
        ++written;
    }
    std::filesystem::remove(scratch);
    // Layouts other programs write: a LIST chunk and an odd-sized chunk before the data.
    const std::vector<std::uint8_t> base = readAll(root + "wav_input/pcm16_stereo");
    // The base is the pcm16_stereo seed just written. Its target has no format byte, so the RIFF
    // header sits at offset 0, as withChunk expects. When that seed is missing, both layouts are
    // skipped.
    if (!base.empty()) {
        // A LIST body with the INFO form type and one INAM entry.
        const std::vector<std::uint8_t> info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'i', 't', 'l', 0, 0};
        writeAll(root + "wav_input/list_before_data", withChunk(base, "LIST", info));
        // The body is three bytes, so this chunk ends with a pad byte.
        writeAll(root + "wav_input/odd_chunk_before_data", withChunk(base, "junk", {1, 2, 3}));
        written += 2;
    }
    // This file is written whatever libsndfile could make, since it needs no library call.
    writeAll(root + "wav_input/regression_list_entry_wraps", listEntryThatWraps());
    ++written;
    std::printf("%d seeds in %s\n", written, root.c_str());
    return written > 0 ? 0 : 1;
}
