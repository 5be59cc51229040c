#pragma once
// CPCMAudio: a source recording of PCM data (an opened audio file, or a block of the
// document's store). It owns the byte stream of the data and the peak stream of its peak
// file, and converts the stored samples to the float view on demand.
//
// Sources opened from files are shared: OpenFile hands out one CPCMAudio per path from the
// process-wide registry of open sources. Holders keep a std::shared_ptr; a source is freed
// when its last holder lets go.
//
// Threads: GetSamples/ReadSamples hold the source's lock for their whole run, so any
// number of threads may read one source. Peak reads lock the peak stream around their seek
// and read. DetachFromFile and MoveIntoStore swap streams under the same locks. Locks are
// taken in one order: the source's lock, its peaks lock, a stream's lock, the store's file
// lock. What a store record needs is kept apart under a lock that is taken last and never
// held while anything else is, so WriteToStore may run under the store's file lock (as the
// store's directory writer calls it). Attach and AttachDeferred take no lock: they are for a
// source that no other thread sees yet (the store's loader calls them under its file lock).
//
// Faults the source guards against:
// - A range that starts before 0 or ends before it starts gives zeros instead of a seek
//   to a negative position or a negative allocation; ranges are computed in 64 bits.
// - A source whose stored samples are 32-bit floats (tag 3) is copied, not taken for
//   32-bit integers.
// - Peaks read from the peak file are filled as far as the file holds records (a build
//   still running shows what it has made); the rest is zeros.
// - DetachFromFile moves the file back when the moved file cannot be opened, so a failed
//   detach leaves the user's file where it was; it takes the extension from the file name,
//   not from a dot in a folder name; and it refuses while the peaks are still being built
//   (the build job writes into the peak stream that the detach would replace).
// - WriteToStore refuses a source that reads a file deleted on close (a detached file not
//   yet moved into the store): its path would name nothing once the source is closed.
//   MoveIntoStore refuses peaks that are not complete, so a store record never names a
//   peak block shorter than the one that is read back.
// - Cancelling the peak build is not reported as a peak file that cannot be created.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "editor/audio/BaseIO.h"
#include "editor/audio/MediaStream.h"
#include "editor/audio/PeakFiles.h"
#include "editor/audio/StoreRecords.h"
#include "editor/audio/TempStore.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/ProgressTask.h"

namespace quen::audio {

namespace msg {
inline constexpr int CannotCreatePeakFile = 185;
inline constexpr std::string_view CannotCreatePeakFileText =
    "Невозможно создать файл ... .Возможно, диск переполнен или он только для чтения (т.е. CD-ROM), или "
    "указана неверная директория.";
} // namespace msg

// What a source needs from the rest of the editor.
struct SourceServices {
    // The plug-in manager that decodes files (the link's manager); not owned.
    apm::IPluginManager* manager = nullptr;
    // The peak-files folder (directory kind 3) and the temporary-files folder (kind 4).
    std::string peakFolder;
    std::string tempFolder;
    // Runs the peak build under the progress dialog in Attach; null builds without one.
    // Used only during Attach, OpenFile and ReadFromStore calls.
    platform::TaskRunner* runner = nullptr;
    // Shows a message of the string table (185 when the peak file cannot be created).
    std::function<void(const AudioMessage&)> showMessage;
    // Set once the user was told that peaks went to memory (their folder could not take
    // them); shared by the sources that should not tell again. Null: every source tells.
    std::atomic<bool>* peaksInMemoryTold = nullptr;
};

class CPCMAudio final : public CMediaStream, public std::enable_shared_from_this<CPCMAudio> {
    struct Passkey {};

public:
    static constexpr const char* kClassName = "CPCMAudio";
    // Record kinds of a source in the store file.
    static constexpr std::uint8_t kStoreBlockRecord = 0;
    static constexpr std::uint8_t kExternalFileRecord = 1;

    static std::shared_ptr<CPCMAudio> Create(const SourceServices& services);
    CPCMAudio(Passkey, const SourceServices& services);
    ~CPCMAudio() override;

    // Takes the source stream (and the peak stream, when given); for a source no other
    // thread sees yet. Without peaks it reuses a
    // valid peak file of the source's file or builds one under the progress dialog; when
    // no peak file can be made, message 185 is shown and the source stays unattached.
    bool Attach(std::unique_ptr<BaseIO> source, std::unique_ptr<BaseIO> peaks = nullptr);
    // As Attach without the dialog: a valid existing peak file is reused (job stays empty);
    // otherwise an empty one is created and job receives the build for the caller to run.
    // Until it has run, peaks read as zeros. The job keeps the source alive.
    bool AttachDeferred(std::unique_ptr<BaseIO> source, std::unique_ptr<platform::ProgressTask>& job);

    // The shared source of path: the one already open, or a new one read through the
    // plug-in manager. With a job slot the peaks are attached deferred (see above); the
    // slot stays empty when the source was already open or its peaks were found. nullptr
    // when no plug-in decodes the file (its message has been shown) or attaching failed.
    static std::shared_ptr<CPCMAudio> OpenFile(const SourceServices& services, const std::string& path,
        std::unique_ptr<platform::ProgressTask>* job = nullptr);
    // How many file sources the registry holds alive (for diagnostics and tests).
    static std::size_t OpenFileCount();

