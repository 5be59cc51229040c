#pragma once
// Little-endian records for the cache file and the state streams: a writer that appends,
// and a reader that checks every length against what is left, so that a damaged or foreign
// file is refused rather than read past its end.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace quen::lv2 {

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

class ByteWriter {
public:
    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void str(const std::string& s)
    {
        u32(static_cast<std::uint32_t>(s.size()));
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    }
    // Appends the CRC-32 of everything written so far.
    void seal() { u32(crc32(m_bytes)); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    void put(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> m_bytes;
};

class ByteReader {
public:
    // Over bytes whose last four are the CRC-32 of the rest; ok() is false when they are not.
    static ByteReader sealed(std::span<const std::uint8_t> bytes)
    {
        if (bytes.size() < 4)
            return ByteReader({}, false);
        const auto body = bytes.first(bytes.size() - 4);
        ByteReader tail(bytes.last(4));
        return ByteReader(body, tail.u32() == crc32(body));
    }
    explicit ByteReader(std::span<const std::uint8_t> bytes, bool ok = true) : m_bytes(bytes), m_ok(ok) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    std::size_t left() const { return m_bytes.size() - m_at; }
    void fail() { m_ok = false; }

    std::uint8_t u8() { return static_cast<std::uint8_t>(get(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(get(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
    std::uint64_t u64() { return get(8); }
    float f32() { return std::bit_cast<float>(u32()); }
    std::string str(std::size_t limit)
    {
        const std::uint32_t n = u32();
        if (!m_ok || n > limit || n > left()) {
            m_ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_at), n);
        m_at += n;
        return s;
    }
    // A count that cannot exceed what is left when each item takes at least itemBytes.
    std::uint32_t count(std::size_t itemBytes)
    {
        const std::uint32_t n = u32();
        if (!m_ok || static_cast<std::uint64_t>(n) * itemBytes > left()) {
            m_ok = false;
            return 0;
        }
        return n;
    }

private:
    std::uint64_t get(int n)
    {
        if (!m_ok || left() < static_cast<std::size_t>(n)) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(m_bytes[m_at + static_cast<std::size_t>(i)]) << (8 * i);
        m_at += static_cast<std::size_t>(n);
        return v;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

} // namespace quen::lv2
