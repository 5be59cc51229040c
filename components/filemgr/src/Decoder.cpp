/*
 * Turns an audio byte source into interleaved little-endian PCM, decoded by libsndfile. open may
 * first walk the RIFF-family structure and patch damaged metadata. It then opens libsndfile under
 * a shared lock with the byte watch armed, picks a conversion mode and bit depth from the subtype,
 * and settles the frame count by counting, probing or the data chunk, clamping the result. read
 * copies bytes from a block that fill refills through decode or decodeResampled. Past the
 * decoder's real end, fill pads with silence so that exactly totalBytes are delivered. seekFrame
 * clears the block and resampler state and moves libsndfile, reopening it when a seek fails.
 */
#include "components/filemgr/src/Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "components/filemgr/src/OggCheck.h"
#include "platform/base/ChunkWalker.h"

namespace apm::impl {

// A single lock shared by every decoder, made on first use.
OpenLock& libraryOpenMutex()
{
    static OpenLock lock;
    return lock;
}

namespace {

// This value also sizes the one-frame stack buffer in probe, which open makes safe by refusing
// more channels.
constexpr std::uint32_t MaxChannels = 64;
constexpr std::uint32_t MaxBlockFrames = 65536;

// Scales a normalised sample by 2^31 and clamps it. 0.5 gives 1073741824, while 1.0 gives 2^31,
// which clamps to INT32_MAX.
std::int32_t toInt32(double x)
{
    if (std::isnan(x))
        return 0; // damaged float data: silence
    const double scaled = std::nearbyint(x * 2147483648.0);
    if (scaled >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (scaled <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(scaled);
}

// Same scheme at 2^23: 0.25 gives 2097152, and -1.0 gives -8388608, the minimum.
std::int32_t toInt24(float x)
{
    if (std::isnan(x))
        return 0;
    const float scaled = std::nearbyint(x * 8388608.0f);
    if (scaled >= 8388607.0f)
        return 8388607;
    if (scaled <= -8388608.0f)
        return -8388608;
    return static_cast<std::int32_t>(scaled);
}

// Writes the low three bytes, low byte first; a negative value keeps its two's-complement bytes,
// so -1 becomes FF FF FF.
void put24(std::uint8_t* out, std::int32_t value)
{
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
}

void put32(std::uint8_t* out, std::int32_t value)
{
    std::memcpy(out, &value, 4); // little-endian host (x86-64, aarch64)
}

std::string channelText(std::uint32_t channels)
{
    if (channels == 1)
        return "mono";
    if (channels == 2)
        return "stereo";
    return textf("%u channels", channels);
}

// What to say when libsndfile recognises nothing.
std::string unknownFormatText(const DecoderSetup& setup)
{
    // Every format is scanned, so the last table entry that lists the extension names the claimed
    // format.
    const FormatDef* claimed = nullptr;
    for (const auto& def : formatTable())
        for (const char* extension : def.readExtensions)
            if (setup.extension == extension)
                claimed = &def;
    if (claimed)
        return textf("The file \"%s\" has the extension .%s of the %s format, but its content is not a %s file "
                      "or any other audio format the plug-ins read.",
                      setup.displayPath.c_str(), setup.extension.c_str(), claimed->displayName, claimed->displayName);
    return textf("The file \"%s\" is not in an audio format that the installed plug-ins read "
                  "(WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, AU, CAF, W64).",
                  setup.displayPath.c_str());
}

using quen::platform::AudioStructure;

// Walks the chunks of RIFF-family files before libsndfile does. Null with the reason in
// failure when the file cannot be read; otherwise the source to decode, with damaged
// metadata chunks patched into padding, and what was left out in notice.
std::unique_ptr<ByteSource> checkStructure(std::unique_ptr<ByteSource> source, const std::string& name,
                                           AudioStructure& structure, std::string& notice, Failure& failure)
{
    // A negative length is passed to the walk as 0.
    const std::int64_t length = source->length();
    ByteSource& bytes = *source;
    // The walk reads a few bytes at a time, mostly near the start: they come from one block
    // read at a time, so that a usual file costs a read or two.
    constexpr std::int64_t BlockSize = 4096;
    std::vector<std::uint8_t> block(BlockSize);
    std::int64_t blockStart = -1;
    std::int64_t blockLength = 0;
    // Reads larger than half a block go straight to the source. Smaller ones reload the block at
    // the requested offset whenever the range is not inside it: a 12-byte read at 5000, while the
    // block holds 0 to 4096, reloads from 5000. A failed readAt leaves blockLength at 0, so the
    // request fails.
    const quen::platform::ChunkReader read = [&](std::uint64_t offset, void* out, std::size_t count) {
        const auto at = static_cast<std::int64_t>(offset);
        const auto n = static_cast<std::int64_t>(count);
        if (n > BlockSize / 2)
            return bytes.readAt(out, n, at) == n;
        if (blockStart < 0 || at < blockStart || at + n > blockStart + blockLength) {
            blockStart = at;
            blockLength = std::max<std::int64_t>(bytes.readAt(block.data(), BlockSize, at), 0);
        }
        if (at + n > blockStart + blockLength)
            return false;
        std::memcpy(out, block.data() + (at - blockStart), count);
        return true;
    };
    quen::platform::AudioCheckLimits limits;
    limits.maxChannels = MaxChannels;
    structure = quen::platform::CheckAudioStructure(read, static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)), limits);
    // An I/O error during the walk is reported before any structural verdict, since missing bytes
    // could be what made the structure look wrong.
    if (source->lastError() != 0) {
        failure.set(Error_AccessDenied, textf("The file \"%s\" cannot be read: %s.", name.c_str(),
                                               systemReason(source->lastError()).c_str()));
        return nullptr;
    }
    if (!structure.refusal.empty()) {
        failure.set(Error_Corrupt, textf("The file \"%s\" is a damaged %s file and cannot be opened: %s.", name.c_str(),
                                          structure.kind.c_str(), structure.refusal.c_str()));
        return nullptr;
    }
    if (structure.channels > MaxChannels) {
        failure.set(Error_Unsupported, textf("The file \"%s\" has %u channels; the plug-ins read at most %u.",
                                              name.c_str(), structure.channels, MaxChannels));
        return nullptr;
    }
    // The Ogg Vorbis header check runs only for containers the walk did not identify.
    if (std::string why; structure.container == AudioStructure::Container::Unknown && !checkVorbisHeaders(*source, why)) {
        failure.set(Error_Corrupt, textf("The file \"%s\" is a damaged Ogg Vorbis file and cannot be opened: %s.",
                                          name.c_str(), why.c_str()));
        return nullptr;
    }
    // Undamaged files are decoded from the original source, without a patch layer.
    if (structure.damaged.empty())
        return source;
    auto patched = std::make_unique<PatchedSource>(std::move(source));
    std::string reasons;
    for (std::size_t i = 0; i < structure.damaged.size(); ++i) {
        const auto& damage = structure.damaged[i];
        std::vector<std::uint8_t> padding = quen::platform::PaddingHeader(structure, damage);
        // Damage that cannot be covered with padding makes the whole open fail.
        if (padding.empty()) {
            failure.set(Error_Corrupt, textf("The file \"%s\" is a damaged %s file and cannot be opened: %s.",
                                              name.c_str(), structure.kind.c_str(), damage.reason.c_str()));
            return nullptr;
        }
        patched->patch(static_cast<std::int64_t>(damage.header), std::move(padding));
        // Only the first three reasons are named; with five damaged chunks the text ends "a; b; c;
        // and 2 more".
        if (i < 3)
            reasons += (i ? "; " : "") + damage.reason;
    }
    if (structure.damaged.size() > 3)
        reasons += textf("; and %zu more", structure.damaged.size() - 3);
    notice = textf("The file \"%s\" has damaged metadata, which was left out: %s.", name.c_str(), reasons.c_str());
    return patched;
}

} // namespace

// The byte budget is 64 times the length plus 64 MiB, and the time is timeBase plus perMegabyte
// for each whole MiB. A 10 MiB file gets 704 MiB and timeBase plus 10 × perMegabyte; a file under
// 1 MiB gets timeBase alone.
void Decoder::armWatch()
{
    const std::int64_t length = std::max<std::int64_t>(m_source->length(), 0);
    const auto allowed = m_timeBase + m_perMegabyte * (length >> 20);
    m_source->arm(64 * length + (std::int64_t{64} << 20), std::chrono::steady_clock::now() + allowed);
}

// Notices are joined by a single space.
void Decoder::addNotice(const std::string& text)
{
    m_notice += (m_notice.empty() ? "" : " ") + text;
}

Decoder::~Decoder()
{
    closeLibrary();
}

void Decoder::closeLibrary()
{
    if (m_file) {
        sf_close(m_file);
        m_file = nullptr;
    }
}

// The position returns to 0 so that libsndfile parses the header from the start. Normalisation is
// switched on because the float and double conversions expect samples in -1 to 1. The lock is not
// taken here. On failure m_file stays null.
bool Decoder::openLibrary()
{
    closeLibrary();
    m_source->position = 0;
    SF_INFO info{};
    m_file = sf_open_virtual(ByteSource::virtualIo(), SFM_READ, &info, m_source.get());
    if (!m_file)
        return false;
    sf_command(m_file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_command(m_file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    return true;
}

std::unique_ptr<Decoder> Decoder::open(std::unique_ptr<ByteSource> source, const DecoderSetup& setup, Failure& failure)
{
    std::unique_ptr<Decoder> decoder(new Decoder);
    // A block of 0 frames means 4096, and larger requests are capped at MaxBlockFrames.
    decoder->m_blockFrames = setup.blockFrames == 0 ? 4096 : std::min(setup.blockFrames, MaxBlockFrames);
    const std::string& name = setup.displayPath;
    decoder->m_name = name;
    decoder->m_timeBase = setup.timeBase;
    decoder->m_perMegabyte = setup.perMegabyte;
    AudioStructure structure;
    std::string damageNotice;
    // When the walk is skipped, structure stays default-constructed and damageNotice empty.
    decoder->m_source = setup.checkStructure ? checkStructure(std::move(source), name, structure, damageNotice, failure)
                                             : std::move(source);
    if (!decoder->m_source)
        return nullptr;
    const auto stopped = [&] {
        failure.set(Error_Corrupt, textf("The file \"%s\" cannot be decoded: its decoder ran far longer than a file of "
                                          "%lld bytes needs and was stopped.",
                                          name.c_str(), static_cast<long long>(decoder->m_source->length())));
        return nullptr;
    };

    SF_INFO info{};
    // The watch is armed before the open, so header parsing is bounded too.
    decoder->armWatch();
    {
        // The open waits at most two seconds for other opens, then goes on whether or not it holds
        // the lock.
        std::unique_lock lock(libraryOpenMutex(), std::defer_lock);
        (void)lock.try_lock_for(std::chrono::seconds(2));
        decoder->m_source->position = 0;
        decoder->m_file = sf_open_virtual(ByteSource::virtualIo(), SFM_READ, &info, decoder->m_source.get());
        if (decoder->m_source->tripped())
            return stopped();
        if (!decoder->m_file) {
            // A read error beats "unrecognised format", which beats a generic decoding failure;
            // sf_error(nullptr) gives the error of the failed open.
            const int code = sf_error(nullptr);
            if (decoder->m_source->lastError() != 0)
                failure.set(Error_AccessDenied, textf("The file \"%s\" cannot be read: %s.", name.c_str(),
                                                       systemReason(decoder->m_source->lastError()).c_str()));
            else if (code == SF_ERR_UNRECOGNISED_FORMAT)
                failure.set(Error_UnknownFormat, unknownFormatText(setup));
            else
                failure.set(Error_Corrupt, textf("The file \"%s\" is damaged and cannot be decoded (%s).", name.c_str(),
                                                  sf_strerror(nullptr)));
            return nullptr;
        }
    }
    sf_command(decoder->m_file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_command(decoder->m_file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);

    decoder->m_sfFormat = info.format;
    decoder->m_format = formatOfFile(info.format);
    // A format libsndfile reads but no table entry maps is reported as having no plug-in.
    if (!decoder->m_format) {
        failure.set(Error_NoPlugin, textf("The file \"%s\" is a %s file (%s); none of the installed plug-ins reads "
                                           "that format.",
                                           name.c_str(), majorFormatName(info.format).c_str(),
                                           subtypeName(info.format).c_str()));
        return nullptr;
    }
    // The caller's hook may refuse the format; it then fills failure itself.
    if (setup.accept && !setup.accept(*decoder->m_format, failure))
        return nullptr;
    if (info.channels < 1 || info.samplerate < 1) {
        failure.set(Error_Corrupt, textf("The file \"%s\" is damaged: its header gives %d channels at %d Hz.",
                                          name.c_str(), info.channels, info.samplerate));
        return nullptr;
    }
    if (static_cast<std::uint32_t>(info.channels) > MaxChannels) {
        failure.set(Error_Unsupported, textf("The file \"%s\" has %d channels; the plug-ins read at most %u.",
                                              name.c_str(), info.channels, MaxChannels));
        return nullptr;
    }

    decoder->m_channels = static_cast<std::uint32_t>(info.channels);
    decoder->m_decodeRate = static_cast<std::uint32_t>(info.samplerate);
    decoder->m_rate = decoder->m_decodeRate;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // The delivered width follows the subtype. 8-bit sources give 8 bits. 24-bit lossless sources,
    // and Vorbis, Opus and MPEG decoded from float, give 24. 32-bit integer, float and double give
    // 32. Everything else gives 16.
    switch (sub) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
        decoder->m_mode = Mode::Int8;
        decoder->m_bits = 8;
        break;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_DWVW_N:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
        decoder->m_mode = Mode::Int24;
        decoder->m_bits = 24;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
        decoder->m_mode = Mode::Int32;
        decoder->m_bits = 32;
        break;
    case SF_FORMAT_FLOAT:
        decoder->m_mode = Mode::FloatTo32;
        decoder->m_bits = 32;
        break;
    case SF_FORMAT_DOUBLE:
        decoder->m_mode = Mode::DoubleTo32;
        decoder->m_bits = 32;
        break;
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        decoder->m_mode = Mode::FloatTo24;
        decoder->m_bits = 24;
        break;
    default: // PCM_16, companded, ADPCM, GSM, ALAC_16, DWVW_12/16, DPCM_16 ...
        decoder->m_mode = Mode::Short;
        decoder->m_bits = 16;
        break;
    }
    // An Opus file remembers the rate of the audio it was made from; libsndfile decodes at
    // the Opus rate above it. Give the audio back at its own rate.
    if (sub == SF_FORMAT_OPUS) {
        int original = 0;
        // The original rate is used only inside 8000 to 192000 Hz and when it differs from the
        // decode rate. If the resampler is not valid, the audio stays at the decode rate in
        // FloatTo24.
        if (sf_command(decoder->m_file, SFC_GET_ORIGINAL_SAMPLERATE, &original, sizeof original) == SF_TRUE
            && original >= 8000 && original <= 192000 && static_cast<std::uint32_t>(original) != decoder->m_decodeRate) {
            auto resampler = std::make_unique<Resampler>(decoder->m_decodeRate, original, decoder->m_channels);
            if (resampler->valid()) {
                decoder->m_resampler = std::move(resampler);
                decoder->m_rate = static_cast<std::uint32_t>(original);
                decoder->m_mode = Mode::Resample;
            }
        }
    }
    // For example, 2 channels at 24 bits give 6 bytes per frame.
    decoder->m_blockAlign = decoder->m_channels * decoder->m_bits / 8;

    // The length.
    decoder->m_sourceFrames = info.frames;
    // With no usable frame count, the file is decoded to the end to count frames and then
    // reopened, because libsndfile is left at the end. The watch stays armed throughout the count.
    if (info.frames < 0 || info.frames == SF_COUNT_MAX) {
        // Unknown: count by decoding.
        std::vector<float> scratch(static_cast<std::size_t>(4096) * decoder->m_channels);
        std::int64_t counted = 0;
        sf_count_t got;
        while ((got = sf_readf_float(decoder->m_file, scratch.data(), 4096)) > 0)
            counted += got;
        decoder->m_sourceFrames = counted;
        if (!decoder->openLibrary()) {
            failure.set(Error_Corrupt, textf("The file \"%s\" cannot be decoded a second time.", name.c_str()));
            return nullptr;
        }
    } else if (decoder->m_format->codec == Codec::Flac || decoder->m_format->codec == Codec::Mpeg
               || sub == SF_FORMAT_ALAC_16 || sub == SF_FORMAT_ALAC_20 || sub == SF_FORMAT_ALAC_24
               || sub == SF_FORMAT_ALAC_32) {
        decoder->findTrueLength();
        if (!decoder->m_file) {
            failure.set(Error_Corrupt, textf("The file \"%s\" cannot be decoded a second time.", name.c_str()));
            return nullptr;
        }
    }
    if (decoder->m_source->tripped())
        return stopped();
    decoder->m_source->disarm();
    // A PCM file holds the frames its data chunk holds, whatever else its header says.
    if (structure.framesPresent < static_cast<std::uint64_t>(std::max<std::int64_t>(decoder->m_sourceFrames, 0))
        && structure.blockAlign > 0 && decoder->m_mode != Mode::FloatTo24 && decoder->m_mode != Mode::Resample)
        decoder->m_sourceFrames = static_cast<std::int64_t>(structure.framesPresent);
    decoder->addNotice(damageNotice);
    // Sizes of 0 and 0xFFFFFFFF stand for "unknown" in streamed WAV files: no promise.
    const bool placeholder = structure.container == AudioStructure::Container::Wave
        && (structure.dataDeclared == 0 || structure.dataDeclared == 0xFFFFFFFFu);
    if (structure.framesDeclared > structure.framesPresent && !placeholder)
        decoder->addNotice(textf("The file \"%s\" ends after %lld of the %llu frames its header gives.", name.c_str(),
                                 static_cast<long long>(decoder->m_sourceFrames),
                                 static_cast<unsigned long long>(structure.framesDeclared)));
    // A length taken from the file (a granule position, a header) may be anything: both the
    // source length and the delivered length (after resampling) are kept where their byte
    // counts fit.
    const std::int64_t maxFrames = std::numeric_limits<std::int64_t>::max() / 2 / decoder->m_blockAlign;
    decoder->m_sourceFrames = std::clamp<std::int64_t>(decoder->m_sourceFrames, 0, maxFrames);
    if (decoder->m_mode == Mode::Resample) {
        // For example, 480000 frames decoded at 48000 Hz, delivered at 44100 Hz, give 441000
        // frames.
        const double scaled = static_cast<double>(decoder->m_sourceFrames) * decoder->m_rate / decoder->m_decodeRate;
        decoder->m_frames = scaled >= static_cast<double>(maxFrames) ? maxFrames
                                                                     : static_cast<std::int64_t>(std::llround(scaled));
    } else {
        decoder->m_frames = decoder->m_sourceFrames;
    }

    // The block is sized once; fill and decode never grow it.
    decoder->m_block.resize(static_cast<std::size_t>(decoder->m_blockFrames) * decoder->m_blockAlign);
    decoder->m_description = textf("%s, %s, %u Hz, %s", decoder->m_format->displayName,
                                    subtypeName(info.format).c_str(), decoder->m_rate,
                                    channelText(decoder->m_channels).c_str());
    return decoder;
}

// Moves libsndfile's position: callers rewind or reopen afterwards.
bool Decoder::probe(std::int64_t frame)
{
    if (!m_file)
        return false;
    float sample[MaxChannels];
    return sf_seek(m_file, frame, SEEK_SET) == frame && sf_readf_float(m_file, sample, 1) == 1;
}

// Fast path: a claimed count of 0 or less, or a readable last frame, only rewinds, reopening if
// the rewind fails. Otherwise a binary search keeps readable below missing, with readable a frame
// that was read and missing one that failed. For a claimed 1000 with frame 999 unreadable, the
// search starts at readable -1, missing 999 and tries 499 first.
void Decoder::findTrueLength()
{
    const std::int64_t claimed = m_sourceFrames;
    if (claimed <= 0 || probe(claimed - 1)) {
        if (sf_seek(m_file, 0, SEEK_SET) != 0)
            openLibrary();
        return;
    }
    // The last frame cannot be read: search for the last one that can. A failed seek can
    // leave the decoder unusable, so it is opened afresh after each.
    std::int64_t readable = -1; // highest frame known to be readable
    std::int64_t missing = claimed - 1;
    openLibrary();
    while (missing - readable > 1) {
        const std::int64_t middle = readable + (missing - readable) / 2;
        if (probe(middle))
            readable = middle;
        else {
            missing = middle;
            openLibrary();
        }
    }
    // When no frame could be read, the length becomes 0.
    m_sourceFrames = readable + 1;
    openLibrary();
    // MPEG lengths without a frame-count header are estimates; only a FLAC header's count
    // is a promise worth a remark.
    if (m_format->codec == Codec::Flac)
        addNotice(textf("The file \"%s\" ends after %lld of the %lld frames its header gives.", m_name.c_str(),
                        static_cast<long long>(m_sourceFrames), static_cast<long long>(claimed)));
}

// Decodes up to frames into m_block in the delivered layout and returns the frames decoded. Short
// and Int32 are read straight into the block as native little-endian values. Int8 keeps the top
// byte plus 128, so -2^31 becomes 0 and 0 becomes 128. Int24 keeps the top 24 bits.
std::size_t Decoder::decode(std::size_t frames)
{
    const std::size_t samples = frames * m_channels;
    std::uint8_t* out = m_block.data();
    sf_count_t got = 0;
    switch (m_mode) {
    case Mode::Short:
        got = sf_readf_short(m_file, reinterpret_cast<short*>(out), static_cast<sf_count_t>(frames));
        break;
    case Mode::Int32:
        got = sf_readf_int(m_file, reinterpret_cast<int*>(out), static_cast<sf_count_t>(frames));
        break;
    case Mode::Int8:
    case Mode::Int24: {
        m_ints.resize(samples);
        got = sf_readf_int(m_file, m_ints.data(), static_cast<sf_count_t>(frames));
        const std::size_t n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * m_channels;
        if (m_mode == Mode::Int8)
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<std::uint8_t>((m_ints[i] >> 24) + 128);
        else
            for (std::size_t i = 0; i < n; ++i)
                put24(out + 3 * i, m_ints[i] >> 8);
        break;
    }
    case Mode::FloatTo32:
    case Mode::FloatTo24: {
        m_floats.resize(samples);
        got = sf_readf_float(m_file, m_floats.data(), static_cast<sf_count_t>(frames));
        const std::size_t n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * m_channels;
        if (m_mode == Mode::FloatTo32)
            for (std::size_t i = 0; i < n; ++i)
                put32(out + 4 * i, toInt32(m_floats[i]));
        else
            for (std::size_t i = 0; i < n; ++i)
                put24(out + 3 * i, toInt24(m_floats[i]));
        break;
    }
    case Mode::DoubleTo32: {
        m_doubles.resize(samples);
        got = sf_readf_double(m_file, m_doubles.data(), static_cast<sf_count_t>(frames));
        const std::size_t n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * m_channels;
        for (std::size_t i = 0; i < n; ++i)
            put32(out + 4 * i, toInt32(m_doubles[i]));
        break;
    }
    case Mode::Resample:
        return decodeResampled(frames);
    }
    return static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
}

// Feeds the resampler blocks of m_blockFrames source frames. After the input ends it drains the
// resampler with flush, stopping when flush gives nothing or the resampler makes no progress. The
// float result is then written as 24-bit samples.
std::size_t Decoder::decodeResampled(std::size_t frames)
{
    m_floats.resize(frames * m_channels);
    std::size_t produced = 0;
    while (produced < frames) {
        float* out = m_floats.data() + produced * m_channels;
        const std::size_t room = frames - produced;
        std::size_t made = 0;
        // The pending block is used up once its offset reaches its size; only then is another
        // read.
        if (m_pendingOffset * m_channels >= m_pending.size() && !m_inputEnded) {
            m_pending.resize(static_cast<std::size_t>(m_blockFrames) * m_channels);
            const sf_count_t got = sf_readf_float(m_file, m_pending.data(), m_blockFrames);
            m_pending.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * m_channels);
            m_pendingOffset = 0;
            if (got <= 0)
                m_inputEnded = true;
        }
        if (m_inputEnded) {
            made = m_resampler->flush(out, room);
            if (made == 0)
                break;
        } else {
            const std::size_t available = m_pending.size() / m_channels - m_pendingOffset;
            std::size_t used = 0;
            made = m_resampler->process(m_pending.data() + m_pendingOffset * m_channels, available, used, out, room);
            m_pendingOffset += used;
            if (made == 0 && used == 0)
                break; // the resampler refuses: treat as the end
        }
        produced += made;
    }
    std::uint8_t* bytes = m_block.data();
    for (std::size_t i = 0; i < produced * m_channels; ++i)
        put24(bytes + 3 * i, toInt24(m_floats[i]));
    return produced;
}

// Prepares the next block of want = min(frames left, m_blockFrames) frames; with 1000 left and
// blocks of 4096, want is 1000. A tripped watch shows only as a short decode, which ends decoding
// for good.
bool Decoder::fill()
{
    const std::int64_t left = m_frames - m_nextFrame;
    if (left <= 0)
        return false;
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, m_blockFrames));
    std::size_t got = 0;
    if (!m_decoderEnded && m_file) {
        armWatch();
        got = std::min(decode(want), want);
        m_source->disarm();
        if (got < want)
            m_decoderEnded = true;
    }
    // The missing frames become silence: 0x80 is the unsigned 8-bit midpoint.
    if (got < want) {
        // The file ends before its length: silence (128 for unsigned 8-bit).
        std::memset(m_block.data() + got * m_blockAlign, m_bits == 8 ? 0x80 : 0, (want - got) * m_blockAlign);
    }
    // The block always holds whole frames, and m_nextFrame advances even over padding, so the
    // stream's length never changes.
    m_blockLen = want * m_blockAlign;
    m_blockOffset = 0;
    m_nextFrame += static_cast<std::int64_t>(want);
    return true;
}

