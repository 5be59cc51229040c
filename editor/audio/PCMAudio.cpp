#include "editor/audio/PCMAudio.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "editor/audio/FilteredIO.h"
#include "editor/audio/SourceRegistry.h"
#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/base/Time.h"

namespace quen::audio {

using platform::CriticalSectionLock;
using Outcome = platform::ProgressTask::Outcome;

namespace {

// One read of the source moves at most this many bytes (whole frames, at least one).
constexpr std::size_t kReadChunk = 64 * 1024;

// Converts count samples of the stored format into floats.
void ConvertSamples(const unsigned char* pcm, float* out, std::size_t count, const WaveFormat& format)
{
    if (format.formatTag == WaveFormat::TagFloat)
        std::memcpy(out, pcm, count * sizeof(float));
    else
        ConvertToFloat(pcm, out, count, format.bitsPerSample);
}

// A runner that remembers how the task it ran ended.
class OutcomeRecorder : public platform::TaskRunner {
public:
    explicit OutcomeRecorder(platform::TaskRunner& inner) : inner(inner) {}
    Outcome run(platform::ProgressTask& task, const std::string& caption) override
    {
        ran = true;
        outcome = inner.run(task, caption);
        return outcome;
    }
    bool ran = false;
    Outcome outcome = Outcome::Completed;

private:
    platform::TaskRunner& inner;
};

// The extension of the file name (not of a folder), "wav" when it has none.
std::string ExtensionOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return "wav";
    return path.substr(dot + 1);
}

} // namespace

// The source stream as the deferred peak build reads it: under the source's own lock, from
// whatever stream the source reads at the moment, and telling the source that its stream
// has moved so that the next sample read seeks.
class CPCMAudio::SourceView : public BaseIO {
public:
    explicit SourceView(CPCMAudio& owner) : owner(owner) { format = owner.sourceFormat; }

    std::int32_t GetSize() override { return owner.source ? owner.source->GetSize() : 0; }
    bool Seek(std::int32_t position) override
    {
        owner.readFrame = -1;
        return owner.source && owner.source->Seek(position);
    }
    bool Read(void* buffer, std::uint32_t count) override
    {
        owner.readFrame = -1;
        return owner.source && owner.source->Read(buffer, count);
    }
    bool Write(const void*, std::uint32_t) override { return false; }
    std::string GetClassName() const override { return "SourceView"; }
    void Lock() override
    {
        owner.lock.enter();
        if (owner.source)
            owner.source->Lock();
    }
    void Unlock() override
    {
        if (owner.source)
            owner.source->Unlock();
        owner.lock.leave();
    }

private:
    CPCMAudio& owner;
};

// The deferred peak build: keeps its source alive and tells it when the build has ended.
class CPCMAudio::BuildJob final : public PeakBuildJob {
public:
    BuildJob(std::shared_ptr<CPCMAudio> owner, BaseIO& view, FileIO& peaks, std::string sourcePath)
        : PeakBuildJob(view, peaks, std::move(sourcePath))
        , owner(std::move(owner))
    {
    }
    ~BuildJob() override
    {
        if (!ended)
            owner->PeakBuildEnded(false); // handed out but never run
    }
    Outcome run() override
    {
        const Outcome outcome = PeakBuildJob::run();
        ended = true;
        owner->PeakBuildEnded(outcome == Outcome::Completed);
        return outcome;
    }

private:
    std::shared_ptr<CPCMAudio> owner;
    bool ended = false;
};

// ---- Life --------------------------------------------------------------------------------

std::shared_ptr<CPCMAudio> CPCMAudio::Create(const SourceServices& services)
{
    return std::make_shared<CPCMAudio>(Passkey{}, services);
}

CPCMAudio::CPCMAudio(Passkey, const SourceServices& services)
    : services(services)
    , peakFiles(services.peakFolder)
{
}

CPCMAudio::~CPCMAudio()
{
    OpenSourceRegistry::Instance().Remove(this);
}

void CPCMAudio::ShowMessage(int id)
{
    if (services.showMessage)
        services.showMessage(AudioMessage{id, {}});
}

void CPCMAudio::TellPeaksInMemory(const std::string& failure)
{
    if (services.showMessage && !(services.peaksInMemoryTold && services.peaksInMemoryTold->exchange(true)))
        services.showMessage(AudioMessage{msg::CannotCreatePeakFile, failure});
}

