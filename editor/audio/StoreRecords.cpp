/*
 * Buffered little-endian records over a file region or a byte vector. StoreWriter gathers bytes in
 * a 64 KiB buffer and writes it at its position, seeking under the optional file lock each time;
 * once a write fails, later data is dropped. StoreReader refills a buffer of at most 64 KiB from
 * its range, and any file error or read past the range end makes every later read fail. CanHold
 * and ReadCount test a stored count against the bytes left before anything is allocated for it.
 */
#include "editor/audio/StoreRecords.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/base/FileError.h"

namespace quen::audio {

namespace {

// This is the writer's buffer size and the reader's refill target.
constexpr std::size_t kBufferSize = 64 * 1024;

std::unique_lock<platform::CriticalSection> lockIf(platform::CriticalSection* lock)
{
    return lock ? std::unique_lock<platform::CriticalSection>(*lock) : std::unique_lock<platform::CriticalSection>();
}

} // namespace

// ---- StoreWriter -------------------------------------------------------------------------

StoreWriter::StoreWriter(platform::File& file, std::int64_t position, platform::CriticalSection* fileLock)
    : m_file(&file)
    , m_lock(fileLock)
    , m_position(position)
    , m_buffer(new unsigned char[kBufferSize])
{
}

// Appends to sink. The position starts at its current size and counts the bytes appended.
StoreWriter::StoreWriter(std::vector<unsigned char>& sink)
    : m_file(nullptr)
    , m_sink(&sink)
    , m_lock(nullptr)
    , m_position(static_cast<std::int64_t>(sink.size()))
    , m_buffer(new unsigned char[kBufferSize])
{
}

StoreWriter::~StoreWriter()
{
    // Writes out what is still buffered. Its result is not reported here, so a caller that needs
    // it calls Flush first.
    Flush();
}

void StoreWriter::WriteLarge(const void* data, std::size_t count)
{
    const auto* in = static_cast<const unsigned char*>(data);
    // Copies through the buffer, flushing each time it fills. With 60000 bytes held and 10000
    // given, 5536 fill the buffer and are written, and 4464 stay. After a failed flush, the rest
    // is dropped.
    while (count > 0 && m_ok) {
        const std::size_t part = std::min(kBufferSize - m_used, count);
        std::memcpy(m_buffer.get() + m_used, in, part);
        m_used += part;
        in += part;
        count -= part;
        if (m_used == kBufferSize)
            Flush();
    }
}

void StoreWriter::WriteU16(std::uint16_t value)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    WriteBytes(bytes, 2);
}

void StoreWriter::WriteU32(std::uint32_t value)
{
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    WriteBytes(bytes, 4);
}

void StoreWriter::WriteFormat(const WaveFormat& format)
{
    unsigned char bytes[WaveFormat::Size];
    format.ToBytes(bytes);
    WriteBytes(bytes, sizeof bytes);
}

bool StoreWriter::Flush()
{
    // After a failure, buffered data is discarded and every later Flush returns false.
    if (!m_ok || m_used == 0) {
        m_used = 0;
        return m_ok;
    }
    try {
        if (m_sink) {
            m_sink->insert(m_sink->end(), m_buffer.get(), m_buffer.get() + m_used);
        } else {
            // Seek and write happen under one lock, so no other user of the file moves its
            // position between them.
            auto guard = lockIf(m_lock);
            m_file->seek(m_position);
            m_file->write(m_buffer.get(), m_used);
        }
        m_position += static_cast<std::int64_t>(m_used);
    } catch (const platform::FileError&) {
        m_ok = false;
    } catch (const std::bad_alloc&) {
        m_ok = false;
    }
    m_used = 0;
    return m_ok;
}

// ---- StoreReader -------------------------------------------------------------------------

StoreReader::StoreReader(platform::File& file, std::int64_t position, std::int64_t end,
    platform::CriticalSection* fileLock, CTempStore* store)
    : m_file(file)
    , m_lock(fileLock)
    , m_store(store)
    , m_position(position)
    , m_end(end)
{
    // A negative or inverted range fails every read from the start.
    if (position < 0 || end < position)
        m_failed = true;
}