    // What a file's metadata says of its content: which file it is (device, inode), its size
    // and its last modification and change times in nanoseconds.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> StampOf(const std::string& path);
    // Whether the file a source opened with OpenFile reads was changed in place since (cut
    // short, written over): what it reads is no longer what it showed. A file replaced
    // under the same name does not count: the source still reads the one it opened.
    bool FileChangedInPlace();

    // Frees the source's file so that its path can be overwritten: the file is moved into
    // the temporary folder as "~audio<tick>.<ext>" and read from there (deleted when the
    // source closes), and the peaks move into a new unnamed peak file. True also when the
    // source holds no file of the user's. False (nothing changed) on failure.
    bool DetachFromFile();

    // Writes the source record at the writer's position. store, when given, is the store
    // the record is written into: a store source whose blocks are in another store is
    // refused. False when the source cannot be described by a record.
    bool WriteToStore(StoreWriter& out, const CTempStore* store = nullptr);
    // Reads a source record and rebuilds the source (store blocks through in.Store()).
    // nullptr when the record is damaged (in.Failed() is then set) or its file cannot be
    // opened.
    static std::shared_ptr<CPCMAudio> ReadFromStore(StoreReader& in, const SourceServices& services);
    // Copies the data and the peaks into the store where they are streams whose files are
    // deleted on close, and reads them from the store from then on. False when a copy
    // fails or the peaks are not complete (nothing changed).
    bool MoveIntoStore(CTempStore& store);
    // A new source over copies of this one's data and complete peaks in blocks of store;
    // this source stays as it is (other documents may read it). nullptr when the peaks are
    // not complete or a copy fails.
    std::shared_ptr<CPCMAudio> CopyIntoStore(CTempStore& store);
    // A new source over blocks of store that already hold its data and its complete peaks
    // (streams InsertBlock handed out, their format set). nullptr when the peak block is not
    // the size the data needs or the data cannot be attached.
    static std::shared_ptr<CPCMAudio> FromStoreBlocks(const SourceServices& services, CTempStore& store,
        std::unique_ptr<RaffIO> data, std::unique_ptr<RaffIO> peaks);
    // Whether the data and the peaks are blocks of store.
    bool IsInStore(const CTempStore& store);

    // CMediaStream
    const char* GetRuntimeClassName() const override { return kClassName; }
    std::int32_t GetFrameBytes() const override { return floatFormat.blockAlign; }
    std::int64_t GetFloatSize() const override
    {
        return static_cast<std::int64_t>(floatFormat.blockAlign) * length;
    }
    FramePos GetLength() const override { return length; }
    SampleBlock GetSamples(FrameRange range) override;
    bool ReadSamples(FrameRange range, float* out) override;
    // The stored PCM of range, as it is (GetSourceFormat), into out (range length × block
    // align bytes); frames outside the source are silence. False when the data cannot be
    // read (out is then silence).
    bool ReadPcm(FrameRange range, void* out);
    PeakBlock GetPeaks(FrameRange range, bool fromPeakFile) override;
    WaveFormat GetFormat() const override { return floatFormat; }
    WaveFormat GetSourceFormat() const override { return sourceFormat; }

    // The file the samples are read from (empty for store blocks and temporary files).
    std::string GetFileName();
    // The file of the user's that the source reads (and that its store record names); empty
    // for store blocks, memory and files deleted on close.
    std::string UserFileName();
    // Whether a deferred peak build has not ended yet.
    bool IsBuildingPeaks();
    // The class name of the source stream ("FilteredInput", "RaffIO", "FileIO").
    std::string SourceClassName();

private:
    class SourceView;
    class BuildJob;

    // What WriteToStore, GetFileName and SourceClassName report, noted whenever the
    // streams change.
    struct StreamFacts {
        std::string fileName;
        std::string className;
        bool userFile = false;           // a file of the user's (named, not deleted on close)
        bool dataInStore = false;
        std::uint32_t dataOffset = 0;
        bool peaksInStore = false;
        std::uint32_t peakOffset = 0;
        const CTempStore* store = nullptr; // the store of the blocks, when known
    };

    bool TakeSource(std::unique_ptr<BaseIO> stream);
    // With lock held (or before the source is shared): notes the source stream's facts.
    void NoteSource();
    // With peaksLock held (or before the source is shared): notes the peak stream's facts.
    void NotePeaks();
    void PeakBuildEnded(bool completed);
    void ShowMessage(int id);
    // The peaks of a source went to memory because the peak folder could not take them:
    // says where and why, once per run.
    void TellPeaksInMemory(const std::string& failure);

    SourceServices services;
    std::unique_ptr<BaseIO> source;
    std::unique_ptr<BaseIO> peaks;
    // The frame the source stream stands at; −1 when unknown (the next read seeks).
    std::int64_t readFrame = -1;
    // Serialises sample reads and guards source and readFrame.
    platform::CriticalSection lock;
    // Guards the peaks pointer and the build flag (taken after lock, before stream locks).
    platform::CriticalSection peaksLock;
    WaveFormat sourceFormat;
    WaveFormat floatFormat;
    FramePos length = 0;
    CPeakFileManager peakFiles;
    // PCM bytes of one read, reused by every read (no allocation on the steady path).
    std::vector<unsigned char> readBuffer;
    std::unique_ptr<SourceView> buildView;
    bool buildingPeaks = false;
    std::mutex factsLock;
    StreamFacts facts;
    std::optional<FileStamp> openedStamp; // set by OpenFile before the source is shared
};

} // namespace quen::audio