bool CPCMAudio::TakeSource(std::unique_ptr<BaseIO> stream)
{
    if (!stream || !CPeakFileManager::CanSummarise(stream->format))
        return false;
    sourceFormat = stream->format;
    floatFormat = sourceFormat.FloatView();
    length = static_cast<FramePos>(std::max<std::int32_t>(0, stream->GetSize()) / sourceFormat.blockAlign);
    const std::size_t frameBytes = sourceFormat.blockAlign;
    readBuffer.assign(std::max<std::size_t>(1, kReadChunk / frameBytes) * frameBytes, 0);
    source = std::move(stream);
    readFrame = -1;
    NoteSource();
    return true;
}

void CPCMAudio::NoteSource()
{
    const auto* block = dynamic_cast<const RaffIO*>(source.get());
    std::lock_guard guard(factsLock);
    facts.fileName = source ? source->GetFileName() : std::string();
    facts.className = source ? source->GetClassName() : std::string();
    facts.userFile = source && !block && !facts.fileName.empty() && !source->deleteOnClose;
    facts.dataInStore = block != nullptr;
    facts.dataOffset = block ? static_cast<std::uint32_t>(block->GetBlockOffset()) : 0;
}

void CPCMAudio::NotePeaks()
{
    const auto* block = dynamic_cast<const RaffIO*>(peaks.get());
    std::lock_guard guard(factsLock);
    facts.peaksInStore = block != nullptr;
    facts.peakOffset = block ? static_cast<std::uint32_t>(block->GetBlockOffset()) : 0;
}

bool CPCMAudio::Attach(std::unique_ptr<BaseIO> stream, std::unique_ptr<BaseIO> peakStream)
{
    if (!TakeSource(std::move(stream)))
        return false;
    if (!peakStream) {
        platform::DirectTaskRunner direct;
        OutcomeRecorder runner(services.runner ? *services.runner : direct);
        std::string failure;
        peakStream = peakFiles.OpenOrBuildPeaks(source->GetFileName(), *source, runner, &failure);
        readFrame = -1; // the build moved the source stream
        if (peakStream && !failure.empty())
            TellPeaksInMemory(failure);
        if (!peakStream) {
            // A build the user stopped is no failure to report.
            if ((!runner.ran || runner.outcome != Outcome::Cancelled) && services.showMessage)
                services.showMessage(AudioMessage{msg::CannotCreatePeakFile, failure});
            source.reset();
            length = 0;
            NoteSource();
            return false;
        }
    }
    peaks = std::move(peakStream);
    NotePeaks();
    return true;
}

bool CPCMAudio::AttachDeferred(std::unique_ptr<BaseIO> stream, std::unique_ptr<platform::ProgressTask>& job)
{
    job.reset();
    if (!TakeSource(std::move(stream)))
        return false;
    const std::string path = source->GetFileName();
    const std::int64_t expected = CPeakFileManager::PeakDataSize(length, sourceFormat);
    if (!path.empty()) {
        if (auto found = peakFiles.FindPeakFile(path); found && found->GetSize() == expected) {
            found->format = sourceFormat;
            peaks = std::move(found);
            NotePeaks();
            return true;
        }
    }
    std::string failure;
    auto created = peakFiles.CreatePeakFile(path, nullptr, &failure);
    if (!created) {
        created = CPeakFileManager::CreateMemoryPeaks(path);
        if (created)
            TellPeaksInMemory(failure);
    }
    if (!created) {
        ShowMessage(msg::CannotCreatePeakFile);
        source.reset();
        length = 0;
        NoteSource();
        return false;
    }
    created->format = sourceFormat;
    FileIO& peakFile = *created;
    buildView = std::make_unique<SourceView>(*this);
    peaks = std::move(created);
    buildingPeaks = true;
    NotePeaks();
    job = std::make_unique<BuildJob>(shared_from_this(), *buildView, peakFile, path);
    return true;
}

void CPCMAudio::PeakBuildEnded(bool completed)
{
    CriticalSectionLock guard(peaksLock);
    buildingPeaks = false;
    if (!completed) {
        peaks.reset(); // a partial file: the job has deleted it (or it was never filled)
        NotePeaks();
    }
}

bool CPCMAudio::IsBuildingPeaks()
{
    CriticalSectionLock guard(peaksLock);
    return buildingPeaks;
}