bool StoreReader::Fill(std::size_t wanted)
{
    // Keeps the unread bytes, then reads behind them at their file position.
    const std::size_t held = m_buffer.size() - m_bufferStart;
    if (held >= wanted)
        return true;
    // Drops the consumed bytes, so the buffer starts at the next unread byte, whose file position
    // is m_position.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_bufferStart));
    m_bufferStart = 0;
    const std::int64_t fileAt = m_position + static_cast<std::int64_t>(held);
    // Brings the held bytes up to max(wanted, kBufferSize) but stops at m_end. With 2 held, 4
    // wanted and 10 left before m_end, 10 are read, not 65534.
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(std::max(wanted, kBufferSize)) - static_cast<std::int64_t>(held),
            m_end - fileAt));
    const std::size_t oldSize = m_buffer.size();
    m_buffer.resize(oldSize + want);
    std::size_t got = 0;
    try {
        auto guard = lockIf(m_lock);
        m_file.seek(fileAt);
        got = m_file.read(m_buffer.data() + oldSize, want);
    } catch (const platform::FileError&) {
        got = 0;
        m_failed = true;
    }
    // A short read keeps only the bytes that arrived. The result is false while they fall short of
    // wanted.
    m_buffer.resize(oldSize + got);
    return !m_failed && m_buffer.size() >= wanted;
}

bool StoreReader::ReadBytes(void* data, std::size_t count)
{
    if (m_failed)
        return false;
    // A request beyond Remaining() fails the reader without consuming anything.
    if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(Remaining())) {
        m_failed = true;
        return false;
    }
    auto* out = static_cast<unsigned char*>(data);
    while (count > 0) {
        // Parts of at most kBufferSize keep the buffer from growing past that size.
        const std::size_t part = std::min(count, kBufferSize);
        if (!Fill(part)) {
            m_failed = true;
            return false;
        }
        std::memcpy(out, m_buffer.data() + m_bufferStart, part);
        m_bufferStart += part;
        m_position += static_cast<std::int64_t>(part);
        out += part;
        count -= part;
    }
    return true;
}

bool StoreReader::ReadU16(std::uint16_t& value)
{
    unsigned char bytes[2];
    if (!ReadBytes(bytes, 2))
        return false;
    value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool StoreReader::ReadU32(std::uint32_t& value)
{
    unsigned char bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

bool StoreReader::ReadI32(std::int32_t& value)
{
    std::uint32_t raw;
    if (!ReadU32(raw))
        return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool StoreReader::ReadFormat(WaveFormat& format)
{
    unsigned char bytes[WaveFormat::Size];
    if (!ReadBytes(bytes, sizeof bytes))
        return false;
    format = WaveFormat::FromBytes(bytes);
    return true;
}

bool StoreReader::ReadString(std::uint32_t length, std::string& text)
{
    // The length is checked against the bytes left before the string is allocated, so a corrupt
    // length cannot claim more memory than the range holds. text is unchanged on failure.
    if (m_failed || !CanHold(length, 1)) {
        m_failed = true;
        return false;
    }
    std::string value(length, '\0');
    if (!ReadBytes(value.data(), length))
        return false;
    text = std::move(value);
    return true;
}

bool StoreReader::CanHold(std::uint64_t count, std::size_t minBytesEach) const
{
    const std::uint64_t each = minBytesEach == 0 ? 1 : minBytesEach;
    const std::uint64_t left = Remaining() < 0 ? 0 : static_cast<std::uint64_t>(Remaining());
    // Dividing avoids overflow in count × each. With 10 bytes left and 4 bytes each, a count of 2
    // passes and 3 fails. A zero size counts as 1 and a negative remainder as 0.
    return count <= left / each;
}

bool StoreReader::ReadCount(std::uint32_t& count, std::size_t minBytesEach)
{
    std::uint32_t value;
    if (!ReadU32(value))
        return false;
    // A count that could not fit in what is left fails the reader, so callers may size containers
    // from it.
    if (!CanHold(value, minBytesEach)) {
        m_failed = true;
        return false;
    }
    count = value;
    return true;
}

} // namespace quen::audio
