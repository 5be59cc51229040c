#include "editor/audio/PeakFiles.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/base/File.h"
#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/base/Time.h"

namespace quen::audio {

using platform::File;
using platform::FileError;

static_assert(std::endian::native == std::endian::little,
    "peak records and samples are read and written as the host's little-endian values");

namespace {

// "<file>" (<the system's reason>): the argument of the message that a peak file has no room.
std::string describeFailure(const FileError& error)
{
    return "\"" + error.path() + "\" (" + std::strerror(error.systemError() ? error.systemError() : EACCES) + ")";
}

constexpr std::size_t kBlockBytes = 256 * 1024;

void put32(unsigned char* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* in)
{
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8)
        | (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

// The header bytes for a path with its stamps.
std::vector<unsigned char> headerFor(const std::string& path, const CPeakFileManager::Stamps& stamps)
{
    std::vector<unsigned char> header(CPeakFileManager::kFixedHeader + path.size());
    std::memcpy(header.data(), CPeakFileManager::kMagic.data(), CPeakFileManager::kMagic.size());
    put32(header.data() + 24, stamps.size);
    put32(header.data() + 28, stamps.time);
    if (!path.empty())
        std::memcpy(header.data() + CPeakFileManager::kFixedHeader, path.data(), path.size());
    return header;
}

// Moves size bytes of file from one offset to another, overlap allowed.
void moveBytes(File& file, std::int64_t from, std::int64_t to, std::int64_t size)
{
    if (from == to || size <= 0)
        return;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(size, 64 * 1024)));
    const auto chunk = static_cast<std::int64_t>(buffer.size());
    if (to > from) {
        for (std::int64_t left = size; left > 0;) {
            const std::int64_t part = std::min(chunk, left);
            left -= part;
            file.seek(from + left);
            file.readExact(buffer.data(), static_cast<std::size_t>(part));
            file.seek(to + left);
            file.write(buffer.data(), static_cast<std::size_t>(part));
        }
    } else {
        for (std::int64_t done = 0; done < size;) {
            const std::int64_t part = std::min(chunk, size - done);
            file.seek(from + done);
            file.readExact(buffer.data(), static_cast<std::size_t>(part));
            file.seek(to + done);
            file.write(buffer.data(), static_cast<std::size_t>(part));
            done += part;
        }
    }
}

// ---- Summaries -----------------------------------------------------------------------------
// The system's loop starts each channel at min 1.0, max −1.0 and compares converted samples.
// The conversion is a multiplication by a positive constant, which keeps the order of the
// values, so the extreme of the converted samples is the converted extreme: the integer
// kernels find the integer extremes and convert those two values.

// 16-bit samples, C channels interleaved; L lanes (a multiple of C) so the inner loop
// vectorises.
template <int C>
void summarise16(const unsigned char* bytes, std::size_t runs, float* out)
{
    constexpr int L = 16;
    static_assert(L % C == 0);
    constexpr int N = CPeakFileManager::kFramesPerPeak * C;
    for (std::size_t r = 0; r < runs; ++r) {
        const unsigned char* p = bytes + r * N * 2;
        std::int16_t lo[L];
        std::int16_t hi[L];
        for (int j = 0; j < L; ++j) {
            lo[j] = std::numeric_limits<std::int16_t>::max();
            hi[j] = std::numeric_limits<std::int16_t>::min();
        }
        for (int i = 0; i < N; i += L) {
            std::int16_t v[L];
            std::memcpy(v, p + 2 * i, sizeof v);
            for (int j = 0; j < L; ++j) {
                lo[j] = v[j] < lo[j] ? v[j] : lo[j];
                hi[j] = v[j] > hi[j] ? v[j] : hi[j];
            }
        }
        for (int c = 0; c < C; ++c) {
            std::int16_t a = lo[c];
            std::int16_t b = hi[c];
            for (int j = c + C; j < L; j += C) {
                a = std::min(a, lo[j]);
                b = std::max(b, hi[j]);
            }
            out[(r * C + c) * 2] = std::min(1.0f, SampleToFloat16(a));
            out[(r * C + c) * 2 + 1] = std::max(-1.0f, SampleToFloat16(b));
        }
    }
}

// 32-bit float samples, C channels interleaved. NaN samples are passed over, as the
// plain min/max comparisons of the general loop below do.
template <int C>
void summariseFloat(const unsigned char* bytes, std::size_t runs, float* out)
{
    constexpr int L = 8;
    static_assert(L % C == 0);
    constexpr int N = CPeakFileManager::kFramesPerPeak * C;
    for (std::size_t r = 0; r < runs; ++r) {
        const unsigned char* p = bytes + r * N * 4;
        float lo[L];
        float hi[L];
        for (int j = 0; j < L; ++j) {
            lo[j] = 1.0f;
            hi[j] = -1.0f;
        }
        for (int i = 0; i < N; i += L) {
            float v[L];
            std::memcpy(v, p + 4 * i, sizeof v);
            for (int j = 0; j < L; ++j) {
                lo[j] = v[j] < lo[j] ? v[j] : lo[j];
                hi[j] = v[j] > hi[j] ? v[j] : hi[j];
            }
        }
        for (int c = 0; c < C; ++c) {
            float a = lo[c];
            float b = hi[c];
            for (int j = c + C; j < L; j += C) {
                a = lo[j] < a ? lo[j] : a;
                b = hi[j] > b ? hi[j] : b;
            }
            out[(r * C + c) * 2] = a;
            out[(r * C + c) * 2 + 1] = b;
        }
    }
}

float sampleAt(const unsigned char* p, const WaveFormat& format)
{
    if (format.formatTag == WaveFormat::TagFloat) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    switch (format.bitsPerSample) {
    case 8:
        return SampleToFloat8(*p);
    case 16: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return SampleToFloat16(v);
    }
    case 24:
        return SampleToFloat24(p);
    default: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return SampleToFloat32(v);
    }
    }
}