std::string CPCMAudio::GetFileName()
{
    std::lock_guard guard(factsLock);
    return facts.fileName;
}

std::string CPCMAudio::UserFileName()
{
    std::lock_guard guard(factsLock);
    return facts.userFile ? facts.fileName : std::string();
}

std::string CPCMAudio::SourceClassName()
{
    std::lock_guard guard(factsLock);
    return facts.className;
}

// ---- Registry ------------------------------------------------------------------------------

std::shared_ptr<CPCMAudio> CPCMAudio::OpenFile(const SourceServices& services, const std::string& path,
    std::unique_ptr<platform::ProgressTask>* job)
{
    if (path.empty())
        return nullptr;
    if (job)
        job->reset();
    return OpenSourceRegistry::Instance().Open(path, [&]() -> std::shared_ptr<CPCMAudio> {
        // Taken before the file is read: a change made while it opens counts as a change.
        const auto stamp = StampOf(path);
        auto input = std::make_unique<FilteredInput>(services.manager);
        if (!input->OpenRead(path))
            return nullptr;
        auto audio = Create(services);
        audio->openedStamp = stamp;
        if (job) {
            if (!audio->AttachDeferred(std::move(input), *job))
                return nullptr;
        } else if (!audio->Attach(std::move(input))) {
            return nullptr;
        }
        return audio;
    });
}

std::size_t CPCMAudio::OpenFileCount()
{
    return OpenSourceRegistry::Instance().LiveCount();
}

std::optional<CPCMAudio::FileStamp> CPCMAudio::StampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

bool CPCMAudio::FileChangedInPlace()
{
    if (!openedStamp)
        return false;
    const std::string path = UserFileName();
    const std::optional<FileStamp> now = path.empty() ? std::optional<FileStamp>() : StampOf(path);
    // No longer a file of the user's (moved aside), gone, or another file under the name:
    // the source still reads the file it opened.
    if (!now || now->device != openedStamp->device || now->inode != openedStamp->inode)
        return false;
    return now->size != openedStamp->size || now->modified != openedStamp->modified
        || now->changed != openedStamp->changed;
}

// ---- Samples and peaks ---------------------------------------------------------------------

SampleBlock CPCMAudio::GetSamples(FrameRange range)
{
    SampleBlock block;
    block.channels = sourceFormat.channels;
    // The frames of the range (none when it ends before it starts), computed in 64 bits.
    block.frames = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(range.end) - range.start, 0, std::numeric_limits<std::int32_t>::max()));
    block.samples.resize(static_cast<std::size_t>(block.frames) * block.channels);
    ReadSamples(FrameRange{range.start, static_cast<FramePos>(range.start + block.frames)}, block.samples.data());
    return block;
}

bool CPCMAudio::ReadSamples(FrameRange range, float* out)
{
    const std::int64_t start = range.start;
    const std::int64_t count = std::max<std::int64_t>(0, static_cast<std::int64_t>(range.end) - start);
    if (count == 0)
        return true;
    const std::size_t channels = sourceFormat.channels;
    CriticalSectionLock guard(lock);
    if (!source || channels == 0) {
        std::fill(out, out + count * static_cast<std::int64_t>(channels), 0.0f);
        return source != nullptr;
    }
    // Only [first, last) lies in the source; the frames around it are zeros.
    const std::int64_t first = std::max<std::int64_t>(start, 0);
    const std::int64_t last = std::min<std::int64_t>(start + count, length);
    if (first >= last) {
        std::fill(out, out + count * static_cast<std::int64_t>(channels), 0.0f);
        return true;
    }
    std::fill(out, out + (first - start) * static_cast<std::int64_t>(channels), 0.0f);
    std::fill(out + (last - start) * static_cast<std::int64_t>(channels),
        out + count * static_cast<std::int64_t>(channels), 0.0f);

    StreamLock streamGuard(*source);
    const std::int64_t frameBytes = sourceFormat.blockAlign;
    float* dest = out + (first - start) * static_cast<std::int64_t>(channels);
    float* const end = out + (last - start) * static_cast<std::int64_t>(channels);
    const bool positioned = readFrame == first;
    readFrame = -1; // unknown until the read has ended well
    if (!positioned && !source->Seek(static_cast<std::int32_t>(first * frameBytes))) {
        std::fill(dest, end, 0.0f);
        return false;
    }
    const std::int64_t chunkFrames = static_cast<std::int64_t>(readBuffer.size()) / frameBytes;
    for (std::int64_t frame = first; frame < last;) {
        const std::int64_t frames = std::min(chunkFrames, last - frame);
        if (!source->Read(readBuffer.data(), static_cast<std::uint32_t>(frames * frameBytes))) {
            std::fill(dest, end, 0.0f);
            return false;
        }
        const auto samples = static_cast<std::size_t>(frames) * channels;
        ConvertSamples(readBuffer.data(), dest, samples, sourceFormat);
        dest += samples;
        frame += frames;
    }
    readFrame = last;
    return true;
}

