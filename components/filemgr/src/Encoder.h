#pragma once
// Encoding the editor's PCM into a file through libsndfile.
//
// The data goes to a temporary file in the target's folder ("." + name + ".part-…") that
// replaces the target only when finish() has completed it; a failure removes it, so no
// partial file is ever left and an existing file is never damaged. An existing target is
// locked exclusively (flock) for as long as the encoder lives: a target that another
// program holds locked is refused as "in use".

#include <sndfile.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "components/filemgr/src/ByteSource.h"
#include "components/filemgr/src/Formats.h"
#include "components/filemgr/src/Resampler.h"
#include "components/filemgr/src/Text.h"
#include "components/filemgr/src/WriterOptions.h"

namespace apm::impl {

// What will be written: decided from the writer's options and the caller's PCM.
struct OutputPlan {
    const FormatDef* format = nullptr;
    StreamFormat input{};          // the PCM the caller writes
    int sfFormat = 0;              // major | subtype
    std::uint32_t fileRate = 0;
    std::uint32_t fileBits = 0;    // 32 for float data
    bool resample = false;
    std::map<std::string, std::int32_t> options;
    Failure problem;               // set when the format cannot store this audio

    StreamFormat fileFormat() const { return {fileRate, fileBits, input.channels}; }
};

OutputPlan makePlan(const FormatDef& def, const WriterOptions& options, const StreamFormat& input);

class Encoder {
public:
    // Null with the reason in failure.
    static std::unique_ptr<Encoder> create(const std::string& path, const OutputPlan& plan, Failure& failure);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // PCM bytes in the plan's input format, any count.
    bool write(const void* data, std::uint32_t bytes, Failure& failure);
    bool seekFrame(std::int64_t frame, Failure& failure);
    std::int64_t framePosition() const { return m_position; }
    std::int64_t bytesWritten() const { return m_bytesWritten; }
    // Completes the file and puts it in place.
    bool finish(Failure& failure);
    // Stops and removes the partial file.
    void abandon();
    bool finished() const { return m_finished; }
    bool failed() const { return m_failed; }
    const std::string& path() const { return m_path; }

private:
    Encoder() = default;
    bool writeFrames(const std::uint8_t* data, std::size_t frames, Failure& failure);
    bool writeSilence(std::int64_t frames, Failure& failure);
    bool pushFloat(const float* data, std::size_t frames, Failure& failure);
    void fail(Failure& failure, const std::string& what);
    void release();

    OutputPlan m_plan;
    std::string m_path;       // the target
    std::string m_tempPath;
    int m_lockFd = -1;        // the existing target, locked
    std::unique_ptr<FileSource> m_sink;
    SNDFILE* m_file = nullptr;
    std::unique_ptr<Resampler> m_resampler;
    std::uint32_t m_frameBytes = 0;
    std::vector<std::uint8_t> m_partial; // an incomplete frame waiting for its rest
    std::vector<std::int16_t> m_shorts;
    std::vector<std::int32_t> m_ints;
    std::vector<float> m_floats;
    std::vector<float> m_resampled;
    std::int64_t m_position = 0;   // frames, at the input rate
    std::int64_t m_extent = 0;     // frames written so far (the end)
    std::int64_t m_bytesWritten = 0;
    bool m_floatPath = false;
    bool m_rawPath = false; // the input's bytes are the file's (sf_write_raw)
    bool m_failed = false;
    bool m_finished = false;
};

} // namespace apm::impl
