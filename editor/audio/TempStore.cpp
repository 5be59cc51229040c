#include "editor/audio/TempStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"
#include "platform/base/Time.h"

namespace quen::audio {

using platform::File;
using platform::FileError;

namespace {

constexpr unsigned kNameNumbers = 10000;
// A folder holds at most 10,000 store names; this many draws find a free one unless
// nearly all are taken, and bound the search when all are.
constexpr int kMaxNameDraws = 100000;

struct NameGenerator {
    std::mutex mutex;
    std::function<unsigned()> testSource;
    std::mt19937 engine{seed()};

    static std::mt19937::result_type seed()
    {
        std::random_device device;
        std::seed_seq sequence{device(), device(), static_cast<unsigned>(::getpid()), platform::tickCount(),
            static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id()))};
        std::mt19937::result_type value;
        sequence.generate(&value, &value + 1);
        return value;
    }

    unsigned draw()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (testSource)
            return testSource() % kNameNumbers;
        return std::uniform_int_distribution<unsigned>(0, kNameNumbers - 1)(engine);
    }
};

NameGenerator& nameGenerator()
{
    static NameGenerator generator;
    return generator;
}

// Whether the path ends with "." and the three letters of ext (lower case), in any case.
bool hasExtension(const std::string& path, const char* ext)
{
    if (path.size() < 4 || path[path.size() - 4] != '.')
        return false;
    const char* tail = path.c_str() + path.size() - 3;
    for (int i = 0; i < 3; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

// Deletes the file at its path (while the caller still holds it open and locked), then
// closes it. Errors are swallowed: this runs on clean-up paths.
void disposeFile(std::unique_ptr<File>& file, bool deleteIt)
{
    if (!file)
        return;
    const std::string path = file->path();
    if (deleteIt && !path.empty()) {
        try {
            platform::deleteFile(path);
        } catch (const FileError&) {
        }
    }
    try {
        file->close();
    } catch (const FileError&) {
    }
    file.reset();
}

void put16(unsigned char* p, std::uint16_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::mutex& syncObserverMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& syncObserver()
{
    static std::function<void(const std::string&)> observer;
    return observer;
}

// Makes a rename in folder durable. Best effort: a folder that cannot be opened is left.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::uint32_t get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

// ---- FixedTempFolder ---------------------------------------------------------------------

FixedTempFolder::FixedTempFolder(std::string folder)
    : m_folder(platform::withTrailingSlash(std::move(folder)))
{
}

void FixedTempFolder::Set(const std::string& folder)
{
    m_folder = platform::withTrailingSlash(folder);
}

// ---- Names -------------------------------------------------------------------------------

bool CTempStore::IsStoreFileName(const std::string& path)
{
    return hasExtension(path, "qcg");
}

bool CTempStore::IsDocumentFileName(const std::string& path)
{
    return hasExtension(path, "qcg") || hasExtension(path, "qwf");
}

std::string CTempStore::TempName(const std::string& folder, unsigned number)
{
    return folder + "~zpt_temp" + std::to_string(number) + ".qcg";
}

void CTempStore::SetNameSourceForTests(std::function<unsigned()> source)
{
    auto& generator = nameGenerator();
    std::lock_guard<std::mutex> guard(generator.mutex);
    generator.testSource = std::move(source);
}

std::unique_ptr<File> CTempStore::CreateTempFile(const std::string& folder, std::string* why)
{
    const std::string base = platform::withTrailingSlash(folder);
    for (int draw = 0; draw < kMaxNameDraws; ++draw) {
        const std::string name = TempName(base, nameGenerator().draw());
        try {
            auto file = std::make_unique<File>(name, File::CreateNew | File::ReadWrite | File::Exclusive);
            // A lost-file scan of another editor may have removed the empty file between
            // its creation and our lock: then it is no longer ours to use.
            if (!platform::fileExists(name))
                continue;
            return file;
        } catch (const FileError& error) {
            if (error.cause() == FileError::AlreadyExists || error.cause() == FileError::SharingViolation)
                continue;
            if (why)
                *why = std::strerror(error.systemError() ? error.systemError() : EACCES);
            return nullptr;
        }
    }
    return nullptr;
}

// ---- Life --------------------------------------------------------------------------------

CTempStore::CTempStore(TempFolderSetting& setting)
    : folderSetting(setting)
{
}

CTempStore::~CTempStore()
{
    CloseFile(isTemporary);
}

void CTempStore::CloseFile(bool deleteIt)
{
    platform::CriticalSectionLock guard(fileLock);
    disposeFile(file, isOpen && deleteIt);
    isOpen = false;
    isTemporary = false;
}

std::string CTempStore::GetPath() const
{
    return file ? file->path() : std::string();
}

bool CTempStore::Open(std::optional<AudioMessage>* message)
{
    platform::CriticalSectionLock layout(layoutLock);
    platform::CriticalSectionLock guard(fileLock);
    if (!isOpen) {
        const std::string folder = folderSetting.Get();
        std::string why;
        auto created = CreateTempFile(folder, &why);
        if (!created) {
            // The folder and the system's reason.
            if (message)
                *message = AudioMessage{msg::CannotCreateTempFile, why.empty() ? folder : folder + " (" + why + ")"};
            const std::string system = platform::tempFolder();
            folderSetting.Set(system);
            created = CreateTempFile(system);
            if (!created)
                return false;
        }
        file = std::move(created);
        isOpen = true;
        isTemporary = true;
    }
    // An open store (attached or loaded) keeps its file but starts again from nothing.
    Reset();
    return true;
}

bool CTempStore::Attach(std::unique_ptr<File> attached)
{
    if (!attached || !attached->isOpen())
        return false;
    platform::CriticalSectionLock layout(layoutLock);
    platform::CriticalSectionLock guard(fileLock);
    CloseFile(isTemporary);
    file = std::move(attached);
    isOpen = true;
    isTemporary = false;
    Reset();
    return true;
}

void CTempStore::Reset()
{
    // Whatever the file held goes first (and is synced as gone): blocks written from 34 on
    // must never sit under a header that still names an older directory.
    try {
        if (file && file->length() != 0) {
            platform::CriticalSectionLock guard(fileLock);
            file->setLength(0);
            Sync(*file);
        }
    } catch (const FileError&) {
    }
    dataStart = dataEnd = directoryOffset = kHeaderSize;
    directoryEnd = kHeaderSize;
    hasDirectory = false;
    committedFirst = committedSecond = FrameRange{};
}

void CTempStore::Sync(File& target)
{
    target.flush();
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard<std::mutex> guard(syncObserverMutex());
        observer = syncObserver();
    }
    if (observer)
        observer(target.path());
}

void CTempStore::SetSyncObserverForTests(std::function<void(const std::string&)> observer)
{
    std::lock_guard<std::mutex> guard(syncObserverMutex());
    syncObserver() = std::move(observer);
}

// ---- Blocks ------------------------------------------------------------------------------

std::unique_ptr<RaffIO> CTempStore::InsertBlock(std::uint32_t length)
{
    platform::CriticalSectionLock layout(layoutLock);
    if (!isOpen || !file)
        return nullptr;
    if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
        || static_cast<std::uint64_t>(dataEnd) + length > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    // The block would reach the live directory: move the directory behind it first (behind
    // its present place too, so that the copy overwrites nothing live).
    if (hasDirectory && length != 0 && static_cast<std::uint64_t>(dataEnd) + length > directoryOffset) {
        const std::uint64_t to = std::max<std::uint64_t>(static_cast<std::uint64_t>(dataEnd) + length,
            static_cast<std::uint64_t>(directoryEnd));
        std::vector<unsigned char> live;
        try {
            live.resize(static_cast<std::size_t>(directoryEnd - directoryOffset));
            platform::CriticalSectionLock guard(fileLock);
            file->seek(directoryOffset);
            file->readExact(live.data(), live.size());
        } catch (const std::exception&) {
            return nullptr;
        }
        if (!Publish(to, live, committedFirst, committedSecond))
            return nullptr;
    }
    auto block = std::make_unique<RaffIO>(*file, dataEnd, &fileLock);
    block->SetFixedSize(static_cast<std::int32_t>(length));
    dataEnd += length;
    return block;
}

std::unique_ptr<RaffIO> CTempStore::OpenBlock(std::uint32_t offset, std::uint32_t length)
{
    platform::CriticalSectionLock layout(layoutLock);
    if (!isOpen || !file)
        return nullptr;
    if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) || offset < dataStart
        || static_cast<std::uint64_t>(offset) + length > dataEnd)
        return nullptr;
    auto block = std::make_unique<RaffIO>(*file, offset, &fileLock);
    block->SetFixedSize(static_cast<std::int32_t>(length));
    return block;
}

