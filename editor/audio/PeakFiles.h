#pragma once
// Peak files, the minimum and maximum of every channel over each run of 256
// frames, as 32-bit floats, cached in the peak-files folder as "pf<n>.tmp".
//
// Layout (little-endian): 24 bytes "QuenAudio - Peak files 2", the source's size (low 32
// bits), its last-write time (seconds since 1970, 32 bits), its path (L bytes, no length
// field, no terminator), then one record of C (min, max) float pairs per whole run of 256
// frames. The peak stream is a FileIO whose base offset is 32 + L.
//
// Faults guarded against, and choices made where the format leaves them open:
// - RewriteHeader for a path of another length moves the records behind the new header
//   (the magic is cleared first, so a crash in between leaves a file that no probe takes).
// - OpenOrBuildPeaks reuses a found file only when it holds every record the source needs;
//   a file cut short (a build that never finished) is rebuilt in the same slot.
// - Unnamed peak files are created with create-new, so two made in the same millisecond
//   get different numbers instead of sharing one file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/audio/BaseIO.h"
#include "editor/audio/WaveFormat.h"
#include "platform/base/ProgressTask.h"

namespace quen::audio {

class CPeakFileManager {
public:
    static constexpr std::string_view kMagic = "QuenAudio - Peak files 2";
    static constexpr std::int64_t kFixedHeader = 32;
    static constexpr std::int32_t kFramesPerPeak = 256;
    static constexpr std::uint32_t kCopyChunk = 0xFFFF;

    enum Probe { NoFile = 0, OtherFile = 1, Belongs = 2 };

    struct Stamps {
        std::uint32_t size = 0; // low 32 bits of the length
        std::uint32_t time = 0; // last write, seconds since 1970 UTC
    };

    // peakFolder: the peak-files folder of the directory settings.
    explicit CPeakFileManager(std::string peakFolder);

    const std::string& Folder() const { return folder; }
    // "<folder>pf<number>.tmp"
    std::string PeakFileName(std::uint32_t number) const;

    static std::uint32_t HashPath(std::string_view path);
    // Size and time of the file at path; both 0 when there is none.
    static Stamps StampsOf(const std::string& path);
    // The record size of a source format: 8 bytes per channel.
    static std::int64_t RecordSize(const WaveFormat& format) { return 8 * static_cast<std::int64_t>(format.channels); }
    // The bytes of peak data a source of that many frames has: whole runs only.
    static std::int64_t PeakDataSize(std::int64_t frames, const WaveFormat& format)
    {
        return (frames / kFramesPerPeak) * RecordSize(format);
    }

    int ProbePeakFile(std::uint32_t number, const std::string& path, bool ignoreStamps) const;
    // A valid peak file of a named source; nullptr when there is none. number, when given,
    // receives its number.
    std::unique_ptr<FileIO> FindPeakFile(const std::string& path, std::uint32_t* number = nullptr) const;
    // A new, empty peak file for path (unnamed audio when path is empty: deleted when
    // closed); nullptr when it cannot be created.
    // failure, when given, receives the file and the system's reason when it cannot.
    std::unique_ptr<FileIO> CreatePeakFile(const std::string& path, std::uint32_t* number = nullptr,
        std::string* failure = nullptr) const;
    // Peak data kept in memory for path, laid out as a peak file: for a source whose peak
    // file has no room in the peak folder. nullptr when even memory cannot be had.
    static std::unique_ptr<FileIO> CreateMemoryPeaks(const std::string& path);
    // Reuses a valid peak file of path, or builds one from source (PCM or float samples)
    // as a task run by runner with the caption of message 182. When the peak folder cannot
    // take the file (unwritable, full, also when it fills up during the build) the peaks are
    // built in memory instead and failure (when given) receives the file and the reason.
    // nullptr when the source cannot be read, its format is not one peaks are made of, or
    // the task was cancelled (a partial file is deleted).
    std::unique_ptr<FileIO> OpenOrBuildPeaks(const std::string& path, BaseIO& source, platform::TaskRunner& runner,
        std::string* failure = nullptr) const;
    // Writes a fresh header for path (its current stamps); moves the records when the
    // path's length differs from the one the file was made with. False on a file error.
    bool RewriteHeader(FileIO& peaks, const std::string& path) const;
    // Marks a peak file as made from the content path has now: its last-write time becomes
    // the source's change time (changeTimeNs; 0: the source's current one). A source whose
    // change time differs later was changed or replaced, whatever its size and time say.
    static void MarkMadeFrom(FileIO& peaks, const std::string& path, std::int64_t changeTimeNs = 0);
    // A new unnamed peak file (deleted when closed) holding a copy of the peak data.
    std::unique_ptr<FileIO> CopyToNewPeakFile(BaseIO& peaks) const;

    // Whether peaks can be made from a stream of this format: integer PCM of 8, 16, 24 or
    // 32 bits, or 32-bit float, with block align = channels × bytes per sample.
    static bool CanSummarise(const WaveFormat& format);

private:
    std::string folder;
};

// The build job: reads the source in large blocks and writes one record per whole run of
// 256 frames. On cancel or failure it closes the peak stream and deletes its file.
class PeakBuildJob : public platform::ProgressTask {
public:
    // sourcePath: the file the source reads, when it has one; the finished peak file is
    // marked with its change time as it was when the build began (see ProbePeakFile).
    PeakBuildJob(BaseIO& source, FileIO& peaks, std::string sourcePath = {});
    Outcome run() override;

    // Summarises runs whole runs of interleaved samples (format as CanSummarise accepts)
    // into out (runs × channels × 2 floats). Exposed for tests and benchmarks.
    static void Summarise(const unsigned char* samples, std::size_t runs, const WaveFormat& format, float* out);

private:
    Outcome Abandon(Outcome outcome);

    BaseIO& source;
    FileIO& peaks;
    std::string sourcePath;
};

} // namespace quen::audio
