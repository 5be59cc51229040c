#include "editor/audio/TempStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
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
constexpr std::size_t kMoveChunk = 64 * 1024;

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

std::unique_ptr<File> CTempStore::CreateTempFile(const std::string& folder)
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
    platform::CriticalSectionLock guard(fileLock);
    if (!isOpen) {
        const std::string folder = folderSetting.Get();
        auto created = CreateTempFile(folder);
        if (!created) {
            if (message)
                *message = AudioMessage{msg::CannotCreateTempFile, folder};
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
    // An open store (attached or loaded) keeps what it is: only the offsets start again.
    dataStart = dataEnd = recordedEnd = kHeaderSize;
    return true;
}

bool CTempStore::Attach(std::unique_ptr<File> attached)
{
    if (!attached || !attached->isOpen())
        return false;
    platform::CriticalSectionLock guard(fileLock);
    CloseFile(isTemporary);
    file = std::move(attached);
    isOpen = true;
    isTemporary = false;
    dataStart = dataEnd = recordedEnd = kHeaderSize;
    return true;
}

// ---- Blocks ------------------------------------------------------------------------------

bool CTempStore::MoveTail(std::uint32_t from, std::uint32_t to, std::uint32_t size)
{
    // Moves [from, from + size) to [to, to + size), to > from, from the end backwards so
    // the overlap is read before it is overwritten.
    std::vector<unsigned char> buffer(std::min<std::size_t>(kMoveChunk, size));
    try {
        std::uint32_t left = size;
        while (left > 0) {
            const std::uint32_t part = static_cast<std::uint32_t>(std::min<std::size_t>(kMoveChunk, left));
            left -= part;
            file->seek(static_cast<std::int64_t>(from) + left);
            const std::size_t got = file->read(buffer.data(), part);
            std::memset(buffer.data() + got, 0, part - got);
            file->seek(static_cast<std::int64_t>(to) + left);
            file->write(buffer.data(), part);
        }
    } catch (const FileError&) {
        return false;
    }
    return true;
}

std::unique_ptr<RaffIO> CTempStore::InsertBlock(std::uint32_t length)
{
    platform::CriticalSectionLock guard(fileLock);
    if (!isOpen || !file)
        return nullptr;
    if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
        || static_cast<std::uint64_t>(recordedEnd) + length > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const std::uint32_t tailSize = recordedEnd - dataEnd;
    if (tailSize != 0 && length != 0 && !MoveTail(dataEnd, dataEnd + length, tailSize))
        return nullptr;
    auto block = std::make_unique<RaffIO>(*file, dataEnd, &fileLock);
    block->SetFixedSize(static_cast<std::int32_t>(length));
    dataEnd += length;
    recordedEnd += length;
    return block;
}

std::unique_ptr<RaffIO> CTempStore::OpenBlock(std::uint32_t offset, std::uint32_t length)
{
    platform::CriticalSectionLock guard(fileLock);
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

bool CTempStore::WriteDirectory(StoreDirectoryContent& content, const FrameRange& first, const FrameRange& second)
{
    platform::CriticalSectionLock guard(fileLock);
    if (!isOpen || !file)
        return false;
    try {
        StoreWriter header(*file, 0, &fileLock);
        header.WriteBytes(kMagic, sizeof kMagic);
        header.WriteU16(kVersion);
        header.WriteU32(dataStart);
        header.WriteU32(dataEnd);
        header.WriteU32(recordedEnd);
        header.WriteI32(first.start);
        header.WriteI32(first.end);
        header.WriteI32(second.start);
        header.WriteI32(second.end);
        if (!header.Flush())
            return false;

        StoreWriter out(*file, dataEnd, &fileLock);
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
        if (!out.Flush())
            return false;
        // Nothing of an older, longer directory stays behind the new one.
        file->setLength(std::max<std::int64_t>(out.Position(), recordedEnd));
    } catch (const FileError&) {
        return false;
    }
    return true;
}

bool CTempStore::SaveCopy(const std::string& path)
{
    platform::CriticalSectionLock guard(fileLock);
    if (!isOpen || !file)
        return false;
    // Create truncates only once the lock is held, so the live store (which this store
    // holds locked) or a file another editor holds is refused, never cut.
    File out;
    try {
        out.open(path, File::Create | File::Exclusive);
    } catch (const FileError&) {
        return false;
    }
    try {
        const std::int64_t length = file->length();
        std::vector<unsigned char> buffer(kCopyChunk);
        file->seek(0);
        std::int64_t left = length;
        while (left > 0) {
            const std::size_t part = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyChunk));
            file->readExact(buffer.data(), part);
            out.write(buffer.data(), part);
            left -= static_cast<std::int64_t>(part);
        }
        out.close();
    } catch (const FileError&) {
        // No partial document is left behind (deleted while still held).
        try {
            platform::deleteFile(path);
        } catch (const FileError&) {
        }
        return false;
    }
    return true;
}

struct CTempStore::Saved {
    std::unique_ptr<File> file;
    std::uint32_t dataStart, dataEnd, recordedEnd;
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
    platform::CriticalSectionLock guard(fileLock);
    Saved previous{std::move(file), dataStart, dataEnd, recordedEnd, isOpen, isTemporary};
    file = std::move(work);
    dataStart = newStart;
    dataEnd = newEnd;
    recordedEnd = newRecorded;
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
        recordedEnd = previous.recordedEnd;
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

// Deletes path unless another holder has it locked. requireEmpty: only while it is empty.
bool deleteIfUnheld(const std::string& path, bool requireEmpty)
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
    if (requireEmpty && held.length() != 0)
        return false;
    platform::deleteFile(path); // while the lock is held
    return true;
}

} // namespace

bool DeleteUnheldStoreFile(const std::string& path)
{
    return deleteIfUnheld(path, false);
}

void CTempStore::ScanLostFiles(const std::string& folder, std::vector<std::string>& list)
{
    auto found = platform::findFiles(folder, "~zpt_temp*.qcg");
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& info : found) {
        if (info.isDirectory)
            continue;
        if (info.size != 0) {
            list.push_back(info.path);
            continue;
        }
        // A fresh store of a running editor is empty until its first directory: that one
        // is held locked and stays.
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