PeakBlock CPCMAudio::GetPeaks(FrameRange range, bool fromPeakFile)
{
    PeakBlock block;
    block.channels = sourceFormat.channels;
    if (!fromPeakFile) {
        const SampleBlock samples = GetSamples(range);
        block.count = samples.frames;
        block.framesPerEntry = 1;
        block.values.resize(samples.samples.size() * 2);
        for (std::size_t i = 0; i < samples.samples.size(); ++i)
            block.values[2 * i] = block.values[2 * i + 1] = samples.samples[i];
        return block;
    }

    const std::int64_t frames = static_cast<std::int64_t>(range.end) - range.start;
    block.framesPerEntry = CPeakFileManager::kFramesPerPeak;
    block.count = static_cast<std::int32_t>(std::max<std::int64_t>(1, frames / CPeakFileManager::kFramesPerPeak));
    block.values.assign(static_cast<std::size_t>(block.count) * block.channels * 2, 0.0f);
    if (range.start < 0 || block.channels == 0)
        return block; // nothing of the file lies before the start
    const std::int64_t recordBytes = CPeakFileManager::RecordSize(sourceFormat);
    const std::int64_t offset = (range.start / CPeakFileManager::kFramesPerPeak) * recordBytes;
    const std::int64_t wanted = block.count * recordBytes;

    CriticalSectionLock guard(peaksLock);
    if (!peaks)
        return block;
    StreamLock streamGuard(*peaks);
    // Whole records that the peak stream holds (a build under way has made only some).
    const std::int64_t held = std::clamp<std::int64_t>(peaks->GetSize() - offset, 0, wanted) / recordBytes * recordBytes;
    if (held > 0
        && (!peaks->Seek(static_cast<std::int32_t>(offset))
            || !peaks->Read(block.values.data(), static_cast<std::uint32_t>(held))))
        std::fill(block.values.begin(), block.values.end(), 0.0f);
    return block;
}

// ---- Detaching from the file ---------------------------------------------------------------

bool CPCMAudio::DetachFromFile()
{
    CriticalSectionLock guard(lock);
    CriticalSectionLock peakGuard(peaksLock);
    if (!source)
        return false;
    const std::string original = source->GetFileName();
    if (original.empty() || source->deleteOnClose)
        return true; // the source holds no file of the user's
    if (buildingPeaks)
        return false;

    std::unique_ptr<FileIO> peakCopy;
    if (peaks) {
        peakCopy = peakFiles.CopyToNewPeakFile(*peaks);
        if (!peakCopy)
            return false;
        peakCopy->format = sourceFormat;
    }

    // "<temp>~audio<tick>.<ext>", the number taken again while the name is in use.
    const std::string folder = platform::withTrailingSlash(
        services.tempFolder.empty() ? platform::tempFolder() : services.tempFolder);
    const std::string extension = ExtensionOf(original);
    std::string moved;
    std::uint32_t number = platform::tickCount();
    for (int attempt = 0;; ++attempt, ++number) {
        if (attempt == 100000)
            return false;
        const std::string name = folder + "~audio" + std::to_string(number) + "." + extension;
        if (platform::fileExists(name))
            continue;
        try {
            platform::moveFile(original, name);
            moved = name;
            break;
        } catch (const platform::FileError& error) {
            if (error.cause() != platform::FileError::AlreadyExists)
                return false;
        }
    }

    auto input = std::make_unique<FilteredInput>(services.manager);
    bool usable = input->OpenRead(moved, true);
    if (usable) {
        StreamLock inputGuard(*input);
        StreamLock sourceGuard(*source);
        usable = input->format == sourceFormat && input->GetSize() == source->GetSize();
    }
    if (!usable) {
        // The old stream stays in use; the user's file goes back where it was.
        input->deleteOnClose = false;
        input.reset();
        try {
            platform::moveFile(moved, original);
        } catch (const platform::FileError&) {
        }
        return false;
    }

    source = std::move(input);
    readFrame = -1;
    NoteSource();
    if (peakCopy) {
        peaks = std::move(peakCopy);
        NotePeaks();
    }
    OpenSourceRegistry::Instance().Rename(this, moved);
    return true;
}