std::unique_ptr<RaffIO> CTempStore::CopyIntoStore(BaseIO& source)
{
    StreamLock sourceLock(source);
    const std::int32_t size = source.GetSize();
    if (size < 0)
        return nullptr;
    auto block = InsertBlock(static_cast<std::uint32_t>(size));
    if (!block)
        return nullptr;
    block->format = source.format;
    if (!source.Seek(0))
        return nullptr;
    unsigned char buffer[kCopyChunk];
    std::uint32_t left = static_cast<std::uint32_t>(size);
    while (left > 0) {
        const std::uint32_t part = std::min<std::uint32_t>(left, kCopyChunk);
        if (!source.Read(buffer, part) || !block->Write(buffer, part))
            return nullptr;
        left -= part;
    }
    block->Seek(0);
    return block;
}

// ---- Directory ---------------------------------------------------------------------------

void CTempStore::WriteHeader(std::uint32_t directory, const FrameRange& first, const FrameRange& second)
{
    unsigned char head[kHeaderSize];
    std::memcpy(head, kMagic, sizeof kMagic);
    put16(head + 4, kVersion);
    put32(head + 6, dataStart);
    put32(head + 10, directory);
    put32(head + 14, directory); // the recorded end: nothing is kept behind the directory
    put32(head + 18, static_cast<std::uint32_t>(first.start));
    put32(head + 22, static_cast<std::uint32_t>(first.end));
    put32(head + 26, static_cast<std::uint32_t>(second.start));
    put32(head + 30, static_cast<std::uint32_t>(second.end));
    platform::CriticalSectionLock guard(fileLock);
    file->seek(0);
    file->write(head, sizeof head); // one write inside the first sector
}