// Any accepted format, one converted sample at a time, the general loop the fast paths agree with.
void summariseAny(const unsigned char* bytes, std::size_t runs, const WaveFormat& format, float* out)
{
    const int channels = format.channels;
    const int sampleBytes = format.blockAlign / channels;
    for (std::size_t r = 0; r < runs; ++r) {
        const unsigned char* run = bytes + r * CPeakFileManager::kFramesPerPeak * format.blockAlign;
        for (int c = 0; c < channels; ++c) {
            float lo = 1.0f;
            float hi = -1.0f;
            const unsigned char* p = run + c * sampleBytes;
            for (int f = 0; f < CPeakFileManager::kFramesPerPeak; ++f, p += format.blockAlign) {
                const float v = sampleAt(p, format);
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
            out[(r * channels + c) * 2] = lo;
            out[(r * channels + c) * 2 + 1] = hi;
        }
    }
}

} // namespace

// ---- CPeakFileManager ----------------------------------------------------------------------

CPeakFileManager::CPeakFileManager(std::string peakFolder)
    : folder(platform::withTrailingSlash(std::move(peakFolder)))
{
}

std::string CPeakFileManager::PeakFileName(std::uint32_t number) const
{
    return folder + "pf" + std::to_string(number) + ".tmp";
}

std::uint32_t CPeakFileManager::HashPath(std::string_view path)
{
    std::uint32_t h = 0;
    for (const char c : path)
        h = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))) + h * 197u;
    return h;
}

CPeakFileManager::Stamps CPeakFileManager::StampsOf(const std::string& path)
{
    Stamps stamps;
    if (path.empty())
        return stamps;
    const auto info = platform::fileInfo(path);
    if (!info || info->isDirectory)
        return stamps;
    stamps.size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(info->size));
    std::int64_t seconds = info->lastWriteTimeNs / 1000000000;
    if (info->lastWriteTimeNs < 0 && info->lastWriteTimeNs % 1000000000 != 0)
        --seconds; // whole seconds, rounded down as the system's file times are
    stamps.time = static_cast<std::uint32_t>(seconds);
    return stamps;
}

bool CPeakFileManager::CanSummarise(const WaveFormat& format)
{
    if (format.channels == 0)
        return false;
    unsigned bytes = 0;
    if (format.formatTag == WaveFormat::TagFloat && format.bitsPerSample == 32)
        bytes = 4;
    else if (format.formatTag == WaveFormat::TagPcm
        && (format.bitsPerSample == 8 || format.bitsPerSample == 16 || format.bitsPerSample == 24
            || format.bitsPerSample == 32))
        bytes = format.bitsPerSample / 8;
    else
        return false;
    return format.blockAlign == format.channels * bytes;
}

