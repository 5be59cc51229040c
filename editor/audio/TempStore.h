#pragma once
// The temporary store file of a document ("RAFF", extension "qcg").
//
// Layout (little-endian): "RAFF", version 1 (16 bits), data start (always 34), data end =
// directory offset, recorded end, then two frame ranges (start, end each); audio blocks
// back to back from 34 to the data end; the directory behind them (the edit-state record,
// the undo count and entries, the redo count and entries).
//
// Updates are crash-safe: a process killed at any moment, or a machine that loses every
// write it had not synced, leaves a file that Load reads at the state before or after the
// update, never a damaged one.
// - WriteDirectory makes the directory in memory, writes it where it overlaps nothing live
//   (behind the audio when it fits before the live directory, else behind the live one),
//   syncs, then rewrites the 34-byte header to point at it (one write inside the first
//   sector), and syncs. Dead bytes between the audio and the directory lie inside [data
//   start, data end), which Load passes over; dead bytes behind the directory are cut once
//   they pass two directories (until then the next directories reuse their space). There are
//   at most a few directories' worth of them.
// - InsertBlock never hands out bytes of the live directory: a block that would reach it
//   first moves the directory behind the block (copy, sync, header, sync). A block's bytes
//   are synced by the next WriteDirectory before the header that publishes them.
// - A fresh store stays without a header (the magic is written with the first directory),
//   so the lost-file scan can tell a store that never held a document (and deletes it
//   unless another store holds it) from one that Load reads.
// - SaveCopy writes a new file beside the target, syncs it and renames it over the target:
//   a failure leaves an existing target as it was. The copy leaves the dead bytes out.
//
// Other faults guarded against:
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/audio/BaseIO.h"
#include "editor/audio/StoreRecords.h"
#include "editor/audio/WaveFormat.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/File.h"

namespace quen::audio {

// The temporary-files folder of the directory settings, which the store reads
// and, when it falls back to the system's temporary folder, writes.
class TempFolderSetting {
public:
    virtual ~TempFolderSetting() = default;
    // The folder, ending with "/".
    virtual std::string Get() = 0;
    virtual void Set(const std::string& folder) = 0;
};

// A setting held in memory (tests, tools, and callers without directory settings).
class FixedTempFolder : public TempFolderSetting {
public:
    explicit FixedTempFolder(std::string folder);
    std::string Get() override { return m_folder; }
    void Set(const std::string& folder) override;

private:
    std::string m_folder;
};

// A message the system shows in a message box: the string id and its %s argument. The
// caller shows it (user interface is not part of this folder).
struct AudioMessage {
    int id = 0;
    std::string argument;
};

class CTempStore {
public:
    static constexpr char kMagic[4] = {'R', 'A', 'F', 'F'};
    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::uint32_t kHeaderSize = 34;
    static constexpr std::uint32_t kCopyChunk = 0xFFFF;
    // The smallest history entry record: name length, four frames, effect index.
    static constexpr std::size_t kMinHistoryEntry = 4 + 16 + 4;

    explicit CTempStore(TempFolderSetting& folderSetting);
    ~CTempStore();
    CTempStore(const CTempStore&) = delete;
    CTempStore& operator=(const CTempStore&) = delete;

    // Creates a fresh store file in the temporary folder when none is open. When that
    // folder cannot hold one, message 186 (with the configured folder) goes to message,
    // the setting becomes the system's temporary folder and the file is made there.
    // False only when even that fails (the store stays closed).
    bool Open(std::optional<AudioMessage>* message = nullptr);
    // Takes over a file of the caller's as the store (not deleted when the store closes).
    bool Attach(std::unique_ptr<platform::File> file);

    // Reserves length bytes at the data end and returns a fixed-size stream over them,
    // positioned at 0; nullptr when no store is open, the offsets would pass 32 bits, or
    // the recorded tail cannot be moved.
    std::unique_ptr<RaffIO> InsertBlock(std::uint32_t length);
    // A fixed-size stream over an existing block; nullptr when the block does not lie in
    // [dataStart, dataEnd) (a damaged directory).
    std::unique_ptr<RaffIO> OpenBlock(std::uint32_t offset, std::uint32_t length);
    // Copies the whole source into a new block, at most 65,535 bytes per call; nullptr
    // when a read or write fails.
    std::unique_ptr<RaffIO> CopyIntoStore(BaseIO& source);

    // Commits the document as it stands: the directory (edit state, undo and redo lists, the
    // trailer of the content) and the header with the two ranges, synced to the disk, crash
    // safe as above. Meant to run after every edit step. False on a file error or when the
    // content cannot be written; the store then still holds the previous directory.
    bool WriteDirectory(StoreDirectoryContent& content, const FrameRange& first, const FrameRange& second);
    // Saves the store as a document at path: the header, the audio and the directory of the
    // last WriteDirectory (without dead bytes), written to a new file in path's folder,
    // synced, and renamed over path. False when path is held by a store (the live store
    // itself included) or cannot be written; an existing file at path is then unchanged.
    bool SaveCopy(const std::string& path);
    // Opens a saved store file as the live store (see the header comment). The ranges are
    // set only on success.
    bool Load(const std::string& path, StoreDirectoryContent& content, FrameRange& first, FrameRange& second);

    // The open store file, and the lock that every access to it is made under.
    platform::File* GetFile() { return file.get(); }
    platform::CriticalSection& FileLock() { return fileLock; }
    std::string GetPath() const;

