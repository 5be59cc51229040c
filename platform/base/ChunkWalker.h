#pragma once
// Walks the chunks of RIFF-family files (RIFF/RIFX/RF64 WAVE, Wave64, AIFF/AIFC) with every
// size checked against the parent that holds the chunk: a chunk never reaches past its
// parent, the walk never runs backwards, and it gives up after a bounded number of chunks.
// The WAV image reader, the clipboard's image check and the audio file manager all walk
// their files through it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quen::platform {

// Reads exactly count bytes at offset into out; false when they are not all there.
using ChunkReader = std::function<bool(std::uint64_t offset, void* out, std::size_t count)>;

struct ChunkRules {
    bool bigEndian = false;
    // Wave64: 16-byte GUID ids and 64-bit sizes that count the 24-byte header.
    bool wave64 = false;
    // A chunk starts at the next multiple of align after the previous body (counted from
    // the start of the file); 1 = no pad bytes.
    std::uint32_t align = 2;
    int maxChunks = 1000;
};

struct Chunk {
    std::uint64_t header = 0;   // offset of the chunk's id
    std::uint64_t body = 0;     // offset of the first byte after its header
    std::uint64_t declared = 0; // the body size its header gives
    std::uint64_t size = 0;     // the body size cut to the parent's end
    char id[5] = {};            // the four-character id (Wave64: the GUID's first four bytes)
    std::array<std::uint8_t, 16> guid{}; // Wave64 only
    bool Fits() const { return size == declared; }
    bool Is(const char* four) const;
    // The id as text, unprintable bytes as "?".
    std::string Name() const;
};

class ChunkWalker {
public:
    enum class Stop {
        None,       // still walking
        End,        // the parent ends where the last chunk ends (a single pad byte allowed)
        Cut,        // fewer bytes than a chunk header are left before the parent's end
        TooMany,    // maxChunks chunks were walked and the parent goes on
        Unreadable, // a header could not be read
        Overrun,    // the last chunk reached past the parent's end
    };

    ChunkWalker(const ChunkReader& read, const ChunkRules& rules, std::uint64_t begin, std::uint64_t end)
        : m_read(read), m_rules(rules), m_pos(begin), m_end(end) {}

    // The next chunk of the parent; false when the walk has stopped (Stopped() says why).
    // A chunk whose declared size reaches past the parent is given once, cut to the parent
    // (Fits() false), and ends the walk.
    bool Next(Chunk& chunk);
    Stop Stopped() const { return m_stop; }
    // Where the next chunk would start (the parent's end once the walk has stopped).
    std::uint64_t Position() const { return m_pos; }
    int Count() const { return m_count; }

    // RF64: chunks whose 32-bit size is 0xFFFFFFFF take their size from the ds64 chunk.
    void SetLargeSize(const char* id, std::uint64_t size);

private:
    const ChunkReader& m_read;
    ChunkRules m_rules;
    std::uint64_t m_pos;
    std::uint64_t m_end;
    int m_count = 0;
    Stop m_stop = Stop::None;
    std::vector<std::pair<std::string, std::uint64_t>> m_large;
};

// What a walk of a whole audio file found: the container, the format and data chunks, the
// metadata chunks that are damaged (to be hidden from a decoder as padding), or why the file
// cannot be read at all.
struct AudioStructure {
    enum class Container { Unknown, Wave, Wave64, Aiff };
    Container container = Container::Unknown;
    std::string kind;      // "RIFF WAVE", "RF64 WAVE", "RIFX WAVE", "Wave64", "AIFF", "AIFC"
    std::string refusal;   // why the file cannot be read; empty when it can

    // A damaged metadata chunk: the bytes [header, header + extent) of the file, which a
    // decoder should see as one padding chunk.
    struct Damage {
        std::uint64_t header = 0;
        std::uint64_t extent = 0;
        std::string reason; // "the "LIST" chunk at byte 36: its "XXXX" entry claims ..."
    };
    std::vector<Damage> damaged;

    bool haveFormat = false;
    std::uint64_t formatOffset = 0; // of the format chunk's body (WAVE, Wave64)
    std::uint16_t formatTag = 0;   // WAVE: the (sub)format tag; AIFF: 1 for uncompressed PCM
    std::uint32_t channels = 0;
    double rate = 0;
    std::uint32_t blockAlign = 0;  // bytes per frame where known (PCM), else 0
    std::uint32_t bits = 0;

    bool haveData = false;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataDeclared = 0; // bytes the header gives
    std::uint64_t dataPresent = 0;  // bytes there
    // Frames the header promises and frames present, where the format tells (PCM); else 0.
    std::uint64_t framesDeclared = 0;
    std::uint64_t framesPresent = 0;
};

struct AudioCheckLimits {
    int maxChunks = 1000;        // per parent (the file, a LIST)
    std::uint32_t maxChannels = 64;
};

// Walks a RIFF/RIFX/RF64 WAVE, Wave64 or AIFF/AIFC file of length bytes. Any other content is
// Container::Unknown with no refusal: it is not this walker's to judge.
AudioStructure CheckAudioStructure(const ChunkReader& read, std::uint64_t length, const AudioCheckLimits& limits = {});

// The bytes that make a damaged region look like one padding chunk of the same extent to a
// decoder: the header to write at damage.header ("JUNK" for RIFF and AIFF, the junk GUID for
// Wave64). Empty when the extent cannot be written as a padding chunk's size.
std::vector<std::uint8_t> PaddingHeader(const AudioStructure& structure, const AudioStructure::Damage& damage);

} // namespace quen::platform