bool CTempStore::Publish(std::uint64_t offset, const std::vector<unsigned char>& bytes, const FrameRange& first,
    const FrameRange& second)
{
    if (offset > std::numeric_limits<std::uint32_t>::max())
        return false;
    const std::int64_t end = static_cast<std::int64_t>(offset + bytes.size());
    try {
        {
            platform::CriticalSectionLock guard(fileLock);
            file->seek(static_cast<std::int64_t>(offset));
            file->write(bytes.data(), bytes.size());
        }
        // The directory and every block it names reach the disk before the header does.
        Sync(*file);
    } catch (const FileError&) {
        // Nothing live was touched; what was written behind the live directory goes again.
        try {
            platform::CriticalSectionLock guard(fileLock);
            if (static_cast<std::int64_t>(offset) >= directoryEnd && file->length() > static_cast<std::int64_t>(offset))
                file->setLength(static_cast<std::int64_t>(offset));
        } catch (const FileError&) {
        }
        return false;
    }
    try {
        WriteHeader(static_cast<std::uint32_t>(offset), first, second);
        Sync(*file);
    } catch (const FileError&) {
        // The header on the disk may name either directory: both stay out of reach of new
        // blocks until a later update has succeeded.
        if (hasDirectory) {
            directoryOffset = std::min(directoryOffset, static_cast<std::uint32_t>(offset));
            directoryEnd = std::max(directoryEnd, end);
        } else {
            directoryOffset = static_cast<std::uint32_t>(offset);
            directoryEnd = end;
            hasDirectory = true;
        }
        return false;
    }
    directoryOffset = static_cast<std::uint32_t>(offset);
    directoryEnd = end;
    hasDirectory = true;
    committedFirst = first;
    committedSecond = second;
    // What follows the directory is dead. It is kept while it is small, so that the next
    // directories overwrite space the file already has (a sync then has no new blocks to
    // allocate); cutting it needs no sync (either length reads).
    try {
        platform::CriticalSectionLock guard(fileLock);
        if (file->length() > end + 2 * static_cast<std::int64_t>(bytes.size()))
            file->setLength(end);
    } catch (const FileError&) {
    }
    return true;
}