// ---- Store records -------------------------------------------------------------------------

bool CPCMAudio::WriteToStore(StoreWriter& out, const CTempStore* store)
{
    StreamFacts now;
    {
        std::lock_guard guard(factsLock);
        now = facts;
    }
    if (now.userFile) {
        if (now.fileName.size() > std::numeric_limits<std::uint32_t>::max())
            return false;
        out.WriteU8(kExternalFileRecord);
        out.WriteU32(static_cast<std::uint32_t>(now.fileName.size()));
        out.WriteBytes(now.fileName.data(), now.fileName.size());
        return out.Ok();
    }
    if (!now.dataInStore || !now.peaksInStore || (store && now.store && store != now.store))
        return false;
    out.WriteU8(kStoreBlockRecord);
    out.WriteFormat(sourceFormat);
    out.WriteU32(static_cast<std::uint32_t>(length));
    out.WriteU32(now.peakOffset);
    out.WriteU32(now.dataOffset);
    return out.Ok();
}

std::shared_ptr<CPCMAudio> CPCMAudio::ReadFromStore(StoreReader& in, const SourceServices& services)
{
    std::uint8_t kind = 0;
    if (!in.ReadU8(kind))
        return nullptr;
    if (kind == kExternalFileRecord) {
        std::uint32_t size = 0;
        std::string path;
        if (!in.ReadU32(size) || size == 0 || !in.ReadString(size, path)) {
            in.Fail();
            return nullptr;
        }
        return OpenFile(services, path);
    }
    if (kind != kStoreBlockRecord) {
        in.Fail();
        return nullptr;
    }
    WaveFormat format;
    std::uint32_t frames = 0;
    std::uint32_t peakOffset = 0;
    std::uint32_t dataOffset = 0;
    if (!in.ReadFormat(format) || !in.ReadU32(frames) || !in.ReadU32(peakOffset) || !in.ReadU32(dataOffset))
        return nullptr;
    CTempStore* store = in.Store();
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * format.blockAlign;
    const std::uint64_t peakBytes = static_cast<std::uint64_t>(CPeakFileManager::PeakDataSize(frames, format));
    if (!store || !CPeakFileManager::CanSummarise(format)
        || dataBytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        in.Fail();
        return nullptr;
    }
    // Both blocks are checked against the store's data: a damaged record fails here.
    auto data = store->OpenBlock(dataOffset, static_cast<std::uint32_t>(dataBytes));
    auto peakBlock = store->OpenBlock(peakOffset, static_cast<std::uint32_t>(peakBytes));
    if (!data || !peakBlock) {
        in.Fail();
        return nullptr;
    }
    data->format = format;
    peakBlock->format = format;
    auto audio = Create(services);
    if (!audio->Attach(std::move(data), std::move(peakBlock))) {
        in.Fail();
        return nullptr;
    }
    std::lock_guard guard(audio->factsLock);
    audio->facts.store = store;
    return audio;
}

bool CPCMAudio::MoveIntoStore(CTempStore& store)
{
    CriticalSectionLock guard(lock);
    CriticalSectionLock peakGuard(peaksLock);
    if (!source || buildingPeaks)
        return false;
    const bool moveSource = source->deleteOnClose;
    const bool movePeaks = peaks && peaks->deleteOnClose;
    std::unique_ptr<RaffIO> dataBlock;
    std::unique_ptr<RaffIO> peakBlock;
    if (movePeaks) {
        std::int32_t held;
        {
            StreamLock peakStreamGuard(*peaks);
            held = peaks->GetSize();
        }
        if (held != CPeakFileManager::PeakDataSize(length, sourceFormat))
            return false;
        peakBlock = store.CopyIntoStore(*peaks);
        if (!peakBlock)
            return false;
        peakBlock->format = sourceFormat;
    }
    if (moveSource) {
        dataBlock = store.CopyIntoStore(*source);
        readFrame = -1;
        if (!dataBlock)
            return false;
        dataBlock->format = sourceFormat;
    }
    // Both copies made: only now do the streams change (their files go with them).
    if (dataBlock) {
        source = std::move(dataBlock);
        NoteSource();
    }
    if (peakBlock) {
        peaks = std::move(peakBlock);
        NotePeaks();
    }
    if (moveSource || movePeaks) {
        std::lock_guard factsGuard(factsLock);
        facts.store = &store;
    }
    return true;
}

