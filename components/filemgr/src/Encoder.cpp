/*
 * Writes audio through libsndfile into a fresh temporary file beside the target and, on success,
 * renames it over the target. makePlan turns the input format and the writer options into an
 * OutputPlan (libsndfile format, stored bits, file rate, resampling) or a problem. create refuses
 * a plan with a problem, checks and locks the target, makes the temporary file and opens
 * libsndfile on it. write, writeSilence and seekFrame feed frames through writeFrames and
 * pushFloat, and finish closes, patches, syncs and renames. Every failure goes through fail or
 * abandon, which delete the temporary file and leave the encoder refusing further calls; the
 * destructor abandons an encoder that never finished.
 */
#include "components/filemgr/src/Encoder.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/filemgr/src/Decoder.h"

namespace apm::impl {

namespace {

constexpr std::uint32_t MaxChannels = 64;
// Most frames converted by one writeFrames call from write and writeSilence; twice this sizes the
// resampler's output buffer in pushFloat.
constexpr std::size_t ChunkFrames = 4096;

// Rates Opus takes as they are; makePlan resamples any other rate to 48000.
bool isOpusRate(std::uint32_t rate)
{
    return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

// The MPEG rates, and the one to use for audio at another rate: the highest that does not
// exceed it, from the same family (44.1 or 48 kHz) when there is one.
std::uint32_t mpegRate(std::uint32_t rate)
{
    // Examples: 44100 is listed and kept; 96000 is not a multiple of 11025 and gives 48000; 88200
    // gives 44100; 30000 gives 24000; 6000 gives 8000.
    static const std::uint32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (const std::uint32_t r : rates)
        if (r == rate)
            return rate;
    // Above the highest listed rate only divisibility by 11025 decides, so 176400 gives 44100 and
    // 192000 gives 48000.
    if (rate > 48000)
        return rate % 11025 == 0 ? 44100 : 48000;
    // The list ascends, so the last entry not above rate wins; starting at 8000 means a rate below
    // 8000 gets 8000, which is above it.
    std::uint32_t best = 8000;
    for (const std::uint32_t r : rates)
        if (r <= rate)
            best = r;
    return best;
}

// Integer PCM subtype for a bit depth; isFloat is always left false here, and any depth other than
// 8, 16 or 24 gives 32-bit.
int pcmSubtype(const FormatDef& format, std::uint32_t bits, bool& isFloat)
{
    isFloat = false;
    switch (bits) {
    case 8:
        // WAV and W64 store 8-bit samples unsigned, the others signed.
        return (format.major == SF_FORMAT_WAV || format.major == SF_FORMAT_W64) ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    case 16: return SF_FORMAT_PCM_16;
    case 24: return SF_FORMAT_PCM_24;
    default: return SF_FORMAT_PCM_32;
    }
}

// Combined with the process id in temporary file names, so encoders in one process never pick the
// same name.
std::atomic<unsigned> g_tempCounter{0};

// AIFF chunk sizes and counts are big-endian.
std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16
        | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void putBigEndian32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

// libsndfile (1.2) counts the pad byte after an odd-sized sound chunk as data when it
// writes the AIFF header; with one-byte frames (8-bit mono) that is one frame too many.
// Puts the true frame count into COMM and the true size into SSND.
void fixAiffFrameCount(ByteSource& file, std::int64_t frames)
{
    // An even frame count gives an even sound chunk with no pad byte, so only odd counts need
    // patching; the upper bound keeps 8 + frames + 1 inside 32 bits.
    if (frames <= 0 || frames % 2 == 0 || frames > 0x7FFFFFF0)
        return;
    // The chunks follow the 12-byte FORM header (id, size, form type).
    std::int64_t offset = 12;
    const std::int64_t length = file.length();
    while (offset + 8 <= length) {
        std::uint8_t header[8];
        if (file.readAt(header, 8, offset) != 8)
            return;
        const std::uint32_t size = bigEndian32(header + 4);
        // The frame count sits 10 bytes into COMM: 8 bytes of chunk header, then the 2-byte
        // channel count.
        if (std::memcmp(header, "COMM", 4) == 0) {
            std::uint8_t count[4];
            putBigEndian32(count, static_cast<std::uint32_t>(frames));
            file.writeAt(count, 4, offset + 10);
        } else if (std::memcmp(header, "SSND", 4) == 0 && size == 8 + frames + 1) {
            std::uint8_t corrected[4];
            putBigEndian32(corrected, static_cast<std::uint32_t>(8 + frames));
            file.writeAt(corrected, 4, offset + 4);
        }
        // Chunks are padded to even length; a corrected SSND of 109 plus its pad reaches the same
        // next offset as the old 110.
        offset += 8 + size + (size & 1);
    }
}

} // namespace

// Touches no file: every refusal is put into plan.problem and the plan is still returned, so
// create can report it.
OutputPlan makePlan(const FormatDef& def, const WriterOptions& options, const StreamFormat& input)
{
    OutputPlan plan;
    plan.format = &def;
    plan.input = input;
    plan.options = options.snapshot();
    plan.fileRate = input.samplesPerSec;
    const std::uint32_t bits = input.bitsPerSample;
    // Only byte-aligned PCM input is taken, since write splits input into frames of channels ×
    // bits / 8 bytes.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        plan.problem.set(Error_Unsupported, textf("The %s writer takes 8, 16, 24 or 32-bit PCM, not %u-bit.",
                                                   def.displayName, bits));
        return plan;
    }
    // The same limits hold for every format; the codec cases below add their own.
    if (input.channels < 1 || input.channels > MaxChannels || input.samplesPerSec < 1
        || input.samplesPerSec > 1000000) {
        plan.problem.set(Error_Unsupported, textf("The %s writer cannot store audio with %u channels at %u Hz.",
                                                   def.displayName, input.channels, input.samplesPerSec));
        return plan;
    }

    bool isFloat = false;
    int sub = SF_FORMAT_PCM_16;
    switch (def.codec) {
    case Codec::Pcm: {
        // Sample_8 to Sample_32 pick a depth, Sample_Float picks 32-bit float, and any other value
        // keeps the input's depth.
        const std::int32_t choice = plan.options["SampleFormat"];
        const std::uint32_t wanted = choice == Sample_8 ? 8 : choice == Sample_16 ? 16 : choice == Sample_24 ? 24
                                   : choice == Sample_32 ? 32 : bits;
        if (choice == Sample_Float) {
            sub = SF_FORMAT_FLOAT;
            isFloat = true;
        } else
            sub = pcmSubtype(def, wanted, isFloat);
        plan.fileBits = isFloat ? 32 : wanted;
        break;
    }
    case Codec::Flac: {
        const std::int32_t choice = plan.options["SampleFormat"];
        // Sample_32 is not among the choices, so it falls to the input depth; a 32-bit input is
        // then capped to 24.
        std::uint32_t wanted = choice == Sample_8 ? 8 : choice == Sample_16 ? 16 : choice == Sample_24 ? 24 : bits;
        wanted = std::min<std::uint32_t>(wanted, 24); // FLAC in libsndfile stores up to 24 bits
        sub = wanted == 8 ? SF_FORMAT_PCM_S8 : wanted == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
        plan.fileBits = wanted;
        if (input.samplesPerSec > 655350) {
            plan.problem.set(Error_Unsupported, textf("FLAC cannot store audio at %u Hz.", input.samplesPerSec));
            return plan;
        }
        if (input.channels > 8) {
            plan.problem.set(Error_Unsupported, textf("FLAC stores at most 8 channels, not %u.", input.channels));
            return plan;
        }
        break;
    }
    // 24 stored bits, the depth Decoder delivers for lossy codecs.
    case Codec::Vorbis:
        sub = SF_FORMAT_VORBIS;
        plan.fileBits = 24;
        if (input.channels > 8) {
            plan.problem.set(Error_Unsupported, textf("Ogg Vorbis stores at most 8 channels, not %u.", input.channels));
            return plan;
        }
        break;
    case Codec::Opus:
        sub = SF_FORMAT_OPUS;
        plan.fileBits = 24;
        // Opus audio at another rate is written at 48000, and create passes the original rate to
        // libsndfile.
        if (!isOpusRate(input.samplesPerSec)) {
            plan.fileRate = 48000;
            plan.resample = true;
        }
        if (input.channels > 8) {
            plan.problem.set(Error_Unsupported, textf("Opus stores at most 8 channels, not %u.", input.channels));
            return plan;
        }
        break;
    case Codec::Mpeg:
        sub = SF_FORMAT_MPEG_LAYER_III;
        plan.fileBits = 24;
        // Resampling only when mpegRate moved the rate, e.g. 96000 input is written at 48000.
        plan.fileRate = mpegRate(input.samplesPerSec);
        plan.resample = plan.fileRate != input.samplesPerSec;
        if (input.channels > 2) {
            plan.problem.set(Error_Unsupported, textf("MP3 stores mono or stereo audio, not %u channels.", input.channels));
            return plan;
        }
        break;
    }
    // Container type in the major bits, sample encoding in the subtype bits.
    plan.sfFormat = def.major | sub;

    SF_INFO info{};
    info.samplerate = static_cast<int>(plan.fileRate);
    info.channels = static_cast<int>(input.channels);
    info.format = plan.sfFormat;
    // Asks the linked libsndfile whether it can write this combination; the fields set above stay
    // filled even when it cannot.
    if (!sf_format_check(&info))
        plan.problem.set(Error_Unsupported, textf("The installed libsndfile cannot write %s files with %s samples, "
                                                   "%u channels at %u Hz.",
                                                   def.displayName, subtypeName(plan.sfFormat).c_str(),
                                                   input.channels, plan.fileRate));
    return plan;
}

