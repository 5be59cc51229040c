#include "platform/base/ChunkWalker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quen::platform {

namespace {

std::uint16_t get16(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t get32(const std::uint8_t* p, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(p[bigEndian ? i : 3 - i]) << (8 * (3 - i));
    return value;
}

std::uint64_t get64(const std::uint8_t* p)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

constexpr std::uint8_t kW64Riff[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr std::uint8_t kW64Wave[16] = {'w', 'a', 'v', 'e', 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr std::uint8_t kW64Fmt[16] = {'f', 'm', 't', ' ', 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr std::uint8_t kW64Data[16] = {'d', 'a', 't', 'a', 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr std::uint8_t kW64Junk[16] = {'j', 'u', 'n', 'k', 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

std::string num(std::uint64_t value)
{
    return std::to_string(value);
}

std::string where(const Chunk& chunk)
{
    return "the \"" + chunk.Name() + "\" chunk at byte " + num(chunk.header);
}

std::string overrunText(const Chunk& chunk)
{
    return "claims " + num(chunk.declared) + " bytes, only " + num(chunk.size) + " follow";
}

// Reads a whole small chunk body (at most limit bytes) into bytes.
bool readBody(const ChunkReader& read, const Chunk& chunk, std::size_t limit, std::vector<std::uint8_t>& bytes)
{
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size, limit)));
    return bytes.empty() || read(chunk.body, bytes.data(), bytes.size());
}

// The IEEE 754 80-bit extended number of an AIFF sample rate.
double extendedToDouble(const std::uint8_t* p)
{
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | p[i];
    if (exponent == 0x7FFF)
        return std::nan("");
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

class Checker {
public:
    Checker(const ChunkReader& read, std::uint64_t length, const AudioCheckLimits& limits)
        : m_read(read), m_length(length), m_limits(limits) {}

    AudioStructure Run();

private:
    void WalkWave(bool bigEndian, bool rf64);
    void WalkWave64();
    void WalkAiff(bool aifc);
    // Ends the walk of a container's top level: what stopped it and what was missing.
    void Finish(const ChunkWalker& walker, const char* formatName, const char* dataName);
    void Refuse(const std::string& why)
    {
        if (m_result.refusal.empty())
            m_result.refusal = why;
    }
    void Damage(const Chunk& chunk, const ChunkWalker& walker, const std::string& why);
    // A metadata chunk that reaches past the file: hidden once the audio is known, else the
    // audio cannot be found behind it.
    void Overrun(const Chunk& chunk, const ChunkWalker& walker);

    bool ReadFormat(const Chunk& chunk);
    std::string CheckList(const Chunk& chunk);
    std::string CheckCounted(const Chunk& chunk);
    std::string CheckAiffMarkers(const Chunk& chunk, bool comments);

    const ChunkReader& m_read;
    std::uint64_t m_length;
    AudioCheckLimits m_limits;
    AudioStructure m_result;
};

AudioStructure Checker::Run()
{
    std::uint8_t head[40] = {};
    if (m_length < 12 || !m_read(0, head, 12))
        return m_result;
    const bool wave = std::memcmp(head + 8, "WAVE", 4) == 0;
    if (wave && std::memcmp(head, "RIFF", 4) == 0)
        WalkWave(false, false);
    else if (wave && std::memcmp(head, "RIFX", 4) == 0)
        WalkWave(true, false);
    else if (wave && std::memcmp(head, "RF64", 4) == 0)
        WalkWave(false, true);
    else if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFF", 4) == 0)
        WalkAiff(false);
    else if (std::memcmp(head, "FORM", 4) == 0 && std::memcmp(head + 8, "AIFC", 4) == 0)
        WalkAiff(true);
    else if (m_length >= 40 && std::memcmp(head, kW64Riff, 12) == 0 && m_read(0, head, 40)
             && std::memcmp(head, kW64Riff, 16) == 0 && std::memcmp(head + 24, kW64Wave, 16) == 0)
        WalkWave64();
    return m_result;
}

void Checker::Damage(const Chunk& chunk, const ChunkWalker& walker, const std::string& why)
{
    m_result.damaged.push_back({chunk.header, walker.Position() - chunk.header, where(chunk) + " " + why});
}

void Checker::Overrun(const Chunk& chunk, const ChunkWalker& walker)
{
    if (m_result.haveData && m_result.haveFormat)
        Damage(chunk, walker, overrunText(chunk));
    else
        Refuse(where(chunk) + " " + overrunText(chunk) + ", and the audio is not found before it");
}

void Checker::Finish(const ChunkWalker& walker, const char* formatName, const char* dataName)
{
    if (walker.Stopped() == ChunkWalker::Stop::TooMany) {
        if (m_result.haveData && m_result.haveFormat)
            m_result.damaged.push_back({walker.Position(), m_length - walker.Position(),
                                        "the chunks after the first " + num(static_cast<std::uint64_t>(walker.Count()))});
        else
            Refuse("more than " + num(static_cast<std::uint64_t>(walker.Count())) + " chunks come before its audio");
    } else if (walker.Stopped() == ChunkWalker::Stop::Unreadable) {
        Refuse("its chunks cannot be read");
    }
    if (!m_result.haveFormat)
        Refuse(std::string("it has no \"") + formatName + "\" chunk");
    else if (!m_result.haveData)
        Refuse(std::string("it has no \"") + dataName + "\" chunk");
    if (!m_result.refusal.empty())
        return;
    if (m_result.channels == 0)
        Refuse("its format gives 0 channels");
    else if (!(m_result.rate >= 1.0) || m_result.rate > 1e9)
        Refuse("its format gives " + (std::isnan(m_result.rate) ? std::string("no number of")
                                      : num(static_cast<std::uint64_t>(std::clamp(m_result.rate, 0.0, 1e18))))
               + " samples per second");
    if (m_result.blockAlign > 0) {
        m_result.framesDeclared = m_result.framesDeclared ? m_result.framesDeclared : m_result.dataDeclared / m_result.blockAlign;
        m_result.framesPresent = m_result.dataPresent / m_result.blockAlign;
    }
}

bool Checker::ReadFormat(const Chunk& chunk)
{
    if (!chunk.Fits() || chunk.size < 16) {
        Refuse(where(chunk) + (chunk.Fits() ? " has " + num(chunk.size) + " bytes, fewer than 16" : " " + overrunText(chunk)));
        return false;
    }
    std::vector<std::uint8_t> body;
    if (!readBody(m_read, chunk, 40, body)) {
        Refuse(where(chunk) + " cannot be read");
        return false;
    }
    const bool big = m_result.kind == "RIFX WAVE";
    m_result.haveFormat = true;
    m_result.formatOffset = chunk.body;
    m_result.formatTag = get16(body.data(), big);
    m_result.channels = get16(body.data() + 2, big);
    m_result.rate = get32(body.data() + 4, big);
    m_result.bits = get16(body.data() + 14, big);
    const std::uint32_t blockAlign = get16(body.data() + 12, big);
    // WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID.
    if (m_result.formatTag == 0xFFFE && body.size() >= 26)
        m_result.formatTag = get16(body.data() + 24, big);
    const bool pcm = m_result.formatTag == 1 || m_result.formatTag == 3;
    if (pcm && m_result.channels != 0 && (m_result.bits == 0 || blockAlign == 0))
        Refuse(where(chunk) + " gives " + num(m_result.bits) + " bits in frames of " + num(blockAlign) + " bytes");
    if (pcm)
        m_result.blockAlign = blockAlign;
    return true;
}

// A LIST chunk: every entry must lie within the list. libsndfile's entry parser takes "INFO"
// and "adtl" inside a list as ids without a size, and a label or note shorter than its cue
// id as a huge size; such lists are hidden rather than parsed.
std::string Checker::CheckList(const Chunk& chunk)
{
    if (chunk.size <= 4)
        return {};
    ChunkRules rules;
    rules.bigEndian = m_result.kind == "RIFX WAVE";
    rules.maxChunks = m_limits.maxChunks;
    ChunkWalker entries(m_read, rules, chunk.body + 4, chunk.body + chunk.size);
    Chunk entry;
    while (entries.Next(entry)) {
        if (!entry.Fits())
            return "holds an entry \"" + entry.Name() + "\" at byte " + num(entry.header) + " that " + overrunText(entry)
                + " in the list";
        if (entry.Is("INFO") || entry.Is("adtl") || entry.Is("LIST"))
            return "holds a nested \"" + entry.Name() + "\" entry at byte " + num(entry.header);
        if ((entry.Is("labl") || entry.Is("note")) && entry.size < 4)
            return "holds a \"" + entry.Name() + "\" entry of " + num(entry.size) + " bytes, shorter than its cue id";
        if (entry.Is("ltxt") && entry.size < 20)
            return "holds a \"ltxt\" entry of " + num(entry.size) + " bytes, shorter than its fields";
    }
    switch (entries.Stopped()) {
    case ChunkWalker::Stop::Cut: return "ends in a partial entry";
    case ChunkWalker::Stop::TooMany: return "holds more than " + num(static_cast<std::uint64_t>(entries.Count())) + " entries";
    case ChunkWalker::Stop::Unreadable: return "cannot be read";
    default: return {};
    }
}

// Chunks that give a count of fixed-size records: the records must fit in the chunk.
std::string Checker::CheckCounted(const Chunk& chunk)
{
    const bool big = m_result.kind == "RIFX WAVE";
    std::uint8_t bytes[36];
    if (chunk.Is("cue ")) {
        if (chunk.size < 4 || !m_read(chunk.body, bytes, 4))
            return "is too short for its count";
        const std::uint64_t count = get32(bytes, big);
        if (4 + count * 24 > chunk.size)
            return "counts " + num(count) + " cue points, room for " + num((chunk.size - 4) / 24);
    } else if (chunk.Is("smpl")) {
        if (chunk.size < 36 || !m_read(chunk.body, bytes, 36))
            return "is too short for its fields";
        const std::uint64_t loops = get32(bytes + 28, big);
        if (36 + loops * 24 > chunk.size)
            return "counts " + num(loops) + " loops, room for " + num((chunk.size - 36) / 24);
    }
    return {};
}

void Checker::WalkWave(bool bigEndian, bool rf64)
{
    m_result.container = AudioStructure::Container::Wave;
    m_result.kind = rf64 ? "RF64 WAVE" : bigEndian ? "RIFX WAVE" : "RIFF WAVE";
    ChunkRules rules;
    rules.bigEndian = bigEndian;
    rules.maxChunks = m_limits.maxChunks;
    ChunkWalker walker(m_read, rules, 12, m_length);
    Chunk chunk;
    bool first = true;
    while (m_result.refusal.empty() && walker.Next(chunk)) {
        if (rf64 && first) {
            std::uint8_t ds64[28];
            if (!chunk.Is("ds64") || !chunk.Fits() || chunk.size < 28 || !m_read(chunk.body, ds64, 28)) {
                Refuse("its first chunk is not a whole \"ds64\" chunk");
                break;
            }
            walker.SetLargeSize("data", get64(ds64 + 8));
            const std::uint64_t entries = std::min<std::uint64_t>({get32(ds64 + 24, false), (chunk.size - 28) / 12,
                                                                   static_cast<std::uint64_t>(m_limits.maxChunks)});
            for (std::uint64_t i = 0; i < entries; ++i) {
                std::uint8_t entry[12];
                if (!m_read(chunk.body + 28 + i * 12, entry, 12))
                    break;
                const char id[5] = {static_cast<char>(entry[0]), static_cast<char>(entry[1]),
                                    static_cast<char>(entry[2]), static_cast<char>(entry[3]), 0};
                walker.SetLargeSize(id, get64(entry + 4));
            }
        }
        first = false;
        if (chunk.Is("fmt ")) {
            if (!m_result.haveFormat)
                ReadFormat(chunk);
        } else if (chunk.Is("data")) {
            if (!m_result.haveData) {
                m_result.haveData = true;
                m_result.dataOffset = chunk.body;
                m_result.dataDeclared = chunk.declared;
                m_result.dataPresent = chunk.size;
            }
        } else if (!chunk.Fits()) {
            Overrun(chunk, walker);
        } else if (chunk.Is("LIST")) {
            if (const std::string why = CheckList(chunk); !why.empty())
                Damage(chunk, walker, why);
        } else if (const std::string why = CheckCounted(chunk); !why.empty()) {
            Damage(chunk, walker, why);
        }
    }
    if (m_result.refusal.empty())
        Finish(walker, "fmt ", "data");
}

void Checker::WalkWave64()
{
    m_result.container = AudioStructure::Container::Wave64;
    m_result.kind = "Wave64";
    ChunkRules rules;
    rules.wave64 = true;
    rules.align = 8;
    rules.maxChunks = m_limits.maxChunks;
    ChunkWalker walker(m_read, rules, 40, m_length);
    Chunk chunk;
    while (m_result.refusal.empty() && walker.Next(chunk)) {
        if (std::memcmp(chunk.guid.data(), kW64Fmt, 16) == 0) {
            if (!m_result.haveFormat)
                ReadFormat(chunk);
        } else if (std::memcmp(chunk.guid.data(), kW64Data, 16) == 0) {
            if (!m_result.haveData) {
                m_result.haveData = true;
                m_result.dataOffset = chunk.body;
                m_result.dataDeclared = chunk.declared;
                m_result.dataPresent = chunk.size;
            }
        } else if (!chunk.Fits()) {
            Overrun(chunk, walker);
        }
    }
    if (m_result.refusal.empty())
        Finish(walker, "fmt ", "data");
}

// MARK and COMT: counted records of variable length (Pascal strings, counted texts), each
// of which must end within the chunk.
std::string Checker::CheckAiffMarkers(const Chunk& chunk, bool comments)
{
    std::vector<std::uint8_t> body;
    if (chunk.size < 2 || !readBody(m_read, chunk, 1 << 20, body))
        return "is too short for its count";
    const std::uint32_t count = get16(body.data(), true);
    std::uint64_t at = 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t fixed = comments ? 8 : 7; // comment: time, marker, count; marker: id, position, length
        if (at + fixed > body.size())
            return "counts " + num(count) + " records that do not fit";
        const std::uint64_t text = comments ? get16(body.data() + at + 6, true) : body[at + 6];
        at += fixed + text;
        if (comments ? (text & 1) : !(text & 1))
            ++at; // texts are padded to an even length (a marker's with its length byte)
        if (at > body.size())
            return "counts " + num(count) + " records that do not fit";
    }
    return {};
}

void Checker::WalkAiff(bool aifc)
{
    m_result.container = AudioStructure::Container::Aiff;
    m_result.kind = aifc ? "AIFC" : "AIFF";
    ChunkRules rules;
    rules.bigEndian = true;
    rules.maxChunks = m_limits.maxChunks;
    ChunkWalker walker(m_read, rules, 12, m_length);
    Chunk chunk;
    std::uint64_t commFrames = 0;
    bool pcm = !aifc;
    while (m_result.refusal.empty() && walker.Next(chunk)) {
        if (chunk.Is("COMM")) {
            if (m_result.haveFormat)
                continue;
            std::uint8_t comm[22];
            if (!chunk.Fits() || chunk.size < 18 || !m_read(chunk.body, comm, aifc && chunk.size >= 22 ? 22 : 18)) {
                Refuse(where(chunk) + (chunk.Fits() ? " has " + num(chunk.size) + " bytes, fewer than 18" : " " + overrunText(chunk)));
                break;
            }
            m_result.haveFormat = true;
            m_result.channels = get16(comm, true);
            commFrames = get32(comm + 2, true);
            m_result.bits = get16(comm + 6, true);
            m_result.rate = extendedToDouble(comm + 8);
            if (aifc && chunk.size >= 22)
                pcm = std::memcmp(comm + 18, "NONE", 4) == 0 || std::memcmp(comm + 18, "twos", 4) == 0
                    || std::memcmp(comm + 18, "sowt", 4) == 0;
        } else if (chunk.Is("SSND")) {
            if (m_result.haveData)
                continue;
            std::uint8_t ssnd[4];
            if (chunk.size < 8 || !m_read(chunk.body, ssnd, 4)) {
                Refuse(where(chunk) + " has no room for its offset and block size");
                break;
            }
            const std::uint64_t offset = get32(ssnd, true);
            if (chunk.Fits() && 8 + offset > chunk.size) {
                Refuse(where(chunk) + " puts its sound " + num(offset) + " bytes beyond its start, past its end");
                break;
            }
            m_result.haveData = true;
            m_result.dataOffset = chunk.body + 8 + offset;
            m_result.dataDeclared = chunk.declared >= 8 + offset ? chunk.declared - 8 - offset : 0;
            m_result.dataPresent = chunk.size >= 8 + offset ? chunk.size - 8 - offset : 0;
        } else if (!chunk.Fits()) {
            Overrun(chunk, walker);
        } else if (chunk.Is("MARK") || chunk.Is("COMT")) {
            if (const std::string why = CheckAiffMarkers(chunk, chunk.Is("COMT")); !why.empty())
                Damage(chunk, walker, why);
        }
    }
    if (!m_result.refusal.empty())
        return;
    if (pcm && m_result.haveFormat && m_result.bits >= 1 && m_result.bits <= 32) {
        m_result.formatTag = 1;
        m_result.blockAlign = m_result.channels * ((m_result.bits + 7) / 8);
        m_result.framesDeclared = commFrames;
    }
    Finish(walker, "COMM", "SSND");
}

} // namespace

bool Chunk::Is(const char* four) const
{
    return std::memcmp(id, four, 4) == 0;
}

std::string Chunk::Name() const
{
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(id[i]);
        name += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return name;
}

void ChunkWalker::SetLargeSize(const char* id, std::uint64_t size)
{
    m_large.emplace_back(std::string(id, 4), size);
}

bool ChunkWalker::Next(Chunk& chunk)
{
    if (m_stop != Stop::None)
        return false;
    const std::uint64_t headerSize = m_rules.wave64 ? 24 : 8;
    if (m_pos >= m_end) {
        m_stop = Stop::End;
        return false;
    }
    if (m_end - m_pos < headerSize) {
        m_stop = Stop::Cut;
        return false;
    }
    if (m_count >= m_rules.maxChunks) {
        m_stop = Stop::TooMany;
        return false;
    }
    std::uint8_t header[24];
    if (!m_read(m_pos, header, static_cast<std::size_t>(headerSize))) {
        m_stop = Stop::Unreadable;
        return false;
    }
    chunk = Chunk{};
    chunk.header = m_pos;
    chunk.body = m_pos + headerSize;
    std::memcpy(chunk.id, header, 4);
    if (m_rules.wave64) {
        std::memcpy(chunk.guid.data(), header, 16);
        const std::uint64_t total = get64(header + 16);
        // A size smaller than the header itself cannot be walked past.
        chunk.declared = total >= headerSize ? total - headerSize : UINT64_MAX;
    } else {
        chunk.declared = get32(header + 4, m_rules.bigEndian);
        if (chunk.declared == 0xFFFFFFFFu)
            for (const auto& [id, size] : m_large)
                if (id == std::string(chunk.id, 4))
                    chunk.declared = size;
    }
    const std::uint64_t room = m_end - chunk.body;
    chunk.size = std::min(chunk.declared, room);
    ++m_count;
    if (chunk.declared > room) {
        m_pos = m_end;
        m_stop = Stop::Overrun;
        return true;
    }
    std::uint64_t next = chunk.body + chunk.declared;
    if (m_rules.align > 1 && next % m_rules.align != 0)
        next += m_rules.align - next % m_rules.align;
    m_pos = std::min(next, m_end);
    return true;
}

AudioStructure CheckAudioStructure(const ChunkReader& read, std::uint64_t length, const AudioCheckLimits& limits)
{
    return Checker(read, length, limits).Run();
}

std::vector<std::uint8_t> PaddingHeader(const AudioStructure& structure, const AudioStructure::Damage& damage)
{
    std::vector<std::uint8_t> bytes;
    if (structure.container == AudioStructure::Container::Wave64) {
        if (damage.extent < 24)
            return bytes;
        bytes.assign(kW64Junk, kW64Junk + 16);
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(damage.extent >> (8 * i)));
        return bytes;
    }
    if (structure.container == AudioStructure::Container::Unknown || damage.extent < 8 || damage.extent - 8 >= 0xFFFFFFFFu)
        return bytes;
    const auto size = static_cast<std::uint32_t>(damage.extent - 8);
    const bool big = structure.container == AudioStructure::Container::Aiff || structure.kind == "RIFX WAVE";
    bytes = {'J', 'U', 'N', 'K'};
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(size >> (8 * (big ? 3 - i : i))));
    return bytes;
}

} // namespace quen::platform
