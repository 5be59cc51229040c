#pragma once
// The byte-stream interface BaseIO and its classes FileIO, MemoryIO and RaffIO.
//
// Sizes and positions are signed 32-bit byte counts, as the system defines them. File errors
// raised by platform::File are caught here and turned into false results. No operation
// locks by itself: callers that share a stream between threads bracket a seek and the
// following reads or writes with Lock/Unlock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/audio/WaveFormat.h"
#include "platform/base/CriticalSection.h"
#include "platform/base/File.h"

namespace quen::audio {

class BaseIO {
public:
    BaseIO() = default;
    virtual ~BaseIO() = default;
    BaseIO(const BaseIO&) = delete;
    BaseIO& operator=(const BaseIO&) = delete;

    virtual std::int32_t GetSize() = 0;
    // Moves to a byte position from the start of the stream's data. False when the
    // position cannot be reached (a file error); the position is then unchanged.
    virtual bool Seek(std::int32_t position) = 0;
    virtual bool Write(const void* buffer, std::uint32_t count) = 0;
    virtual bool Read(void* buffer, std::uint32_t count) = 0;
    virtual std::string GetClassName() const = 0;
    virtual std::string GetFileName() const { return {}; }
    virtual void Close() {}
    virtual void Lock() { lock.enter(); }
    virtual void Unlock() { lock.leave(); }

    // The PCM wave format record of the stream's bytes.
    WaveFormat format;
    // When set, the file behind the stream is deleted when the stream is destroyed
    // (honoured by FileIO and FilteredInput).
    bool deleteOnClose = false;

protected:
    platform::CriticalSection lock;
};

// Holds a stream's lock for one scope.
class StreamLock {
public:
    explicit StreamLock(BaseIO& stream) : m_stream(stream) { m_stream.Lock(); }
    ~StreamLock() { m_stream.Unlock(); }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    BaseIO& m_stream;
};

// A window onto a disk file, starting at a base offset.
class FileIO : public BaseIO {
public:
    // Over an open file that the caller keeps (ownsFile false).
    FileIO(platform::File& file, std::int64_t baseOffset);
    // Over an open file that the stream takes over (ownsFile true).
    FileIO(std::unique_ptr<platform::File> file, std::int64_t baseOffset);
    // Opens the named file with the platform open flags; raises FileError when it cannot.
    FileIO(const std::string& fileName, unsigned openFlags, std::int64_t baseOffset);
    // As the constructor above, but gives nullptr instead of raising.
    static std::unique_ptr<FileIO> Open(const std::string& fileName, unsigned openFlags, std::int64_t baseOffset);
    ~FileIO() override;

    void SetFixedSize(std::int32_t size)
    {
        fixedSize = true;
        this->size = size;
    }
    void MarkFixed() { fixedSize = true; }

    std::int32_t GetSize() override { return size; }
    bool Seek(std::int32_t position) override;
    bool Write(const void* buffer, std::uint32_t count) override;
    bool Read(void* buffer, std::uint32_t count) override;
    std::string GetClassName() const override { return "FileIO"; }
    void Close() override;

    platform::File* GetFile() { return file; }
    std::int64_t GetBaseOffset() const { return baseOffset; }
    std::int32_t GetPosition() const { return position; }
    bool IsFixedSize() const { return fixedSize; }
    bool OwnsFile() const { return ownedFile != nullptr; }
    // The system's error number of the last write that failed (0: none failed).
    int LastError() const { return lastError; }
    // Moves the window (used when a peak file's records are moved behind a header of
    // another length). The position stays relative to the new base.
    void SetBaseOffset(std::int64_t offset) { baseOffset = offset; }

private:
    void Init();

    std::unique_ptr<platform::File> ownedFile;
    platform::File* file = nullptr;
    std::int64_t baseOffset = 0;
    std::int32_t size = 0;
    std::int32_t position = 0;
    bool fixedSize = false;
    int lastError = 0;
};

// A window onto a memory block handed over by another party (the clipboard's wave data).
// Every access is bounded by the block: a read or write that
// would leave it fails and moves nothing.
class MemoryIO : public BaseIO {
public:
    MemoryIO() = default;
    ~MemoryIO() override;

    // Attaches the block: its locked address and its size as the owner reports it. The
    // optional release is called when the stream is destroyed or attached again (the
    // owner's unlock); the block itself stays the owner's. Returns whether data is an
    // address.
    bool AttachMemory(void* data, std::size_t size, const WaveFormat* format = nullptr,
        std::function<void()> release = {});
    void SetFormat(const WaveFormat& format) { this->format = format; }

    std::int32_t GetSize() override;
    bool Seek(std::int32_t position) override
    {
        this->position = position;
        return true;
    }
    bool Write(const void* buffer, std::uint32_t count) override;
    bool Read(void* buffer, std::uint32_t count) override;
    std::string GetClassName() const override { return "MemoryIO"; }

private:
    bool InBounds(std::uint32_t count) const;
    void Release();

    unsigned char* data = nullptr;
    std::size_t size = 0;
    std::int32_t position = 0;
    std::function<void()> release;
};

// A window onto one block of a store file. Every access seeks first, so any
// number of RaffIO streams may share the file. When the store hands in its file lock,
// each seek with its read or write is done under it, so streams used on different threads
// do not disturb each other's file pointer.
class RaffIO : public BaseIO {
public:
    RaffIO(platform::File& file, std::int64_t blockOffset, platform::CriticalSection* fileLock = nullptr);
    RaffIO(std::unique_ptr<platform::File> file, std::int64_t blockOffset);
    ~RaffIO() override = default;

    void SetFixedSize(std::int32_t size)
    {
        fixedSize = true;
        this->size = size;
    }

    std::int32_t GetSize() override { return size; }
    bool Seek(std::int32_t position) override
    {
        this->position = position;
        return true;
    }
    bool Write(const void* buffer, std::uint32_t count) override;
    // Reads count bytes at the block offset + position. Not clamped to the size. When the
    // file ends first, the missing bytes are zeroed and the read fails.
    bool Read(void* buffer, std::uint32_t count) override;
    std::string GetClassName() const override { return "RaffIO"; }

    std::int64_t GetBlockOffset() const { return blockOffset; }
    std::int32_t GetPosition() const { return position; }

private:
    std::unique_ptr<platform::File> ownedFile;
    platform::File* file;
    platform::CriticalSection* fileLock;
    std::int64_t blockOffset;
    std::int32_t size = 0;
    std::int32_t position = 0;
    bool fixedSize = false;
};

} // namespace quen::audio
