/*
 * Maps the program's format ids to libsndfile major types and codecs, and asks the linked
 * libsndfile which of them it can read or write. formatTable holds the fixed list, and findFormat
 * and formatOfFile look entries up by id or by a libsndfile format value. canRead checks that the
 * library lists the major type and, for Vorbis, Opus and MPEG, the codec's subtype, while canWrite
 * asks sf_format_check about a stereo 48 kHz probe. The name helpers turn format values into
 * display text.
 */
#include "components/filemgr/src/Formats.h"

#include <cstring>

namespace apm::impl {

const std::vector<FormatDef>& formatTable()
{
    // Built once on first use and never changed, so the pointers findFormat and formatOfFile
    // return stay valid for the rest of the program.
    static const std::vector<FormatDef> table = {
        {"wav", "WAV (Microsoft)", SF_FORMAT_WAV, Codec::Pcm, {"wav", "wave"}, {"wav"}},
        {"aiff", "AIFF (Apple)", SF_FORMAT_AIFF, Codec::Pcm, {"aif", "aiff", "aifc"}, {"aif", "aiff"}},
        {"flac", "FLAC (Free Lossless Audio Codec)", SF_FORMAT_FLAC, Codec::Flac, {"flac"}, {"flac"}},
        {"vorbis", "Ogg Vorbis", SF_FORMAT_OGG, Codec::Vorbis, {"ogg", "oga"}, {"ogg"}},
        {"opus", "Ogg Opus", SF_FORMAT_OGG, Codec::Opus, {"opus"}, {"opus"}},
        {"mp3", "MPEG Layer 3 (MP3)", SF_FORMAT_MPEG, Codec::Mpeg, {"mp3", "mp2"}, {"mp3"}},
        {"au", "AU (Sun/NeXT)", SF_FORMAT_AU, Codec::Pcm, {"au", "snd"}, {"au"}},
        {"caf", "CAF (Apple Core Audio)", SF_FORMAT_CAF, Codec::Pcm, {"caf"}, {"caf"}},
        {"w64", "Wave64 (Sony)", SF_FORMAT_W64, Codec::Pcm, {"w64"}, {"w64"}},
    };
    return table;
}

const FormatDef* findFormat(const std::string& id)
{
    for (const auto& format : formatTable())
        if (id == format.id)
            return &format;
    return nullptr;
}

const FormatDef* formatOfFile(int sfFormat)
{
    // Only the major part picks the entry, except for Ogg, where the subtype decides between
    // Vorbis, Opus and FLAC.
    const int major = sfFormat & SF_FORMAT_TYPEMASK;
    const int sub = sfFormat & SF_FORMAT_SUBMASK;
    switch (major) {
    case SF_FORMAT_WAV:
    // WAVEX and RF64 files are reported as the plain "wav" entry.
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return findFormat("wav");
    case SF_FORMAT_AIFF: return findFormat("aiff");
    case SF_FORMAT_FLAC: return findFormat("flac");
    case SF_FORMAT_OGG:
        if (sub == SF_FORMAT_VORBIS)
            return findFormat("vorbis");
        if (sub == SF_FORMAT_OPUS)
            return findFormat("opus");
        // FLAC inside an Ogg container maps to the "flac" entry, as native FLAC does.
        if (sub == SF_FORMAT_FLAC)
            return findFormat("flac");
        return nullptr;
    case SF_FORMAT_MPEG: return findFormat("mp3");
    case SF_FORMAT_AU: return findFormat("au");
    case SF_FORMAT_CAF: return findFormat("caf");
    case SF_FORMAT_W64: return findFormat("w64");
    default: return nullptr;
    }
}

namespace {

bool libraryHasMajor(int major)
{
    int count = 0;
    // If the count query fails, count stays 0 and the loop never runs, so the answer is false.
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // On input info.format is the index; on success the library replaces it with that entry's
        // format value, which is what gets compared.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.format == major)
            return true;
    }
    return false;
}

bool libraryHasSubtype(int sub)
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0 && info.format == sub)
            return true;
    }
    return false;
}

int codecSubtype(Codec codec)
{
    switch (codec) {
    case Codec::Vorbis: return SF_FORMAT_VORBIS;
    case Codec::Opus: return SF_FORMAT_OPUS;
    case Codec::Mpeg: return SF_FORMAT_MPEG_LAYER_III;
    // FLAC and PCM have no codec subtype of their own, so PCM_16 serves as the probe, giving for
    // example FLAC | PCM_16 in canWrite.
    case Codec::Flac: return SF_FORMAT_PCM_16;
    case Codec::Pcm: return SF_FORMAT_PCM_16;
    }
    // Reached only for a Codec value outside the listed cases.
    return SF_FORMAT_PCM_16;
}

std::string libraryVersion()
{
    char version[128] = {};
    sf_command(nullptr, SFC_GET_LIB_VERSION, version, sizeof version);
    return version;
}

} // namespace

bool canRead(const FormatDef& format, std::string& note)
{
    const bool ok = libraryHasMajor(format.major)
        && (format.codec == Codec::Pcm || format.codec == Codec::Flac || libraryHasSubtype(codecSubtype(format.codec)));
    if (!ok)
        note = libraryVersion() + " on this machine was built without " + format.displayName + " support";
    return ok;
}

bool canWrite(const FormatDef& format, std::string& note)
{
    SF_INFO info{};
    // A single probe of 2 channels at 48000 Hz, so a format that rejects these settings is
    // reported as unwritable.
    info.channels = 2;
    info.samplerate = 48000;
    info.format = format.major | codecSubtype(format.codec);
    if (sf_format_check(&info))
        return true;
    note = libraryVersion() + " on this machine cannot write " + format.displayName;
    return false;
}

std::string majorFormatName(int sfFormat)
{
    SF_FORMAT_INFO info{};
    // Masking keeps only the major type, so the name describes the container, not the codec.
    info.format = sfFormat & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return info.name;
    return "unknown";
}

std::string subtypeName(int sfFormat)
{
    switch (sfFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    // Signed and unsigned 8-bit data share one label.
    case SF_FORMAT_PCM_U8: return "8-bit";
    case SF_FORMAT_PCM_16: return "16-bit";
    case SF_FORMAT_PCM_24: return "24-bit";
    case SF_FORMAT_PCM_32: return "32-bit";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    case SF_FORMAT_VORBIS: return "Vorbis";
    case SF_FORMAT_OPUS: return "Opus";
    case SF_FORMAT_MPEG_LAYER_I: return "MPEG Layer I";
    case SF_FORMAT_MPEG_LAYER_II: return "MPEG Layer II";
    case SF_FORMAT_MPEG_LAYER_III: return "MPEG Layer III";
    default: {
        // Subtypes not listed above get the library's own name, and "encoded" when it has none.
        SF_FORMAT_INFO info{};
        info.format = sfFormat & SF_FORMAT_SUBMASK;
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
            return info.name;
        return "encoded";
    }
    }
}

} // namespace apm::impl