// An encoder dropped before finish succeeded removes its temporary file.
Encoder::~Encoder()
{
    if (!m_finished)
        abandon();
}

// The SNDFILE is closed before the sink it writes through is reset; the lock descriptor goes last.
void Encoder::release()
{
    if (m_file) {
        sf_close(m_file);
        m_file = nullptr;
    }
    m_sink.reset();
    if (m_lockFd >= 0) {
        ::close(m_lockFd); // also drops the lock
        m_lockFd = -1;
    }
}

// m_failed makes write, seekFrame and finish refuse from here on.
void Encoder::abandon()
{
    release();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str()); // only ever the temporary file this encoder created
        m_tempPath.clear();
    }
    m_failed = true;
}

// A system error recorded by the sink (disk full told apart) is reported before libsndfile's own
// text; either way the temporary file is removed.
void Encoder::fail(Failure& failure, const std::string& what)
{
    const int error = m_sink ? m_sink->lastError() : 0;
    if (error != 0)
        failure.set(errorCodeOf(error) == Error_DiskFull ? Error_DiskFull : Error_WriteFailed,
                    textf("Writing the file \"%s\" failed: %s. The incomplete file has been removed.",
                           m_path.c_str(), systemReason(error).c_str()));
    else
        failure.set(Error_WriteFailed, textf("Writing the file \"%s\" failed: %s. The incomplete file has been removed.",
                                              m_path.c_str(), what.c_str()));
    abandon();
}