bool CTempStore::WriteDirectory(StoreDirectoryContent& content, const FrameRange& first, const FrameRange& second)
{
    // The directory is made in memory first, so that its size is known before a place is
    // chosen for it.
    std::vector<unsigned char> directory;
    directory.reserve(directorySizeHint.load(std::memory_order_relaxed) + 4096);
    {
        StoreWriter out(directory);
        if (!content.WriteEditState(out, kEditStateWriteAll))
            return false;
        for (const HistoryList list : {HistoryList::Undo, HistoryList::Redo}) {
            const std::uint32_t count = content.HistoryCount(list);
            out.WriteU32(count);
            for (std::uint32_t i = 0; i < count && out.Ok(); ++i) {
                const HistoryEntryHeader entry = content.HistoryEntry(list, i);
                out.WriteU32(static_cast<std::uint32_t>(entry.name.size()));
                out.WriteBytes(entry.name.data(), entry.name.size());
                out.WriteI32(entry.first.start);
                out.WriteI32(entry.first.end);
                out.WriteI32(entry.second.start);
                out.WriteI32(entry.second.end);
                out.WriteI32(entry.effectIndex);
                if (!content.WriteHistoryPieces(list, i, out, kEditStatePiecesOnly))
                    return false;
            }
        }
        if (!content.WriteTrailer(out) || !out.Flush())
            return false;
    }
    directorySizeHint.store(directory.size(), std::memory_order_relaxed);

    platform::CriticalSectionLock layout(layoutLock);
    if (!isOpen || !file)
        return false;
    // Behind the audio when the directory fits before the live one, else behind the live
    // one. Either way the dead bytes stay below about two directories.
    const std::uint64_t at = !hasDirectory || static_cast<std::uint64_t>(dataEnd) + directory.size() <= directoryOffset
        ? static_cast<std::uint64_t>(dataEnd)
        : static_cast<std::uint64_t>(directoryEnd);
    return Publish(at, directory, first, second);
}

