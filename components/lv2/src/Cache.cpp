// The cache of discovered plug-ins and the fingerprint of the installation it belongs to.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "components/lv2/src/Bytes.h"
#include "components/lv2/src/Discovery.h"
#include "platform/base/Paths.h"

namespace quen::lv2 {

namespace {

// Every cache file starts with these eight bytes, then the version and the fingerprint;
// decodeCache refuses a file where any of them differs.
constexpr std::uint8_t kMagic[8] = {'Q', 'L', 'V', '2', 'C', 'A', 'C', 'H'};
// The version is also hashed into the fingerprint, so raising it makes old caches fail both
// checks.
constexpr std::uint32_t kCacheVersion = 1;
// The largest stored string accepted on reading, 64 KiB, so a damaged length cannot ask for a huge
// allocation.
constexpr std::size_t kMaxText = 64 * 1024;
// The system's default folders, as the lilv of this distribution reads them.
constexpr const char* kDefaultPath = "~/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2:/usr/local/lib/lv2";

// The usual reflected CRC-32 table (polynomial 0xEDB88320), built at compile time.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

// 64-bit FNV-1a: each byte is XORed in, then multiplied by the FNV prime; the caller supplies the
// starting value of h.
struct Fnv {
    std::uint64_t h;
    void add(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 0x100000001B3ull;
    }
    void add(const std::string& s)
    {
        add(s.data(), s.size());
        add("", 1); // a separator, so that "ab"+"c" differs from "a"+"bc"
    }
    // Numbers are hashed as their in-memory bytes, so a fingerprint is only comparable on the same
    // kind of machine.
    void add(std::int64_t v) { add(&v, sizeof v); }
};

// Sorted so the hash does not depend on the order readdir returns entries; a folder that cannot be
// opened gives an empty list.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Size and modification time down to nanoseconds make an edit, replacement or touch of an entry
// change the fingerprint.
void addStat(Fnv& hash, const std::string& path, const struct stat& info)
{
    hash.add(path);
    hash.add(static_cast<std::int64_t>(info.st_size));
    hash.add(static_cast<std::int64_t>(info.st_mtim.tv_sec));
    hash.add(static_cast<std::int64_t>(info.st_mtim.tv_nsec));
}

void writeControl(ByteWriter& out, const ControlPort& port)
{
    out.u32(port.index);
    out.str(port.symbol);
    out.str(port.name);
    out.str(port.unit);
    out.f32(port.minimum);
    out.f32(port.maximum);
    out.f32(port.initial);
    // Six flags packed into one byte, bit 0 toggled through bit 5 hidden; readControl unpacks the
    // same bits.
    out.u8(static_cast<std::uint8_t>(port.toggled | port.integer << 1 | port.enumeration << 2 | port.logarithmic << 3
        | port.sampleRate << 4 | port.hidden << 5));
    out.u32(static_cast<std::uint32_t>(port.scalePoints.size()));
    for (const ScalePoint& point : port.scalePoints) {
        out.f32(point.value);
        out.str(point.label);
    }
}

bool readControl(ByteReader& in, ControlPort& port)
{
    port.index = in.u32();
    port.symbol = in.str(kMaxText);
    port.name = in.str(kMaxText);
    port.unit = in.str(kMaxText);
    port.minimum = in.f32();
    port.maximum = in.f32();
    port.initial = in.f32();
    const std::uint8_t flags = in.u8();
    port.toggled = flags & 1;
    port.integer = flags & 2;
    port.enumeration = flags & 4;
    port.logarithmic = flags & 8;
    port.sampleRate = flags & 16;
    port.hidden = flags & 32;
    // A scale point takes at least 8 bytes (a float and a string length), which bounds the count
    // by what is left.
    const std::uint32_t points = in.count(8);
    for (std::uint32_t i = 0; i < points && in.ok(); ++i) {
        ScalePoint point;
        point.value = in.f32();
        point.label = in.str(kMaxText);
        port.scalePoints.push_back(std::move(point));
    }
    return in.ok();
}

void writeIndices(ByteWriter& out, const std::vector<std::uint32_t>& indices)
{
    out.u32(static_cast<std::uint32_t>(indices.size()));
    for (const std::uint32_t index : indices)
        out.u32(index);
}

// Each index must be below the port count; one out of range fails the reader and so rejects the
// whole cache.
std::vector<std::uint32_t> readIndices(ByteReader& in, std::uint32_t portCount)
{
    // A bad count gives 0, leaving the vector empty.
    std::vector<std::uint32_t> indices(in.count(4));
    for (auto& index : indices) {
        index = in.u32();
        if (index >= portCount)
            in.fail();
    }
    return indices;
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes)
{
    // Starts and ends inverted, the usual CRC-32 convention; "123456789" gives 0xCBF43926.
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes)
        c = kCrcTable[(c ^ b) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

CcClassKey keyOfUri(const std::string& uri)
{
    // Two FNV-1a hashes with different seeds, the second over the URI prefixed by "lv2:", give 128
    // bits; each is split low half first into two of the key's four words, so the same URI always
    // gives the same key.
    Fnv a{0xCBF29CE484222325ull};
    Fnv b{0x84222325CBF29CE4ull};
    a.add(uri);
    b.add("lv2:" + uri);
    return CcClassKey{{static_cast<std::uint32_t>(a.h), static_cast<std::uint32_t>(a.h >> 32),
        static_cast<std::uint32_t>(b.h), static_cast<std::uint32_t>(b.h >> 32)}};
}

std::string defaultSearchPath()
{
    const char* path = std::getenv("LV2_PATH");
    // An empty LV2_PATH counts as unset.
    return path && *path ? std::string(path) : std::string(kDefaultPath);
}

DiscoveryOptions defaultOptions()
{
    // The parent is created before the subfolder; mkdir failures, such as an existing folder, are
    // ignored.
    const std::string folder = platform::configFolder() + "quen-wave-editor/";
    ::mkdir(platform::configFolder().c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    return DiscoveryOptions{defaultSearchPath(), folder + "lv2-plugins.cache", folder + "lv2-plugins.log"};
}

std::uint64_t installationFingerprint(const std::string& searchPath)
{
    // Covers the cache version, the search path text, and for each existing search folder the
    // folder itself, each bundle subfolder and each entry inside a bundle, by path, size and
    // modification time.
    Fnv hash{0xCBF29CE484222325ull};
    hash.add(static_cast<std::int64_t>(kCacheVersion));
    hash.add(searchPath);
    std::size_t start = 0;
    // The <= lets the part after the last colon, or the whole string when there is none, be read;
    // find then returns npos, which min clamps to the end.
    while (start <= searchPath.size()) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        std::string folder = searchPath.substr(start, end - start);
        start = end + 1;
        // A leading "~/" is replaced by the home folder, as used in kDefaultPath.
        if (folder.rfind("~/", 0) == 0)
            folder = platform::homeFolder() + folder.substr(2);
        folder = platform::withTrailingSlash(folder);
        struct stat info {};
        // A missing folder is skipped, so one that appears later changes the fingerprint.
        if (folder.empty() || ::stat(folder.c_str(), &info) != 0)
            continue;
        addStat(hash, folder, info);
        for (const std::string& bundle : entriesOf(folder)) {
            const std::string bundlePath = folder + bundle + "/";
            // Only subfolders count as bundles; plain files directly in a search folder are
            // ignored.
            if (::stat(bundlePath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                continue;
            addStat(hash, bundlePath, info);
            for (const std::string& file : entriesOf(bundlePath)) {
                const std::string filePath = bundlePath + file;
                if (::stat(filePath.c_str(), &info) == 0)
                    addStat(hash, filePath, info);
            }
        }
    }
    return hash.h;
}

std::vector<std::uint8_t> encodeCache(std::uint64_t fingerprint, const Discovery& discovery)
{
    // Layout: magic, version, fingerprint, plug-in count and plug-ins, skipped lines, then the
    // CRC-32 of everything before it. A string is a u32 length and its bytes; a list is a u32
    // count and its items.
    ByteWriter out;
    for (const std::uint8_t b : kMagic)
        out.u8(b);
    out.u32(kCacheVersion);
    out.u64(fingerprint);
    out.u32(static_cast<std::uint32_t>(discovery.plugins.size()));
    for (const PluginInfo& plugin : discovery.plugins) {
        out.str(plugin.uri);
        out.str(plugin.name);
        out.str(plugin.className);
        out.str(plugin.bundle);
        out.u32(plugin.portCount);
        writeIndices(out, plugin.audioInputs);
        writeIndices(out, plugin.audioOutputs);
        out.u32(static_cast<std::uint32_t>(plugin.controls.size()));
        for (const ControlPort& port : plugin.controls)
            writeControl(out, port);
        writeIndices(out, plugin.controlOutputs);
        // A latency port of -1 is stored as 0xFFFFFFFF and turned back into -1 by the cast in
        // decodeCache.
        out.u32(static_cast<std::uint32_t>(plugin.latencyPort));
        writeIndices(out, plugin.atomInputs);
        writeIndices(out, plugin.atomOutputs);
        out.u8(static_cast<std::uint8_t>(plugin.hasState | plugin.loadDefaultState << 1));
        out.u32(static_cast<std::uint32_t>(plugin.presets.size()));
        for (const PresetInfo& preset : plugin.presets) {
            out.str(preset.uri);
            out.str(preset.label);
            out.str(preset.bundle);
        }
    }
    out.u32(static_cast<std::uint32_t>(discovery.skipped.size()));
    for (const std::string& line : discovery.skipped)
        out.str(line);
    out.seal();
    return std::move(out.bytes());
}

bool decodeCache(const std::vector<std::uint8_t>& bytes, std::uint64_t fingerprint, Discovery& out)
{
    // When the CRC does not match, the reader starts failed, every read returns 0, and the magic
    // check below fails at once.
    ByteReader in = ByteReader::sealed(bytes);
    for (const std::uint8_t b : kMagic)
        if (in.u8() != b)
            return false;
    // ok() is tested after the reads because a short file makes them return 0 rather than stop.
    if (in.u32() != kCacheVersion || in.u64() != fingerprint || !in.ok())
        return false;
    Discovery result;
    // 16 bytes, the four string lengths, is a lower bound on one plug-in record, used only to
    // reject impossible counts.
    const std::uint32_t plugins = in.count(16);
    for (std::uint32_t i = 0; i < plugins && in.ok(); ++i) {
        PluginInfo plugin;
        plugin.uri = in.str(kMaxText);
        plugin.name = in.str(kMaxText);
        plugin.className = in.str(kMaxText);
        plugin.bundle = in.str(kMaxText);
        plugin.portCount = in.u32();
        plugin.audioInputs = readIndices(in, plugin.portCount);
        plugin.audioOutputs = readIndices(in, plugin.portCount);
        // 16 is again only a lower bound; a control record is larger.
        const std::uint32_t controls = in.count(16);
        for (std::uint32_t c = 0; c < controls && in.ok(); ++c) {
            ControlPort port;
            if (readControl(in, port) && port.index < plugin.portCount)
                plugin.controls.push_back(std::move(port));
            else
                in.fail();
        }
        plugin.controlOutputs = readIndices(in, plugin.portCount);
        plugin.latencyPort = static_cast<std::int32_t>(in.u32());
        plugin.atomInputs = readIndices(in, plugin.portCount);
        plugin.atomOutputs = readIndices(in, plugin.portCount);
        const std::uint8_t flags = in.u8();
        plugin.hasState = flags & 1;
        plugin.loadDefaultState = flags & 2;
        // A preset takes at least its three string lengths, 12 bytes.
        const std::uint32_t presets = in.count(12);
        for (std::uint32_t p = 0; p < presets && in.ok(); ++p) {
            PresetInfo preset;
            preset.uri = in.str(kMaxText);
            preset.label = in.str(kMaxText);
            preset.bundle = in.str(kMaxText);
            plugin.presets.push_back(std::move(preset));
        }
        // A cached plug-in needs one or two audio inputs with as many outputs, a latency port of
        // -1 or below the port count, and a URI; otherwise the whole cache is refused, not just
        // that plug-in.
        const bool channelsFit = !plugin.audioInputs.empty() && plugin.audioInputs.size() <= 2
            && plugin.audioInputs.size() == plugin.audioOutputs.size();
        const bool latencyFits = plugin.latencyPort == -1
            || (plugin.latencyPort >= 0 && static_cast<std::uint32_t>(plugin.latencyPort) < plugin.portCount);
        if (!channelsFit || !latencyFits || plugin.uri.empty())
            in.fail();
        // The key is not stored; it is recomputed from the URI.
        plugin.key = keyOfUri(plugin.uri);
        result.plugins.push_back(std::move(plugin));
    }
    const std::uint32_t skipped = in.count(4);
    for (std::uint32_t i = 0; i < skipped && in.ok(); ++i)
        result.skipped.push_back(in.str(kMaxText));
    // Bytes left after the last record are refused as firmly as missing ones, so the file must
    // match the layout exactly.
    if (!in.ok() || !in.atEnd())
        return false;
    result.fromCache = true;
    // out is replaced only on success; on false it is left as it was.
    out = std::move(result);
    return true;
}

} // namespace quen::lv2