// The target is replaced only by finish; until then everything is written to the temporary file in
// the target's folder.
std::unique_ptr<Encoder> Encoder::create(const std::string& requested, const OutputPlan& plan, Failure& failure)
{
    if (plan.problem) {
        failure = plan.problem;
        return nullptr;
    }
    if (requested.empty()) {
        failure.set(Error_NoFileName, "No file name was given for the new file.");
        return nullptr;
    }
    std::unique_ptr<Encoder> encoder(new Encoder);
    encoder->m_plan = plan;
    // Bytes per input frame, e.g. stereo 24-bit gives 2 × 24 / 8 = 6.
    encoder->m_frameBytes = plan.input.channels * plan.input.bitsPerSample / 8;

    // Write through a symbolic link to the file it names.
    std::string path = requested;
    struct stat info {};
    // The link is resolved so that the rename in finish replaces the file it names, not the link;
    // if realpath fails the requested path is used as it is.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    encoder->m_path = path;
    const char* name = requested.c_str();

    // Checks that apply only when something already exists at the path.
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            failure.set(Error_IsFolder, textf("\"%s\" is a folder; choose a file name to save to.", name));
            return nullptr;
        }
        if (!S_ISREG(info.st_mode)) {
            failure.set(Error_NotRegular, textf("\"%s\" is not a regular file (a device, pipe or socket); audio "
                                                 "cannot be saved there.",
                                                 name));
            return nullptr;
        }
        // O_NONBLOCK: should the path have become a pipe since the check, opening it must not
        // wait (the descriptor only carries the lock).
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // A file that cannot be opened for reading may still be opened for writing, which is
        // enough to carry the lock.
        if (fd < 0)
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            failure.set(Error_AccessDenied, textf("The file \"%s\" cannot be replaced: %s.", name,
                                                   systemReason(errno).c_str()));
            return nullptr;
        }
        // Non-blocking exclusive lock: another holder gives the in-use message instead of a wait.
        // The descriptor is kept until release, holding the lock while writing.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                failure.set(Error_InUse, textf("The file \"%s\" is in use by another program. Close it there, or "
                                                "save under another name.",
                                                name));
            else
                failure.set(Error_AccessDenied, textf("The file \"%s\" cannot be locked for writing: %s.", name,
                                                       systemReason(error).c_str()));
            return nullptr;
        }
        encoder->m_lockFd = fd;
        // Returning here destroys the encoder, whose abandon closes the lock descriptor;
        // m_tempPath is still empty, so nothing is deleted.
        if (::access(path.c_str(), W_OK) != 0) {
            failure.set(Error_AccessDenied, textf("The file \"%s\" is read-only and cannot be replaced.", name));
            return nullptr;
        }
    }

    // The temporary file goes into the target's folder, so that folder must exist.
    const std::string folder = folderOf(path);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
        failure.set(Error_NotFound, textf("The file \"%s\" cannot be created: the folder \"%s\" does not exist.", name,
                                           folder.c_str()));
        return nullptr;
    }
    int fd = -1;
    // O_EXCL makes each attempt create a new file; a name already present (EEXIST) moves on to the
    // next counter, any other error stops at once, and 100 attempts at most are made.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        encoder->m_tempPath = folder + "." + fileNameOf(path) + ".part-" + std::to_string(::getpid()) + "-"
            + std::to_string(g_tempCounter.fetch_add(1));
        fd = ::open(encoder->m_tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        // errno is saved before further calls can change it; the path is cleared so abandon never
        // deletes a file this encoder did not create.
        const int error = errno;
        encoder->m_tempPath.clear();
        if (error == EACCES || error == EPERM || error == EROFS)
            failure.set(Error_AccessDenied, textf("The file \"%s\" cannot be created: the folder \"%s\" is read-only "
                                                   "or you are not allowed to write there (%s).",
                                                   name, folder.c_str(), systemReason(error).c_str()));
        else
            failure.set(errorCodeOf(error), textf("The file \"%s\" cannot be created: %s.", name,
                                                   systemReason(error).c_str()));
        return nullptr;
    }
    encoder->m_sink = std::make_unique<FileSource>(fd);

    SF_INFO sfInfo{};
    sfInfo.samplerate = static_cast<int>(plan.fileRate);
    sfInfo.channels = static_cast<int>(plan.input.channels);
    sfInfo.format = plan.sfFormat;
    {
        // lock() waits without a time limit; the lock is held until sf_strerror(nullptr) has read
        // this open's reason from libsndfile's global.
        std::lock_guard lock(libraryOpenMutex());
        encoder->m_file = sf_open_virtual(ByteSource::virtualIo(), SFM_WRITE, &sfInfo, encoder->m_sink.get());
        if (!encoder->m_file) {
            const std::string reason = sf_strerror(nullptr);
            // Read before fail, which resets the sink. fail is called either way to remove the
            // temporary file; without a disk error its message is replaced by the libsndfile
            // reason.
            const bool diskTrouble = encoder->m_sink->lastError() != 0;
            encoder->fail(failure, reason);
            if (!diskTrouble)
                failure.set(Error_Unsupported, textf("The file \"%s\" cannot be created: %s.", name, reason.c_str()));
            return nullptr;
        }
    }
    SNDFILE* file = encoder->m_file;
    // Overs are clipped rather than wrapped.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Integers written to float data are scaled to full scale ±1.
    sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    // The lossy encoders are fed normalised floats (their integer paths scale differently).
    encoder->m_floatPath = plan.resample || plan.format->codec == Codec::Vorbis || plan.format->codec == Codec::Opus
        || plan.format->codec == Codec::Mpeg;
    // 16-bit input into a little-endian 16-bit WAV is stored as it comes.
    encoder->m_rawPath = !encoder->m_floatPath && plan.input.bitsPerSample == 16 && std::endian::native == std::endian::little
        && (plan.sfFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && (plan.sfFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16
        && static_cast<int>(plan.input.channels) == sfInfo.channels;
    // A missing option counts as 0.
    const auto option = [&](const char* key) {
        const auto it = plan.options.find(key);
        return it == plan.options.end() ? 0 : it->second;
    };
    switch (plan.format->codec) {
    case Codec::Flac: {
        // Levels 0 to 8 become libsndfile's 0 to 1.
        double level = option("CompressionLevel") / 8.0;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        break;
    }
    case Codec::Vorbis: {
        // Quality 0 to 10 becomes 0 to 1.
        double quality = option("Quality") / 10.0;
        sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
        break;
    }
    case Codec::Opus: {
        // Inverted: quality 10 gives compression level 0.
        double level = 1.0 - option("Quality") / 10.0;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        if (plan.resample) {
            int original = static_cast<int>(plan.input.samplesPerSec);
            sf_command(file, SFC_SET_ORIGINAL_SAMPLERATE, &original, sizeof original);
        }
        break;
    }
    case Codec::Mpeg: {
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        const auto& rates = mp3BitRates();
        // An out-of-range index is held to the table's first or last entry.
        const std::int32_t index = std::clamp<std::int32_t>(option("BitRate"), 0, static_cast<std::int32_t>(rates.size()) - 1);
        // libsndfile maps compression 0 ... 1 linearly onto the bit rates of the MPEG
        // version that the sample rate selects.
        double lowest = 32, highest = 320;
        // Bit-rate ranges by file rate: below 16000, 8 to 64 kbps; below 32000, 8 to 160;
        // otherwise 32 to 320.
        if (plan.fileRate < 16000) {
            lowest = 8;
            highest = 64;
        } else if (plan.fileRate < 32000) {
            lowest = 8;
            highest = 160;
        }
        const double kbps = std::clamp<double>(rates[static_cast<std::size_t>(index)], lowest, highest);
        // E.g. 128 kbps at 44100 Hz: (320 − 128) / (320 − 32) ≈ 0.667.
        double compression = (highest - kbps) / (highest - lowest);
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
        break;
    }
    case Codec::Pcm:
        break;
    }
    // From the input rate to the file rate chosen by makePlan; an invalid converter fails the open
    // and removes the file.
    if (plan.resample) {
        encoder->m_resampler = std::make_unique<Resampler>(plan.input.samplesPerSec, plan.fileRate, plan.input.channels);
        if (!encoder->m_resampler->valid()) {
            encoder->fail(failure, "the sample rate converter could not be set up");
            return nullptr;
        }
    }
    return encoder;
}

// Null data means the end: the resampler is flushed until it yields nothing. Without a resampler
// the frames go straight to libsndfile.
bool Encoder::pushFloat(const float* data, std::size_t frames, Failure& failure)
{
    const std::uint32_t channels = m_plan.input.channels;
    if (!m_resampler) {
        if (sf_writef_float(m_file, data, static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames)) {
            fail(failure, sf_strerror(m_file));
            return false;
        }
        return true;
    }
    const std::size_t room = ChunkFrames * 2;
    m_resampled.resize(room * channels);
    std::size_t done = 0;
    // Each round the resampler takes used input frames and yields made output frames, at most
    // room; the loop stops when input is consumed or a round makes no progress.
    while (done < frames || (data == nullptr)) {
        std::size_t used = 0;
        std::size_t made = data ? m_resampler->process(data + done * channels, frames - done, used, m_resampled.data(), room)
                                : m_resampler->flush(m_resampled.data(), room);
        if (made > 0 && sf_writef_float(m_file, m_resampled.data(), static_cast<sf_count_t>(made))
                            != static_cast<sf_count_t>(made)) {
            fail(failure, sf_strerror(m_file));
            return false;
        }
        done += used;
        if (made == 0 && used == 0)
            break;
    }
    return true;
}

bool Encoder::writeFrames(const std::uint8_t* data, std::size_t frames, Failure& failure)
{
    const std::uint32_t channels = m_plan.input.channels;
    const std::uint32_t bits = m_plan.input.bitsPerSample;
    const std::size_t samples = frames * channels;
    // Normalised floats from each input depth: 8-bit is unsigned around 128; 24-bit is placed in
    // the top three bytes of an int32 so the sign carries, then divided by 2^31.
    if (m_floatPath) {
        m_floats.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            float value = 0;
            switch (bits) {
            case 8: value = (static_cast<int>(data[i]) - 128) / 128.0f; break;
            case 16: {
                std::int16_t s;
                std::memcpy(&s, data + 2 * i, 2);
                value = s / 32768.0f;
                break;
            }
            case 24: {
                const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(data[3 * i]) << 8
                                                                 | static_cast<std::uint32_t>(data[3 * i + 1]) << 16
                                                                 | static_cast<std::uint32_t>(data[3 * i + 2]) << 24);
                value = static_cast<float>(s / 2147483648.0);
                break;
            }
            default: {
                std::int32_t s;
                std::memcpy(&s, data + 4 * i, 4);
                value = static_cast<float>(s / 2147483648.0);
                break;
            }
            }
            m_floats[i] = value;
        }
        return pushFloat(m_floats.data(), frames, failure);
    }
    sf_count_t written = 0;
    // Only when the input bytes are already the file's little-endian 16-bit samples, which create
    // checks.
    if (m_rawPath) {
        const auto bytes = static_cast<sf_count_t>(samples * 2);
        if (sf_write_raw(m_file, data, bytes) != bytes) {
            fail(failure, sf_strerror(m_file));
            return false;
        }
        return true;
    }
    switch (bits) {
    case 8:
        m_shorts.resize(samples);
        for (std::size_t i = 0; i < samples; ++i)
            m_shorts[i] = static_cast<std::int16_t>((static_cast<int>(data[i]) - 128) * 256);
        written = sf_writef_short(m_file, m_shorts.data(), static_cast<sf_count_t>(frames));
        break;
    case 16:
        m_shorts.resize(samples);
        // Copied, because the byte pointer need not be aligned for int16_t.
        std::memcpy(m_shorts.data(), data, samples * 2);
        written = sf_writef_short(m_file, m_shorts.data(), static_cast<sf_count_t>(frames));
        break;
    case 24:
        m_ints.resize(samples);
        // The three little-endian bytes go into the top of an int32, giving a full-scale value for
        // sf_writef_int.
        for (std::size_t i = 0; i < samples; ++i)
            m_ints[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(data[3 * i]) << 8
                                                  | static_cast<std::uint32_t>(data[3 * i + 1]) << 16
                                                  | static_cast<std::uint32_t>(data[3 * i + 2]) << 24);
        written = sf_writef_int(m_file, m_ints.data(), static_cast<sf_count_t>(frames));
        break;
    default:
        m_ints.resize(samples);
        std::memcpy(m_ints.data(), data, samples * 4);
        written = sf_writef_int(m_file, m_ints.data(), static_cast<sf_count_t>(frames));
        break;
    }
    if (written != static_cast<sf_count_t>(frames)) {
        fail(failure, sf_strerror(m_file));
        return false;
    }
    return true;
}