bool CTempStore::SaveCopy(const std::string& path)
{
    platform::CriticalSectionLock layout(layoutLock);
    if (!isOpen || !file)
        return false;
    // A target that a store holds (this one included) is refused; an existing target stays
    // locked while it is replaced.
    File target;
    try {
        target.open(path, File::Read | File::Exclusive);
    } catch (const FileError& error) {
        if (error.cause() != FileError::NotFound)
            return false;
    }
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    File out;
    std::string temporary;
    for (int draw = 0; draw < kMaxNameDraws && temporary.empty(); ++draw) {
        const std::string name = folder + ".~qwf" + std::to_string(nameGenerator().draw()) + ".tmp";
        try {
            out.open(name, File::CreateNew | File::ReadWrite | File::Exclusive);
            temporary = name;
        } catch (const FileError& error) {
            if (error.cause() != FileError::AlreadyExists)
                return false;
        }
    }
    if (temporary.empty())
        return false;
    try {
        // The audio, then the live directory right behind it under a header that says so;
        // a store without a directory is copied as it is.
        const std::int64_t audioEnd = hasDirectory ? dataEnd : file->length();
        std::vector<unsigned char> buffer(kCopyChunk);
        const auto copy = [&](std::int64_t from, std::int64_t to, std::int64_t count) {
            while (count > 0) {
                const std::size_t part = static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyChunk));
                {
                    platform::CriticalSectionLock guard(fileLock);
                    file->seek(from);
                    file->readExact(buffer.data(), part);
                }
                out.seek(to);
                out.write(buffer.data(), part);
                from += static_cast<std::int64_t>(part);
                to += static_cast<std::int64_t>(part);
                count -= static_cast<std::int64_t>(part);
            }
        };
        copy(0, 0, audioEnd);
        if (hasDirectory) {
            copy(directoryOffset, audioEnd, directoryEnd - directoryOffset);
            unsigned char fields[8];
            put32(fields, dataEnd);
            put32(fields + 4, dataEnd);
            out.seek(10);
            out.write(fields, sizeof fields);
        }
        out.flush();
        if (std::rename(temporary.c_str(), path.c_str()) != 0)
            throw FileError(FileError::causeOf(errno), errno, "Renaming to", path);
        temporary.clear();
        out.close();
        syncFolder(folder);
    } catch (const FileError&) {
        if (!temporary.empty()) {
            try {
                platform::deleteFile(temporary);
            } catch (const FileError&) {
            }
        }
        return false;
    }
    return true;
}

struct CTempStore::Saved {
    std::unique_ptr<File> file;
    std::uint32_t dataStart, dataEnd, directoryOffset;
    std::int64_t directoryEnd;
    bool hasDirectory;
    FrameRange first, second;
    bool isOpen, isTemporary;
};