    bool IsOpen() const { return isOpen; }
    bool IsTemporary() const { return isTemporary; }
    // The file stays when the store closes (its window went without the user closing it, as
    // when the display is lost): the next start's lost-file scan offers it back.
    void KeepAfterClose() { isTemporary = false; }
    std::uint32_t DataStart() const { return dataStart; }
    // The end of the audio: the next block goes here.
    std::uint32_t DataEnd() const { return dataEnd; }
    // Where the live directory lies (the header's data end) and where it ends; both equal
    // DataStart() while no directory has been written.
    std::uint32_t DirectoryOffset() const { return directoryOffset; }
    std::int64_t DirectoryEnd() const { return directoryEnd; }

    // A store file (".qcg", any case): loaded in place, and it has no name to save under.
    static bool IsStoreFileName(const std::string& path);
    // A file the store loads: a store file or the editor's own document (".qwf").
    static bool IsDocumentFileName(const std::string& path);
    // "~zpt_temp<n>.qcg" in folder (ending with "/").
    static std::string TempName(const std::string& folder, unsigned number);
    // Creates a new store file with a fresh name in folder (create-new, read-write,
    // exclusive): a name that exists is drawn again. nullptr when the folder cannot hold
    // one. The name and the file are made in one step, so two stores never share a name.
    // why, when given, receives the system's reason when it cannot.
    static std::unique_ptr<platform::File> CreateTempFile(const std::string& folder, std::string* why = nullptr);
    // The lost-file scan: every "~zpt_temp*.qcg" in folder. Zero-length files are deleted
    // unless another store holds them open; all others are appended to list, including
    // ones that may belong to another running editor.
    static void ScanLostFiles(const std::string& folder, std::vector<std::string>& list);

    // Whether the file at path is a store that never got its header: shorter than one, or
    // without the magic. The lost-file scan deletes such files.
    static bool LacksHeader(const std::string& path);

    // Test seam: the numbers names are drawn from (0..9999 is taken modulo); an empty
    // function restores the module's own generator.
    static void SetNameSourceForTests(std::function<unsigned()> source);
    // Test seam: called with the file's path after every sync a store makes (crash models
    // take their snapshots here); an empty function removes it.
    static void SetSyncObserverForTests(std::function<void(const std::string&)> observer);

private:
    struct Saved;
    void CloseFile(bool deleteIt);
    // With layoutLock held: an empty file, no directory.
    void Reset();
    // With layoutLock held. Writes bytes at offset, syncs, and publishes them as the
    // directory with a header carrying ranges. False when anything failed before the
    // header was written (the old directory stays live); after that the store keeps both
    // places live until the next success, since the header may be either.
    bool Publish(std::uint64_t offset, const std::vector<unsigned char>& bytes, const FrameRange& first,
        const FrameRange& second);
    void WriteHeader(std::uint32_t directory, const FrameRange& first, const FrameRange& second);
    void Sync(platform::File& target);

    TempFolderSetting& folderSetting;
    std::unique_ptr<platform::File> file;
    platform::CriticalSection fileLock;
    // Orders directory writes, block insertions and copies; taken before fileLock, which
    // guards each file access on its own (block readers wait only for single accesses).
    platform::CriticalSection layoutLock;
    std::uint32_t dataStart = kHeaderSize;
    std::uint32_t dataEnd = kHeaderSize;
    std::uint32_t directoryOffset = kHeaderSize;
    std::int64_t directoryEnd = kHeaderSize;
    bool hasDirectory = false;
    // The size of the last directory made, to reserve the next one's memory at once.
    std::atomic<std::size_t> directorySizeHint{0};
    FrameRange committedFirst;
    FrameRange committedSecond;
    bool isOpen = false;
    bool isTemporary = false;
};

// ---- Crash recovery (weCheckForLostTempFiles) ------------------------------------

namespace crashguard {
inline constexpr int Dialog = 6036;         // "Crash Guard"
inline constexpr int RestoreButton = 6040;  // "Восстановить содержимое", value 0 (preselected)
inline constexpr int DeleteButton = 6041;   // "Удалить файлы", value 1
inline constexpr int KeepButton = 6043;     // "Оставить файлы", value 2
enum Choice { Restore = 0, Delete = 1, Keep = 2 };
} // namespace crashguard

struct LostFilesOutcome {
    bool reopened = false;                  // the entry point's result
    std::vector<std::string> found;         // what the scan listed
    std::vector<std::string> opened;        // restored documents
    std::vector<std::string> notOpened;     // restore asked, the open failed (e.g. in use)
    std::vector<std::string> setAside;      // of those, the damaged ones, under their new names
    std::vector<std::string> deleted;
    std::vector<std::string> inUse;         // delete asked, another store holds the file: kept
    std::optional<std::string> deleteFailed; // the file whose deletion failed and ended it
};

// The logic behind weCheckForLostTempFiles. otherInstance: another process has the editor
// loaded (nothing is scanned). choose is asked with the found paths which Crash Guard
// choice applies (0 restore, 1 delete, 2 keep); openDocument opens one path as a document
// (the editor thread loads it with CTempStore::Load) and says whether that worked.
LostFilesOutcome CheckForLostTempFiles(const std::string& tempFolder, bool otherInstance,
    const std::function<int(const std::vector<std::string>&)>& choose,
    const std::function<bool(const std::string&)>& openDocument);

// Deletes a lost store file unless another store holds it open. False when it is held
// (the file stays); raises FileError when deleting fails.
bool DeleteUnheldStoreFile(const std::string& path);
// Renames a lost store file that cannot be read to "<path>.damaged" (a number added when that
// name is taken) unless another store holds it; its new name, or nothing when it stays.
std::optional<std::string> SetAsideUnheldStoreFile(const std::string& path);

} // namespace quen::audio
