#pragma once
// The records inside a store file's directory: the store writes and reads the
// header, the history counts and each history entry's own fields; the edit-state record
// and the pieces of each history step belong to the document and pass
// through StoreDirectoryContent, which the edit-state code fills.
//
// StoreWriter and StoreReader keep their own file position and seek before every access
// under the store's file lock, so a record reader may open and use store blocks (RaffIO)
// while it reads. The reader is bounded by the file's length: every count and length is
// checked against what the file can still hold before anything is allocated for it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/audio/WaveFormat.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/File.h"

namespace quen::audio {

class CTempStore;

// Section masks the store passes to the edit-state record.
inline constexpr std::uint32_t kEditStateWriteAll = 0xFFFF;
inline constexpr std::uint32_t kEditStateReadAll = 255;
inline constexpr std::uint32_t kEditStatePiecesOnly = 4;

class StoreWriter {
public:
    StoreWriter(platform::File& file, std::int64_t position, platform::CriticalSection* fileLock = nullptr);
    // A writer that appends to sink instead of a file (a directory is made in memory first
    // and then written where it overlaps nothing that is live). Position() counts from 0.
    explicit StoreWriter(std::vector<unsigned char>& sink);
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    void WriteBytes(const void* data, std::size_t count)
    {
        // Small writes (the fields of a record) only copy into the buffer.
        if (count <= kBufferSize - m_used) {
            if (count != 0) // an empty vector's data may be null
                std::memcpy(m_buffer.get() + m_used, data, count);
            m_used += count;
            return;
        }
        WriteLarge(data, count);
    }
    void WriteU8(std::uint8_t value) { WriteBytes(&value, 1); }
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteI32(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }
    void WriteFormat(const WaveFormat& format);

    // Writes what is buffered; false when a write failed (now or before).
    bool Flush();
    bool Ok() const { return m_ok; }
    // The file position the next byte goes to.
    std::int64_t Position() const { return m_position + static_cast<std::int64_t>(m_used); }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    void WriteLarge(const void* data, std::size_t count);

    platform::File* m_file;
    std::vector<unsigned char>* m_sink = nullptr;
    platform::CriticalSection* m_lock;
    std::int64_t m_position;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_used = 0;
    bool m_ok = true;
};

class StoreReader {
public:
    // Reads the file from position up to end (exclusive). The store, when given, is what
    // record readers reach through Store() to open blocks.
    StoreReader(platform::File& file, std::int64_t position, std::int64_t end,
        platform::CriticalSection* fileLock = nullptr, CTempStore* store = nullptr);
    StoreReader(const StoreReader&) = delete;
    StoreReader& operator=(const StoreReader&) = delete;

    // Each read fails (false, and every later read too) when it would pass the end or the
    // file cannot be read.
    bool ReadBytes(void* data, std::size_t count);
    bool ReadU8(std::uint8_t& value) { return ReadBytes(&value, 1); }
    bool ReadU16(std::uint16_t& value);
    bool ReadU32(std::uint32_t& value);
    bool ReadI32(std::int32_t& value);
    bool ReadFormat(WaveFormat& format);
    // Reads length bytes into text, after checking that the file still holds them.
    bool ReadString(std::uint32_t length, std::string& text);
    // Reads a 32-bit count and checks that count records of at least minBytesEach bytes
    // still fit before the end (minBytesEach 0 is taken as 1).
    bool ReadCount(std::uint32_t& count, std::size_t minBytesEach);
    // Whether count records of minBytesEach bytes fit in what is left.
    bool CanHold(std::uint64_t count, std::size_t minBytesEach) const;

    std::int64_t Position() const { return m_position; }
    std::int64_t Remaining() const { return m_end - m_position; }
    bool Failed() const { return m_failed; }
    // Marks the read failed (a record reader that found nonsense).
    void Fail() { m_failed = true; }
    CTempStore* Store() const { return m_store; }

private:
    bool Fill(std::size_t wanted);

    platform::File& m_file;
    platform::CriticalSection* m_lock;
    CTempStore* m_store;
    std::int64_t m_position;    // file position of the next byte handed out
    std::int64_t m_end;
    std::vector<unsigned char> m_buffer;
    std::size_t m_bufferStart = 0; // index in m_buffer of the byte at m_position
    bool m_failed = false;
};

enum class HistoryList { Undo, Redo };

// The fields of one history entry record that the store writes itself.
struct HistoryEntryHeader {
    std::string name;
    FrameRange first;
    FrameRange second;
    std::int32_t effectIndex = -1; // record index of the step's effect instance, −1 for none
};

// The document side of a store's directory: its edit state and its two history lists.
class StoreDirectoryContent {
public:
    virtual ~StoreDirectoryContent() = default;

    // Clears the edit state and empties both history lists.
    virtual void Clear() = 0;

    // The edit-state record; the store passes kEditStateWriteAll.
    virtual bool WriteEditState(StoreWriter& out, std::uint32_t sections) = 0;
    // Reads the edit-state record; the store passes kEditStateReadAll. False when the
    // record cannot be rebuilt (the load then fails).
    virtual bool ReadEditState(StoreReader& in, std::uint32_t sections) = 0;

    virtual std::uint32_t HistoryCount(HistoryList list) = 0;
    // Entry index of the list, oldest first.
    virtual HistoryEntryHeader HistoryEntry(HistoryList list, std::uint32_t index) = 0;
    // The entry's edit-state record; the store passes kEditStatePiecesOnly.
    virtual bool WriteHistoryPieces(HistoryList list, std::uint32_t index, StoreWriter& out, std::uint32_t sections) = 0;
    // Makes an entry from its fields and the edit-state record that follows (read with
    // sections), and appends it to the list. False when it cannot be rebuilt.
    virtual bool ReadHistoryEntry(HistoryList list, HistoryEntryHeader header, StoreReader& in, std::uint32_t sections) = 0;

    // An optional section behind the redo list, which readers that do not know it never
    // reach. It carries what helps a reopened document but is not needed to rebuild it
    // (what each source file looked like when the directory was written). A content that
    // writes one tags it so that ReadTrailer can tell it from whatever else may follow.
    virtual bool WriteTrailer(StoreWriter& /*out*/) { return true; }
    // Reads the section when there is one; a missing or damaged one is passed over (the
    // load does not fail for it).
    virtual void ReadTrailer(StoreReader& /*in*/) {}
};

} // namespace quen::audio