int CPeakFileManager::ProbePeakFile(std::uint32_t number, const std::string& path, bool ignoreStamps) const
{
    File file;
    try {
        file.open(PeakFileName(number), File::ReadWrite);
    } catch (const FileError&) {
        return NoFile;
    }
    try {
        unsigned char head[kFixedHeader];
        if (file.read(head, 24) != 24 || std::memcmp(head, kMagic.data(), kMagic.size()) != 0)
            return OtherFile;
        const Stamps now = StampsOf(path);
        if (file.read(head + 24, 4) != 4)
            return OtherFile;
        const std::uint32_t size = get32(head + 24);
        if (size != 0 && size != now.size && !ignoreStamps)
            return OtherFile;
        if (file.read(head + 28, 4) != 4 || get32(head + 28) != now.time)
            return OtherFile;
        // Size and whole-second time can both survive a replacement (a copy that keeps the
        // times, a file rewritten within the second): a source changed after its peaks were
        // written has other content, whatever its stamps say.
        if (!ignoreStamps) {
            const auto source = platform::fileInfo(path);
            const auto peaks = platform::fileInfo(PeakFileName(number));
            if (source && peaks && source->changeTimeNs != peaks->lastWriteTimeNs)
                return OtherFile;
        }
        // The stored path, compared in pieces so a long path costs no large buffer.
        unsigned char stored[4096];
        std::size_t done = 0;
        while (done < path.size()) {
            const std::size_t part = std::min(sizeof stored, path.size() - done);
            if (file.read(stored, part) != part || std::memcmp(stored, path.data() + done, part) != 0)
                return OtherFile;
            done += part;
        }
        return Belongs;
    } catch (const FileError&) {
        return OtherFile;
    }
}

std::unique_ptr<FileIO> CPeakFileManager::FindPeakFile(const std::string& path, std::uint32_t* number) const
{
    if (path.empty())
        return nullptr; // unnamed audio has no file to find
    std::uint32_t n = HashPath(path);
    int result;
    while ((result = ProbePeakFile(n, path, false)) == OtherFile)
        ++n;
    if (result != Belongs)
        return nullptr;
    auto stream = FileIO::Open(PeakFileName(n), File::ReadWrite, kFixedHeader + static_cast<std::int64_t>(path.size()));
    if (stream && number)
        *number = n;
    return stream;
}

std::unique_ptr<FileIO> CPeakFileManager::CreatePeakFile(const std::string& path, std::uint32_t* number,
    std::string* failure) const
{
    auto file = std::make_unique<File>();
    std::uint32_t n;
    try {
        if (!path.empty()) {
            n = HashPath(path);
            while (platform::fileExists(PeakFileName(n)) && ProbePeakFile(n, path, true) == OtherFile)
                ++n;
            file->open(PeakFileName(n), File::Create | File::ReadWrite);
        } else {
            // Unnamed audio: the tick count, increased while the name exists. Created
            // atomically, so a name is never shared.
            n = platform::tickCount();
            for (;;) {
                try {
                    file->open(PeakFileName(n), File::CreateNew | File::ReadWrite);
                    break;
                } catch (const FileError& error) {
                    if (error.cause() != FileError::AlreadyExists)
                        throw;
                    ++n;
                }
            }
        }
        const auto header = headerFor(path, StampsOf(path));
        file->write(header.data(), header.size());
    } catch (const FileError& error) {
        if (failure)
            *failure = describeFailure(error);
        if (file->isOpen()) {
            const std::string name = file->path();
            try {
                file->close();
                platform::deleteFile(name);
            } catch (const FileError&) {
            }
        }
        return nullptr;
    }
    auto stream = std::make_unique<FileIO>(std::move(file), kFixedHeader + static_cast<std::int64_t>(path.size()));
    if (path.empty())
        stream->deleteOnClose = true;
    MarkMadeFrom(*stream, path);
    if (number)
        *number = n;
    return stream;
}

std::unique_ptr<FileIO> CPeakFileManager::CreateMemoryPeaks(const std::string& path)
{
    auto file = std::make_unique<File>();
    try {
        file->openInMemory("peaks");
        const auto header = headerFor(path, StampsOf(path));
        file->write(header.data(), header.size());
    } catch (const FileError&) {
        return nullptr;
    }
    return std::make_unique<FileIO>(std::move(file), kFixedHeader + static_cast<std::int64_t>(path.size()));
}