bool CTempStore::Load(const std::string& path, StoreDirectoryContent& content, FrameRange& first, FrameRange& second)
{
    // 1. The working file: the named file itself when it carries the store extension (in
    //    any letter case), else a copy under a fresh store name. Either way it is held
    //    exclusively from here on: a file another store holds is refused.
    std::unique_ptr<File> work;
    const bool inPlace = IsStoreFileName(path);
    if (inPlace) {
        try {
            work = std::make_unique<File>(path, File::ReadWrite | File::Exclusive);
        } catch (const FileError&) {
            return false;
        }
    } else {
        // A file that is no store is refused before anything is copied.
        try {
            File source(path, File::Read);
            unsigned char probe[kHeaderSize];
            if (source.length() < kHeaderSize)
                return false;
            source.readExact(probe, sizeof probe);
            if (std::memcmp(probe, kMagic, sizeof kMagic) != 0
                || static_cast<std::uint16_t>(probe[4] | (probe[5] << 8)) != kVersion)
                return false;
        } catch (const FileError&) {
            return false;
        }
        work = CreateTempFile(folderSetting.Get());
        if (!work)
            work = CreateTempFile(platform::tempFolder());
        if (!work)
            return false;
        try {
            File source(path, File::Read);
            std::vector<unsigned char> buffer(kCopyChunk);
            for (;;) {
                const std::size_t got = source.read(buffer.data(), buffer.size());
                if (got == 0)
                    break;
                work->write(buffer.data(), got);
            }
        } catch (const FileError&) {
            disposeFile(work, true);
            return false;
        }
    }
    const auto discardWork = [&] {
        disposeFile(work, !inPlace);
        return false;
    };

    // 2. The header, checked against the file before anything else changes.
    std::int64_t length = 0;
    unsigned char head[kHeaderSize];
    try {
        length = work->length();
        if (length < kHeaderSize)
            return discardWork();
        work->seek(0);
        work->readExact(head, sizeof head);
    } catch (const FileError&) {
        return discardWork();
    }
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0)
        return discardWork();
    const std::uint16_t version = static_cast<std::uint16_t>(head[4] | (head[5] << 8));
    if (version != kVersion)
        return discardWork();
    const std::uint32_t newStart = get32(head + 6);
    const std::uint32_t newEnd = get32(head + 10);
    const std::uint32_t newRecorded = get32(head + 14);
    const FrameRange newFirst{static_cast<std::int32_t>(get32(head + 18)), static_cast<std::int32_t>(get32(head + 22))};
    const FrameRange newSecond{static_cast<std::int32_t>(get32(head + 26)), static_cast<std::int32_t>(get32(head + 30))};
    if (newStart < kHeaderSize || newStart > newEnd || newEnd > newRecorded
        || static_cast<std::int64_t>(newRecorded) > length)
        return discardWork();

    // 3. Clear the document, then read the directory with the new file as the store (the
    //    records open their blocks through it). The previous store stays aside until the
    //    new one has loaded.
    content.Clear();
    platform::CriticalSectionLock layout(layoutLock);
    platform::CriticalSectionLock guard(fileLock);
    Saved previous{std::move(file), dataStart, dataEnd, directoryOffset, directoryEnd, hasDirectory, committedFirst,
        committedSecond, isOpen, isTemporary};
    file = std::move(work);
    dataStart = newStart;
    dataEnd = newEnd;
    // Until the next directory is written, everything from the directory on counts as live.
    directoryOffset = newEnd;
    directoryEnd = length;
    hasDirectory = true;
    committedFirst = newFirst;
    committedSecond = newSecond;
    isOpen = true;
    isTemporary = true; // created by the store (the copy) or taken over as recovered

    bool ok = false;
    try {
        StoreReader in(*file, dataEnd, length, &fileLock, this);
        ok = content.ReadEditState(in, kEditStateReadAll) && !in.Failed();
        for (const HistoryList list : {HistoryList::Undo, HistoryList::Redo}) {
            std::uint32_t count = 0;
            ok = ok && in.ReadCount(count, kMinHistoryEntry);
            for (std::uint32_t i = 0; ok && i < count; ++i) {
                HistoryEntryHeader entry;
                std::uint32_t nameLength = 0;
                ok = in.ReadU32(nameLength) && in.ReadString(nameLength, entry.name) && in.ReadI32(entry.first.start)
                    && in.ReadI32(entry.first.end) && in.ReadI32(entry.second.start) && in.ReadI32(entry.second.end)
                    && in.ReadI32(entry.effectIndex)
                    && content.ReadHistoryEntry(list, std::move(entry), in, kEditStatePiecesOnly) && !in.Failed();
            }
        }
        if (ok) {
            try {
                content.ReadTrailer(in);
            } catch (const std::exception&) {
                // Not needed to rebuild the document: passed over.
            }
        }
    } catch (const std::exception&) {
        // Any error of the records (a file error, no memory, a component that refuses its
        // settings while a history entry is read) fails the load as a whole; the previous
        // store comes back below.
        ok = false;
    }

    if (!ok) {
        content.Clear();
        work = std::move(file);
        file = std::move(previous.file);
        dataStart = previous.dataStart;
        dataEnd = previous.dataEnd;
        directoryOffset = previous.directoryOffset;
        directoryEnd = previous.directoryEnd;
        hasDirectory = previous.hasDirectory;
        committedFirst = previous.first;
        committedSecond = previous.second;
        isOpen = previous.isOpen;
        isTemporary = previous.isTemporary;
        return discardWork();
    }

    first = newFirst;
    second = newSecond;
    disposeFile(previous.file, previous.isOpen && previous.isTemporary);
    return true;
}

// ---- Lost files --------------------------------------------------------------------------