// Bytes are interleaved frames in the input format and may end mid-frame; the rest is kept for the
// next call.
bool Encoder::write(const void* data, std::uint32_t bytes, Failure& failure)
{
    if (m_failed || m_finished || !m_file) {
        failure.set(Error_BadState, textf("The file \"%s\" is %s; nothing more can be written to it.", m_path.c_str(),
                                           m_finished ? "already complete" : "not open"));
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t left = bytes;
    // First complete a frame that an earlier write began.
    if (!m_partial.empty()) {
        // At most the bytes that complete the earlier frame are taken; if left runs out first,
        // they all stay in m_partial.
        const std::size_t take = std::min<std::size_t>(left, m_frameBytes - m_partial.size());
        m_partial.insert(m_partial.end(), in, in + take);
        in += take;
        left -= take;
        if (m_partial.size() == m_frameBytes) {
            if (!writeFrames(m_partial.data(), 1, failure))
                return false;
            m_partial.clear();
            ++m_position;
        }
    }
    // Whole frames are converted in runs of at most ChunkFrames.
    while (left >= m_frameBytes) {
        const std::size_t frames = std::min<std::size_t>(left / m_frameBytes, ChunkFrames);
        if (!writeFrames(in, frames, failure))
            return false;
        in += frames * m_frameBytes;
        left -= frames * m_frameBytes;
        m_position += static_cast<std::int64_t>(frames);
    }
    // Reached only with m_partial empty, since a frame still incomplete above leaves left at 0.
    if (left > 0)
        m_partial.assign(in, in + left);
    // m_extent is the furthest frame reached; seekFrame and the AIFF patch in finish use it.
    m_extent = std::max(m_extent, m_position);
    m_bytesWritten += bytes;
    return true;
}

bool Encoder::writeSilence(std::int64_t frames, Failure& failure)
{
    // Silence is 0x80 for unsigned 8-bit input and zero for the signed depths.
    std::vector<std::uint8_t> silence(ChunkFrames * m_frameBytes, m_plan.input.bitsPerSample == 8 ? 0x80 : 0);
    while (frames > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(frames, ChunkFrames));
        if (!writeFrames(silence.data(), n, failure))
            return false;
        frames -= static_cast<std::int64_t>(n);
        m_position += static_cast<std::int64_t>(n);
    }
    m_extent = std::max(m_extent, m_position);
    return true;
}