std::unique_ptr<FileIO> CPeakFileManager::OpenOrBuildPeaks(const std::string& path, BaseIO& source,
    platform::TaskRunner& runner, std::string* failure) const
{
    const WaveFormat format = source.format;
    if (!CanSummarise(format))
        return nullptr;
    std::int64_t sourceSize;
    {
        StreamLock guard(source);
        sourceSize = source.GetSize();
    }
    const std::int64_t expected = PeakDataSize(sourceSize / format.blockAlign, format);
    if (!path.empty()) {
        if (auto found = FindPeakFile(path)) {
            if (found->GetSize() == expected)
                return found;
            // Cut short (a build that never ended) or of another length: rebuilt below in
            // the same slot, which CreatePeakFile takes because it holds this path.
        }
    }
    std::string why;
    auto peaks = CreatePeakFile(path, nullptr, &why);
    if (!peaks)
        peaks = CreateMemoryPeaks(path);
    if (!peaks)
        return nullptr;
    peaks->format = format;
    auto outcome = platform::ProgressTask::Outcome::Failed;
    {
        PeakBuildJob job(source, *peaks, path);
        outcome = runner.run(job, std::string(msg::CreatingPeakFileText));
    }
    if (outcome == platform::ProgressTask::Outcome::Failed && why.empty() && peaks->LastError() != 0 && peaks->GetFile()
        && !peaks->GetFile()->path().empty()) {
        // The disk filled up (or went away) under the build: once more in memory. A source
        // that cannot be read fails there again.
        why = "\"" + peaks->GetFile()->path() + "\" (" + std::strerror(peaks->LastError())
            + ")";
        peaks = CreateMemoryPeaks(path);
        if (!peaks)
            return nullptr;
        peaks->format = format;
        PeakBuildJob job(source, *peaks);
        outcome = runner.run(job, std::string(msg::CreatingPeakFileText));
    }
    if (failure)
        *failure = why;
    if (outcome != platform::ProgressTask::Outcome::Completed) {
        // The job has closed and deleted the file when it ended early; a runner that never
        // started it leaves that to us.
        if (peaks->GetFile() && peaks->GetFile()->isOpen()) {
            const std::string name = peaks->GetFile()->path();
            peaks->Close();
            try {
                platform::deleteFile(name);
            } catch (const FileError&) {
            }
        }
        peaks->deleteOnClose = false;
        return nullptr;
    }
    peaks->Seek(0);
    return peaks;
}

bool CPeakFileManager::RewriteHeader(FileIO& peaks, const std::string& path) const
{
    StreamLock guard(peaks);
    File* file = peaks.GetFile();
    if (!file)
        return false;
    const std::int64_t oldBase = peaks.GetBaseOffset();
    const std::int64_t newBase = kFixedHeader + static_cast<std::int64_t>(path.size());
    const std::int32_t position = peaks.GetPosition();
    try {
        if (newBase != oldBase) {
            const std::int64_t records = std::max<std::int64_t>(0, file->length() - oldBase);
            // First make the file belong to no path, so a crash while the records move
            // leaves a file that no probe accepts, then move them behind the new header.
            const unsigned char nothing[24] = {};
            file->seek(0);
            file->write(nothing, sizeof nothing);
            moveBytes(*file, oldBase, newBase, records);
            file->setLength(newBase + records);
            peaks.SetBaseOffset(newBase);
        }
        const auto header = headerFor(path, StampsOf(path));
        file->seek(0);
        file->write(header.data(), header.size());
    } catch (const FileError&) {
        return false;
    }
    MarkMadeFrom(peaks, path);
    peaks.Seek(position);
    return true;
}

std::unique_ptr<FileIO> CPeakFileManager::CopyToNewPeakFile(BaseIO& peaks) const
{
    auto copy = CreatePeakFile(std::string());
    if (!copy)
        return nullptr;
    StreamLock guard(peaks);
    copy->format = peaks.format;
    const std::int32_t size = peaks.GetSize();
    if (size > 0 && !peaks.Seek(0))
        return nullptr;
    std::vector<unsigned char> buffer(kCopyChunk);
    for (std::int32_t done = 0; done < size;) {
        const auto part = static_cast<std::uint32_t>(std::min<std::int64_t>(kCopyChunk, size - done));
        if (!peaks.Read(buffer.data(), part) || !copy->Write(buffer.data(), part))
            return nullptr;
        done += static_cast<std::int32_t>(part);
    }
    copy->Seek(0);
    return copy;
}

// ---- PeakBuildJob ----------------------------------------------------------------------------