namespace {

// Whether an open file is shorter than a header or does not start with the magic.
bool lacksHeader(File& held)
{
    if (held.length() < CTempStore::kHeaderSize)
        return true;
    unsigned char magic[sizeof CTempStore::kMagic];
    held.seek(0);
    held.readExact(magic, sizeof magic);
    return std::memcmp(magic, CTempStore::kMagic, sizeof magic) != 0;
}

// Deletes path unless another holder has it locked. onlyHeaderless: only while it has no
// header (an empty file included), checked under the lock.
bool deleteIfUnheld(const std::string& path, bool onlyHeaderless)
{
    File held;
    try {
        held.open(path, File::Read | File::Exclusive);
    } catch (const FileError& error) {
        if (error.cause() == FileError::SharingViolation)
            return false;
        if (error.cause() == FileError::NotFound)
            return true;
        throw;
    }
    if (onlyHeaderless && !lacksHeader(held))
        return false;
    platform::deleteFile(path); // while the lock is held
    return true;
}

} // namespace

bool DeleteUnheldStoreFile(const std::string& path)
{
    return deleteIfUnheld(path, false);
}

std::optional<std::string> SetAsideUnheldStoreFile(const std::string& path)
{
    File held;
    try {
        held.open(path, File::Read | File::Exclusive);
    } catch (const FileError&) {
        return std::nullopt; // held by another store, or gone
    }
    // "<name>.damaged", or "<name>.damaged-<n>" when that is taken: no name is overwritten.
    for (int n = 0; n < 1000; ++n) {
        const std::string aside = path + ".damaged" + (n == 0 ? std::string() : "-" + std::to_string(n));
        if (platform::fileExists(aside))
            continue;
        try {
            platform::moveFile(path, aside); // while the lock is held
            return aside;
        } catch (const FileError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool CTempStore::LacksHeader(const std::string& path)
{
    try {
        File file(path, File::Read);
        return lacksHeader(file);
    } catch (const FileError&) {
        return false;
    }
}

void CTempStore::ScanLostFiles(const std::string& folder, std::vector<std::string>& list)
{
    auto found = platform::findFiles(folder, "~zpt_temp*.qcg");
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& info : found) {
        if (info.isDirectory)
            continue;
        if (info.size != 0 && !LacksHeader(info.path)) {
            list.push_back(info.path);
            continue;
        }
        // A store that never got its header never held a document: it is deleted. A fresh
        // store of a running editor is held locked until its first directory and stays.
        try {
            deleteIfUnheld(info.path, true);
        } catch (const FileError&) {
        }
    }
}

LostFilesOutcome CheckForLostTempFiles(const std::string& tempFolder, bool otherInstance,
    const std::function<int(const std::vector<std::string>&)>& choose,
    const std::function<bool(const std::string&)>& openDocument)
{
    LostFilesOutcome outcome;
    if (otherInstance)
        return outcome;
    CTempStore::ScanLostFiles(tempFolder, outcome.found);
    if (outcome.found.empty())
        return outcome;
    const int choice = choose ? choose(outcome.found) : crashguard::Restore;
    if (choice == crashguard::Restore) {
        for (const auto& path : outcome.found) {
            if (openDocument && openDocument(path)) {
                outcome.opened.push_back(path);
                outcome.reopened = true;
            } else {
                outcome.notOpened.push_back(path);
                // One that no other editor holds could not be read: it is damaged. It is kept
                // under another name, where the scan no longer offers it at every start.
                if (openDocument)
                    if (auto aside = SetAsideUnheldStoreFile(path))
                        outcome.setAside.push_back(*aside);
            }
        }
    } else if (choice == crashguard::Delete) {
        for (const auto& path : outcome.found) {
            try {
                if (DeleteUnheldStoreFile(path))
                    outcome.deleted.push_back(path);
                else
                    outcome.inUse.push_back(path);
            } catch (const FileError&) {
                outcome.deleteFailed = path;
                break;
            }
        }
    }
    return outcome;
}

} // namespace quen::audio
