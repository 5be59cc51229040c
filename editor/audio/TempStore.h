#pragma once
// The temporary store file of a document ("RAFF", extension "qcg").
//
// Layout (little-endian): "RAFF", version 1 (16 bits), data start (always 34), data end =
// directory offset, recorded end, then two frame ranges (start, end each); audio blocks
// back to back from 34 to the data end; the directory behind them (the edit-state record,
// the undo count and entries, the redo count and entries).
//
// Faults guarded against:
// - Store names keep the pattern "~zpt_temp%d.qcg" but are drawn from a generator of this
//   module (never rand()/srand()) and the file is created atomically (create-new); a name
//   that exists is drawn again. The store holds an exclusive advisory lock on its file for
//   as long as it is open, so another editor (or another store) can tell it is in use.
// - Load checks every offset, count and length against the file size; a damaged file fails
//   cleanly. It discards the previous store only once the new one has loaded, and deletes
//   it only when the store created it or took it over as its recovered store.
// - A store file that another store holds (a live editor, or a second recovery of the same
//   lost file) cannot be loaded in place: Load fails and the file is left alone.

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

    // Writes the header and, at the data end, the directory. False on a file error.
    bool WriteDirectory(StoreDirectoryContent& content, const FrameRange& first, const FrameRange& second);
    // Copies the whole store file to path (created or truncated, exclusive). False when
    // path cannot be created or written (the live store itself included).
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
    std::uint32_t DataStart() const { return dataStart; }
    std::uint32_t DataEnd() const { return dataEnd; }
    std::uint32_t RecordedEnd() const { return recordedEnd; }

    // A store file (".qcg", any case): loaded in place, and it has no name to save under.
    static bool IsStoreFileName(const std::string& path);
    // A file the store loads: a store file or the editor's own document (".qwf").
    static bool IsDocumentFileName(const std::string& path);
    // "~zpt_temp<n>.qcg" in folder (ending with "/").
    static std::string TempName(const std::string& folder, unsigned number);
    // Creates a new store file with a fresh name in folder (create-new, read-write,
    // exclusive): a name that exists is drawn again. nullptr when the folder cannot hold
    // one. The name and the file are made in one step, so two stores never share a name.
    static std::unique_ptr<platform::File> CreateTempFile(const std::string& folder);
    // The lost-file scan: every "~zpt_temp*.qcg" in folder. Zero-length files are deleted
    // unless another store holds them open; all others are appended to list, including
    // ones that may belong to another running editor.
    static void ScanLostFiles(const std::string& folder, std::vector<std::string>& list);

    // Test seam: the numbers names are drawn from (0..9999 is taken modulo); an empty
    // function restores the module's own generator.
    static void SetNameSourceForTests(std::function<unsigned()> source);

private:
    struct Saved;
    void CloseFile(bool deleteIt);
    bool MoveTail(std::uint32_t from, std::uint32_t to, std::uint32_t size);

    TempFolderSetting& folderSetting;
    std::unique_ptr<platform::File> file;
    platform::CriticalSection fileLock;
    std::uint32_t dataStart = kHeaderSize;
    std::uint32_t dataEnd = kHeaderSize;
    std::uint32_t recordedEnd = kHeaderSize;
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

} // namespace quen::audio