// Any partially written frame is discarded first, even when the position does not change.
bool Encoder::seekFrame(std::int64_t frame, Failure& failure)
{
    if (m_failed || m_finished || !m_file) {
        failure.set(Error_BadState, textf("The file \"%s\" is not open for writing.", m_path.c_str()));
        return false;
    }
    m_partial.clear();
    if (frame == m_position)
        return true;
    if (frame < 0) {
        failure.set(Error_BadState, "A position before the start of the file was asked for.");
        return false;
    }
    // E.g. extent 1000, frame 1500: a seek to 1000, then 500 frames of silence.
    if (frame > m_extent) {
        // Beyond the end: go to the end and fill the gap with silence.
        if (!seekFrame(m_extent, failure))
            return false;
        return writeSilence(frame - m_extent, failure);
    }
    // Only uncompressed PCM without a resampler can move back; a failed sf_seek falls through to
    // the refusal.
    if (m_plan.format->codec == Codec::Pcm && !m_resampler) {
        if (sf_seek(m_file, frame, SEEK_SET) == frame) {
            m_position = frame;
            return true;
        }
    }
    failure.set(Error_Unsupported, textf("The %s writer cannot move back inside a file it is writing.",
                                          m_plan.format->displayName));
    return false;
}

// Order: flush the resampler, close libsndfile, patch AIFF, sync, rename; a failure at any step
// removes the temporary file.
bool Encoder::finish(Failure& failure)
{
    if (m_finished)
        return true;
    if (m_failed || !m_file) {
        failure.set(Error_BadState, textf("The file \"%s\" was not written.", m_path.c_str()));
        return false;
    }
    // Frames cannot be completed any more, so leftover bytes are dropped.
    m_partial.clear(); // an incomplete last frame is no audio
    if (m_resampler && !pushFloat(nullptr, 0, failure))
        return false;
    const int closeResult = sf_close(m_file);
    m_file = nullptr;
    // An error recorded by the sink counts even when sf_close reports success.
    if (closeResult != 0 || m_sink->lastError() != 0) {
        fail(failure, sf_error_number(closeResult));
        return false;
    }
    const int fd = m_sink->fd();
    // Done after sf_close, so the header libsndfile wrote is final before it is patched; m_extent
    // is the true frame count.
    if ((m_plan.sfFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF && m_frameBytes == 1 && !m_resampler)
        fixAiffFrameCount(*m_sink, m_extent);
    // EINVAL and EROFS are taken as file systems without sync, not as a failed write.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        failure.set(errorCodeOf(error), textf("Writing the file \"%s\" failed: %s. The incomplete file has been removed.",
                                               m_path.c_str(), systemReason(error).c_str()));
        abandon();
        return false;
    }
    m_sink.reset();
    // The temporary file lies in the target's folder, so rename replaces the target in one step.
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        const int error = errno;
        failure.set(errorCodeOf(error), textf("The file \"%s\" could not be put in place: %s. The incomplete file "
                                               "has been removed.",
                                               m_path.c_str(), systemReason(error).c_str()));
        abandon();
        return false;
    }
    // Cleared first so that release and the destructor never delete the renamed file; release then
    // drops the lock.
    m_tempPath.clear();
    release();
    m_finished = true;
    return true;
}

} // namespace apm::impl