PeakBuildJob::PeakBuildJob(BaseIO& src, FileIO& out, std::string path)
    : source(src)
    , peaks(out)
    , sourcePath(std::move(path))
{
}

void CPeakFileManager::MarkMadeFrom(FileIO& peaks, const std::string& path, std::int64_t changeTimeNs)
{
    File* file = peaks.GetFile();
    if (path.empty() || !file || !file->isOpen() || file->path().empty())
        return;
    if (changeTimeNs == 0) {
        const auto info = platform::fileInfo(path);
        if (!info)
            return;
        changeTimeNs = info->changeTimeNs;
    }
    try {
        file->setLastWriteTime(changeTimeNs);
    } catch (const FileError&) {
        // left unmarked: the next open builds the peaks again
    }
}

void PeakBuildJob::Summarise(const unsigned char* samples, std::size_t runs, const WaveFormat& format, float* out)
{
    if (format.formatTag == WaveFormat::TagPcm && format.bitsPerSample == 16) {
        if (format.channels == 2)
            return summarise16<2>(samples, runs, out);
        if (format.channels == 1)
            return summarise16<1>(samples, runs, out);
    } else if (format.formatTag == WaveFormat::TagFloat) {
        if (format.channels == 2)
            return summariseFloat<2>(samples, runs, out);
        if (format.channels == 1)
            return summariseFloat<1>(samples, runs, out);
    }
    summariseAny(samples, runs, format, out);
}

platform::ProgressTask::Outcome PeakBuildJob::Abandon(Outcome outcome)
{
    StreamLock guard(peaks);
    File* file = peaks.GetFile();
    const std::string name = file ? file->path() : std::string();
    peaks.Close();
    if (!name.empty()) {
        try {
            platform::deleteFile(name);
        } catch (const FileError&) {
        }
    }
    // Deleted now: the stream must not delete a file that takes the name later.
    peaks.deleteOnClose = false;
    return outcome;
}

platform::ProgressTask::Outcome PeakBuildJob::run()
{
    const auto sourceBefore = sourcePath.empty() ? std::nullopt : platform::fileInfo(sourcePath);
    const WaveFormat format = source.format;
    if (!CPeakFileManager::CanSummarise(format))
        return Abandon(Outcome::Failed);
    const std::int64_t frameBytes = format.blockAlign;
    const std::int64_t runBytes = frameBytes * CPeakFileManager::kFramesPerPeak;
    const std::int64_t recordBytes = CPeakFileManager::RecordSize(format);
    std::int64_t size;
    {
        StreamLock guard(source);
        size = source.GetSize();
    }
    const std::int64_t frames = size / frameBytes;
    const std::int64_t totalRuns = frames / CPeakFileManager::kFramesPerPeak;
    const std::int64_t runsPerBlock = std::max<std::int64_t>(1, static_cast<std::int64_t>(kBlockBytes) / runBytes);

    std::vector<unsigned char> samples(static_cast<std::size_t>(std::min(runsPerBlock, std::max<std::int64_t>(totalRuns, 1)) * runBytes));
    std::vector<float> records(samples.size() / static_cast<std::size_t>(runBytes) * format.channels * 2);
    for (std::int64_t done = 0; done < totalRuns;) {
        const std::int64_t runs = std::min(runsPerBlock, totalRuns - done);
        {
            StreamLock guard(source);
            if (!source.Seek(static_cast<std::int32_t>(done * runBytes))
                || !source.Read(samples.data(), static_cast<std::uint32_t>(runs * runBytes)))
                return Abandon(Outcome::Failed);
        }
        Summarise(samples.data(), static_cast<std::size_t>(runs), format, records.data());
        {
            StreamLock guard(peaks);
            if (!peaks.Seek(static_cast<std::int32_t>(done * recordBytes))
                || !peaks.Write(records.data(), static_cast<std::uint32_t>(runs * recordBytes)))
                return Abandon(Outcome::Failed);
        }
        done += runs;
        setProgress(static_cast<double>(done * CPeakFileManager::kFramesPerPeak) / static_cast<double>(frames));
        if (cancelRequested())
            return Abandon(Outcome::Cancelled);
    }
    if (sourceBefore) {
        StreamLock guard(peaks);
        CPeakFileManager::MarkMadeFrom(peaks, sourcePath, sourceBefore->changeTimeNs);
    }
    return Outcome::Completed;
}

} // namespace quen::audio