bool Decoder::read(void* buffer, std::uint32_t wanted, std::uint32_t& delivered)
{
    delivered = 0;
    if (wanted == 0 || !buffer)
        return false; // never a success that delivers nothing
    const std::int64_t remaining = totalBytes() - m_bytePos;
    if (remaining <= 0)
        return false;
    // The request is clipped to what remains: with totalBytes 100, position 96 and 10 wanted, 4
    // bytes are delivered.
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(wanted, remaining));
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t copied = 0;
    while (copied < n) {
        // fill fails only once every frame up to m_frames has been produced.
        if (m_blockOffset >= m_blockLen && !fill())
            break;
        const std::size_t take = std::min(n - copied, m_blockLen - m_blockOffset);
        std::memcpy(out + copied, m_block.data() + m_blockOffset, take);
        m_blockOffset += take;
        copied += take;
    }
    m_bytePos += static_cast<std::int64_t>(copied);
    delivered = static_cast<std::uint32_t>(copied);
    return copied > 0;
}

bool Decoder::seekDecoder(std::int64_t frame)
{
    std::int64_t target = frame;
    // A delivered frame is mapped back to the decode rate and capped at the source length: frame
    // 44100 delivered at 44100 Hz, decoded at 48000 Hz, seeks to 48000.
    if (m_mode == Mode::Resample)
        target = std::min<std::int64_t>(
            static_cast<std::int64_t>(std::llround(static_cast<double>(frame) * m_decodeRate / m_rate)), m_sourceFrames);
    if (m_file && sf_seek(m_file, target, SEEK_SET) == target)
        return true;
    // A failed seek may leave the decoder unusable: open it again and try once more.
    return openLibrary() && sf_seek(m_file, target, SEEK_SET) == target;
}

bool Decoder::seekFrame(std::int64_t frame)
{
    if (frame < 0 || frame > m_frames)
        return false;
    // The resampler state and pending input are cleared so that nothing from before the seek is
    // delivered.
    m_blockLen = m_blockOffset = 0;
    m_bytePos = frame * m_blockAlign;
    m_nextFrame = frame;
    m_pending.clear();
    m_pendingOffset = 0;
    m_inputEnded = false;
    if (m_resampler)
        m_resampler->clear();
    // The end itself needs no decoder move: fill will report no frames left.
    if (frame == m_frames)
        return true;
    armWatch();
    // The position moves even when libsndfile cannot follow; every frame after it then reads as
    // silence.
    m_decoderEnded = !seekDecoder(frame);
    m_source->disarm();
    return true;
}

} // namespace apm::impl