bool CPCMAudio::ReadPcm(FrameRange range, void* out)
{
    const std::int64_t start = range.start;
    const std::int64_t count = std::max<std::int64_t>(0, static_cast<std::int64_t>(range.end) - start);
    auto* bytes = static_cast<unsigned char*>(out);
    CriticalSectionLock guard(lock);
    const std::int64_t frameBytes = sourceFormat.blockAlign;
    // Silence: 128 for unsigned 8-bit samples, 0 for the others.
    const unsigned char silence = sourceFormat.bitsPerSample == 8 ? 128 : 0;
    const std::int64_t first = std::max<std::int64_t>(start, 0);
    const std::int64_t last = std::min<std::int64_t>(start + count, length);
    if (count == 0 || !source || frameBytes <= 0 || first >= last) {
        std::fill(bytes, bytes + count * std::max<std::int64_t>(frameBytes, 0), silence);
        return count == 0 || source != nullptr;
    }
    // Only the frames outside the source are silence; the read fills the rest.
    std::fill(bytes, bytes + (first - start) * frameBytes, silence);
    std::fill(bytes + (last - start) * frameBytes, bytes + count * frameBytes, silence);
    StreamLock streamGuard(*source);
    const bool positioned = readFrame == first;
    readFrame = -1;
    unsigned char* dest = bytes + (first - start) * frameBytes;
    const auto total = static_cast<std::size_t>((last - first) * frameBytes);
    if ((!positioned && !source->Seek(static_cast<std::int32_t>(first * frameBytes)))
        || !source->Read(dest, static_cast<std::uint32_t>(total))) {
        std::fill(dest, dest + total, silence);
        return false;
    }
    readFrame = last;
    return true;
}

std::shared_ptr<CPCMAudio> CPCMAudio::CopyIntoStore(CTempStore& store)
{
    std::unique_ptr<RaffIO> dataBlock;
    std::unique_ptr<RaffIO> peakBlock;
    WaveFormat format;
    {
        CriticalSectionLock guard(lock);
        CriticalSectionLock peakGuard(peaksLock);
        if (!source || !peaks || buildingPeaks)
            return nullptr;
        format = sourceFormat;
        std::int32_t held;
        {
            StreamLock peakStreamGuard(*peaks);
            held = peaks->GetSize();
        }
        if (held != CPeakFileManager::PeakDataSize(length, sourceFormat))
            return nullptr;
        peakBlock = store.CopyIntoStore(*peaks);
        readFrame = -1; // the copy moved the source stream
        dataBlock = peakBlock ? store.CopyIntoStore(*source) : nullptr;
    }
    if (!dataBlock)
        return nullptr;
    dataBlock->format = format;
    peakBlock->format = format;
    auto copy = Create(services);
    if (!copy->Attach(std::move(dataBlock), std::move(peakBlock)))
        return nullptr;
    std::lock_guard factsGuard(copy->factsLock);
    copy->facts.store = &store;
    return copy;
}

std::shared_ptr<CPCMAudio> CPCMAudio::FromStoreBlocks(const SourceServices& services, CTempStore& store,
    std::unique_ptr<RaffIO> data, std::unique_ptr<RaffIO> peaks)
{
    if (!data || !peaks || data->format.blockAlign == 0 || !(peaks->format == data->format))
        return nullptr;
    const std::int64_t frames = data->GetSize() / data->format.blockAlign;
    if (peaks->GetSize() != CPeakFileManager::PeakDataSize(frames, data->format))
        return nullptr;
    auto made = Create(services);
    if (!made->Attach(std::move(data), std::move(peaks)))
        return nullptr;
    std::lock_guard factsGuard(made->factsLock);
    made->facts.store = &store;
    return made;
}

bool CPCMAudio::IsInStore(const CTempStore& store)
{
    std::lock_guard guard(factsLock);
    return facts.dataInStore && facts.peaksInStore && facts.store == &store;
}

} // namespace quen::audio
