#pragma once
// Decoding one file through libsndfile into the PCM the editor reads: 8-bit unsigned,
// 16-, 24- or 32-bit signed little-endian, interleaved.
//
// Delivered bits: the file's own depth for integer PCM (8, 16, 24, 32); 32 for float and
// double data (scaled so that full scale is the full 32-bit range, overs clipped: float
// carries 24 bits of mantissa, which 32-bit integers hold without loss at every level the
// ear can tell apart); 24 for lossy codecs (Vorbis, Opus, MP3), whose decoders work in
// float; 16 for the companded and ADPCM encodings.
//
// Structure: RIFF/RF64 WAVE, Wave64 and AIFF/AIFC files have their chunks walked before
// libsndfile sees a byte. A file whose format or audio cannot be found is refused with the
// reason; damaged metadata chunks are shown to libsndfile as padding, so the audio still
// opens, and the notice says what was left out.
//
// Length: the frame count libsndfile reports, held to the frames the data chunk really
// holds; for FLAC and MPEG, whose counts come from a header, the last frame is test-read and
// a shorter true length is searched for when it is missing. A file that holds fewer frames
// than its header gives opens with those it holds, and the notice says so. A decoder that
// still ends early yields silence up to the reported length, never more: reads stop exactly
// at the end.
//
// Time: every libsndfile call runs under a watch on the source (ByteSource::arm); a decoder
// that reads or runs far beyond what the file's size explains has its reads failed, and an
// open that was stopped this way is refused.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/filemgr/src/ByteSource.h"
#include "components/filemgr/src/Formats.h"
#include "components/filemgr/src/Resampler.h"
#include "components/filemgr/src/Text.h"

namespace apm::impl {

struct DecoderSetup {
    std::string displayPath;                 // the name used in messages
    std::string extension;                   // lower case, without the dot
    std::uint32_t blockFrames = 4096;
    // Decides whether a recognised format may be decoded here (its plug-in usable, the one
    // asked for); false with a reason refuses the file with that reason.
    std::function<bool(const FormatDef&, Failure&)> accept;
    // The watch over each libsndfile call: it may take this long plus perMegabyte for each
    // megabyte of the file, and read 64 times the file plus 64 MB.
    std::chrono::milliseconds timeBase{10000};
    std::chrono::milliseconds perMegabyte{1000};
    // The chunk walk before libsndfile; off only where its cost is measured.
    bool checkStructure = true;
};

class Decoder {
public:
    // Null with the reason in failure when the content cannot be decoded.
    static std::unique_ptr<Decoder> open(std::unique_ptr<ByteSource> source, const DecoderSetup& setup, Failure& failure);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const FormatDef& format() const { return *m_format; }
    std::uint32_t rate() const { return m_rate; }
    std::uint32_t bits() const { return m_bits; }
    std::uint32_t channels() const { return m_channels; }
    std::uint32_t blockAlign() const { return m_blockAlign; }
    std::int64_t frames() const { return m_frames; }
    std::int64_t totalBytes() const { return m_frames * m_blockAlign; }
    const std::string& description() const { return m_description; }
    // A remark about a file that opened but is not as it says (shorter than its header).
    const std::string& notice() const { return m_notice; }

    // Up to wanted bytes from the current position; false with 0 at the end.
    bool read(void* buffer, std::uint32_t wanted, std::uint32_t& delivered);
    // Moves to a frame in 0 ... frames(); false outside.
    bool seekFrame(std::int64_t frame);
    std::int64_t framePosition() const { return m_bytePos / m_blockAlign; }
    std::int64_t bytePosition() const { return m_bytePos; }

private:
    enum class Mode { Short, Int8, Int24, Int32, FloatTo32, DoubleTo32, FloatTo24, Resample };

    Decoder() = default;
    bool openLibrary();          // (re)opens the SNDFILE over the source from its start
    void closeLibrary();
    bool probe(std::int64_t frame);
    void findTrueLength();
    bool fill();
    std::size_t decode(std::size_t frames);          // into m_block, converted; frames decoded
    std::size_t decodeResampled(std::size_t frames);
    bool seekDecoder(std::int64_t frame);
    // Arms the source's watch for one libsndfile call (or one open).
    void armWatch();
    void addNotice(const std::string& text);

    std::unique_ptr<ByteSource> m_source;
    SNDFILE* m_file = nullptr;
    int m_sfFormat = 0;
    std::int64_t m_sourceFrames = 0;  // frames at the decoder's own rate
    const FormatDef* m_format = nullptr;
    Mode m_mode = Mode::Short;
    std::uint32_t m_rate = 0;          // delivered rate
    std::uint32_t m_decodeRate = 0;    // the decoder's rate (differs only when resampling)
    std::uint32_t m_bits = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_blockAlign = 0;
    std::int64_t m_frames = 0;
    std::uint32_t m_blockFrames = 4096;
    std::string m_description;
    std::string m_notice;
    std::string m_name;
    std::chrono::milliseconds m_timeBase{10000};
    std::chrono::milliseconds m_perMegabyte{1000};

    std::int64_t m_bytePos = 0;       // next byte to deliver
    std::int64_t m_nextFrame = 0;     // frame that the next decoded block starts with
    bool m_decoderEnded = false;      // from here on: silence
    std::vector<std::uint8_t> m_block;
    std::size_t m_blockLen = 0;
    std::size_t m_blockOffset = 0;
    std::vector<std::int16_t> m_shorts;
    std::vector<std::int32_t> m_ints;
    std::vector<float> m_floats;
    std::vector<double> m_doubles;

    // Resampling (Opus files made from audio at another rate)
    std::unique_ptr<Resampler> m_resampler;
    std::vector<float> m_pending;     // decoded input not yet consumed by the resampler
    std::size_t m_pendingOffset = 0;  // in frames
    bool m_inputEnded = false;
};

// A lock whose waiters may give up after a while. Built on a mutex and a condition variable
// (std::timed_mutex's timed wait is invisible to ThreadSanitizer, which then reports its
// unlock as one of an unlocked mutex).
class OpenLock {
public:
    void lock()
    {
        std::unique_lock guard(m_mutex);
        m_free.wait(guard, [this] { return !m_held; });
        m_held = true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
    {
        std::unique_lock guard(m_mutex);
        if (!m_free.wait_for(guard, wait, [this] { return !m_held; }))
            return false;
        m_held = true;
        return true;
    }
    void unlock()
    {
        {
            std::lock_guard guard(m_mutex);
            m_held = false;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_held = false;
};

// libsndfile keeps the reason of a failed open in one global; opens are serialised so that
// each failure reads its own reason. An open waits for the lock only a while: one stuck in
// a decoder must not hold up the others, which then may read another open's reason.
OpenLock& libraryOpenMutex();

} // namespace apm::impl
