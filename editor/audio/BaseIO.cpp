#include "editor/audio/BaseIO.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"

namespace quen::audio {

namespace {

constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();

std::int32_t clampSize(std::int64_t bytes)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(bytes, 0, kMaxSize));
}

// The count that a fixed-size stream may still write at position.
std::uint32_t clampToFixed(std::uint32_t count, std::int32_t size, std::int32_t position)
{
    const std::int64_t room = static_cast<std::int64_t>(size) - position;
    if (room <= 0)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(count, room));
}

// Whether position + count still fits the signed 32-bit position.
bool fitsPosition(std::int32_t position, std::uint32_t count)
{
    return position >= 0 && static_cast<std::int64_t>(position) + count <= kMaxSize;
}

} // namespace

// ---- FileIO ------------------------------------------------------------------------------

FileIO::FileIO(platform::File& file, std::int64_t baseOffset)
    : file(&file)
    , baseOffset(baseOffset)
{
    Init();
}

FileIO::FileIO(std::unique_ptr<platform::File> file, std::int64_t baseOffset)
    : ownedFile(std::move(file))
    , file(ownedFile.get())
    , baseOffset(baseOffset)
{
    Init();
}

FileIO::FileIO(const std::string& fileName, unsigned openFlags, std::int64_t baseOffset)
    : ownedFile(std::make_unique<platform::File>(fileName, openFlags))
    , file(ownedFile.get())
    , baseOffset(baseOffset)
{
    Init();
}

std::unique_ptr<FileIO> FileIO::Open(const std::string& fileName, unsigned openFlags, std::int64_t baseOffset)
{
    try {
        return std::make_unique<FileIO>(fileName, openFlags, baseOffset);
    } catch (const platform::FileError&) {
        return nullptr;
    }
}

void FileIO::Init()
{
    try {
        size = clampSize(file->length() - baseOffset);
    } catch (const platform::FileError&) {
        size = 0;
    }
    Seek(0);
}

FileIO::~FileIO()
{
    const std::string path = file ? file->path() : std::string();
    if (ownedFile) {
        try {
            ownedFile->close();
        } catch (const platform::FileError&) {
        }
        ownedFile.reset();
    }
    if (deleteOnClose && !path.empty()) {
        try {
            platform::deleteFile(path);
        } catch (const platform::FileError&) {
        }
    }
}

bool FileIO::Seek(std::int32_t p)
{
    try {
        file->seek(baseOffset + p);
    } catch (const platform::FileError&) {
        return false;
    }
    position = p;
    return true;
}

bool FileIO::Write(const void* buffer, std::uint32_t count)
{
    if (fixedSize)
        count = clampToFixed(count, size, position);
    if (count == 0 || !fitsPosition(position, count))
        return false;
    try {
        file->write(buffer, count);
    } catch (const platform::FileError& error) {
        lastError = error.systemError();
        return false;
    }
    position += static_cast<std::int32_t>(count);
    size = std::max(size, position);
    return true;
}

bool FileIO::Read(void* buffer, std::uint32_t count)
{
    if (!fitsPosition(position, count))
        return false;
    std::size_t got = 0;
    try {
        got = file->read(buffer, count);
    } catch (const platform::FileError&) {
        return false;
    }
    if (got < count)
        std::memset(static_cast<unsigned char*>(buffer) + got, 0, count - got);
    position += static_cast<std::int32_t>(count);
    return true;
}

void FileIO::Close()
{
    try {
        file->close();
    } catch (const platform::FileError&) {
    }
}

// ---- MemoryIO ----------------------------------------------------------------------------

MemoryIO::~MemoryIO()
{
    Release();
}

void MemoryIO::Release()
{
    if (release)
        std::exchange(release, {})();
    data = nullptr;
    size = 0;
}

bool MemoryIO::AttachMemory(void* block, std::size_t blockSize, const WaveFormat* fmt, std::function<void()> onRelease)
{
    Release();
    data = static_cast<unsigned char*>(block);
    size = data ? blockSize : 0;
    release = std::move(onRelease);
    position = 0;
    if (fmt)
        format = *fmt;
    return data != nullptr;
}

std::int32_t MemoryIO::GetSize()
{
    return clampSize(static_cast<std::int64_t>(std::min<std::size_t>(size, kMaxSize)));
}

bool MemoryIO::InBounds(std::uint32_t count) const
{
    return data && position >= 0 && static_cast<std::uint64_t>(position) + count <= size
        && fitsPosition(position, count);
}

bool MemoryIO::Read(void* buffer, std::uint32_t count)
{
    if (!InBounds(count))
        return false;
    if (count)
        std::memcpy(buffer, data + position, count);
    position += static_cast<std::int32_t>(count);
    return true;
}

bool MemoryIO::Write(const void* buffer, std::uint32_t count)
{
    if (!InBounds(count))
        return false;
    if (count)
        std::memcpy(data + position, buffer, count);
    position += static_cast<std::int32_t>(count);
    return true;
}

// ---- RaffIO ------------------------------------------------------------------------------

RaffIO::RaffIO(platform::File& file, std::int64_t blockOffset, platform::CriticalSection* fileLock)
    : file(&file)
    , fileLock(fileLock)
    , blockOffset(blockOffset)
{
}

RaffIO::RaffIO(std::unique_ptr<platform::File> owned, std::int64_t blockOffset)
    : ownedFile(std::move(owned))
    , file(ownedFile.get())
    , fileLock(nullptr)
    , blockOffset(blockOffset)
{
}

bool RaffIO::Write(const void* buffer, std::uint32_t count)
{
    if (fixedSize)
        count = clampToFixed(count, size, position);
    if (count == 0 || !fitsPosition(position, count))
        return false;
    try {
        std::unique_lock<platform::CriticalSection> guard;
        if (fileLock)
            guard = std::unique_lock<platform::CriticalSection>(*fileLock);
        file->seek(blockOffset + position);
        file->write(buffer, count);
    } catch (const platform::FileError&) {
        return false;
    }
    position += static_cast<std::int32_t>(count);
    size = std::max(size, position);
    return true;
}

bool RaffIO::Read(void* buffer, std::uint32_t count)
{
    if (!fitsPosition(position, count))
        return false;
    std::size_t got = 0;
    try {
        std::unique_lock<platform::CriticalSection> guard;
        if (fileLock)
            guard = std::unique_lock<platform::CriticalSection>(*fileLock);
        file->seek(blockOffset + position);
        got = file->read(buffer, count);
    } catch (const platform::FileError&) {
        return false;
    }
    position += static_cast<std::int32_t>(count);
    if (got < count) {
        // The store file ends inside the block (a damaged file): no stale bytes reach the
        // caller, and the read says it failed.
        std::memset(static_cast<unsigned char*>(buffer) + got, 0, count - got);
        return false;
    }
    return true;
}

} // namespace quen::audio
