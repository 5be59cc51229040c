/*
 * Reads and writes the preset files described in the header, in two layers. ParsePresetFile and
 * SerializePresetFile work only on byte buffers through readRecord, writeRecord, readInt and
 * putInt. ReadPresetFile and WritePresetFile add the file system around them. readRecord advances
 * the caller's offset, so one offset walks the whole buffer and every bounds check is made against
 * what remains after it.
 */
#include "editor/processing/PluginPresets.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "editor/settings/DirectorySettings.h"
#include "platform/base/File.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"

namespace quen::processing {

namespace {

// 255 name bytes plus the 4-byte state size, 259 in all: a record with an empty state takes
// exactly this much.
constexpr std::size_t kRecordHeader = kPresetNameField + 4;

// Little-endian: bytes 01 02 00 00 give 0x0201 = 513. The caller must have checked that four bytes
// remain at p.
std::int32_t readInt(const std::uint8_t* p)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(value);
}

// Low byte first, matching readInt, so a value written here reads back unchanged; negative values
// pass through their unsigned bit pattern.
void putInt(std::vector<std::uint8_t>& out, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

// One record at offset: false when it does not fit the bytes.
bool readRecord(std::span<const std::uint8_t> bytes, std::size_t& offset, CPluginPreset& record)
{
    // offset never exceeds bytes.size(), because every advance is checked first, so this
    // subtraction cannot wrap.
    if (bytes.size() - offset < kRecordHeader)
        return false;
    const std::uint8_t* name = bytes.data() + offset;
    // The terminator is searched for only within the field, so a stored name has at most 254
    // bytes.
    const void* zero = std::memchr(name, 0, kPresetNameField);
    if (!zero)
        return false;
    record.name.assign(reinterpret_cast<const char*>(name), static_cast<const std::uint8_t*>(zero) - name);
    const std::int32_t size = readInt(name + kPresetNameField);
    // offset moves past the header before the state size is checked; on failure the whole parse is
    // abandoned, so the moved offset is never used.
    offset += kRecordHeader;
    // Negative sizes are rejected before the cast, so the unsigned comparison sees only real
    // sizes.
    if (size < 0 || static_cast<std::size_t>(size) > bytes.size() - offset)
        return false;
    record.state.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
        bytes.begin() + static_cast<std::ptrdiff_t>(offset + static_cast<std::size_t>(size)));
    offset += static_cast<std::size_t>(size);
    return true;
}

void writeRecord(std::vector<std::uint8_t>& out, const std::string& name, std::span<const std::uint8_t> state)
{
    // At most 254 bytes, so the zero-filled field always keeps the terminator that readRecord
    // requires. If a 300-byte name has a continuation byte at index 254, length backs off to that
    // character's lead byte, dropping the whole character.
    std::size_t length = std::min(name.size(), kPresetNameField - 1);
    // Never cut inside a UTF-8 sequence: back off over continuation bytes.
    while (length < name.size() && length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    const std::size_t at = out.size();
    // resize zero-fills the field, giving the padding and the terminator.
    out.resize(at + kPresetNameField, 0);
    std::memcpy(out.data() + at, name.data(), length);
    putInt(out, static_cast<std::int32_t>(state.size()));
    out.insert(out.end(), state.begin(), state.end());
}

} // namespace

// Only the first record's state is kept; its name is read but not compared with "(last)".
std::optional<PresetFileContent> ParsePresetFile(std::span<const std::uint8_t> bytes, bool user)
{
    PresetFileContent content;
    std::size_t offset = 0;
    CPluginPreset last;
    if (!readRecord(bytes, offset, last) || bytes.size() - offset < 4)
        return std::nullopt;
    content.last = std::move(last.state);
    const std::int32_t count = readInt(bytes.data() + offset);
    offset += 4;
    // Each record takes at least its header: a count the rest cannot hold is damage.
    if (count < 0 || static_cast<std::size_t>(count) > (bytes.size() - offset) / kRecordHeader)
        return std::nullopt;
    content.presets.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        CPluginPreset preset;
        if (!readRecord(bytes, offset, preset))
            return std::nullopt;
        preset.user = user;
        content.presets.push_back(std::move(preset));
    }
    // Bytes after the last counted record make the file damaged.
    if (offset != bytes.size())
        return std::nullopt;
    return content;
}

// The count precedes the records, so it is computed in a first pass over the same user test the
// second pass uses, keeping count and records in agreement.
std::vector<std::uint8_t> SerializePresetFile(std::span<const std::uint8_t> last,
    const std::vector<CPluginPreset>& presets)
{
    std::vector<std::uint8_t> out;
    writeRecord(out, kLastPresetName, last);
    std::int32_t count = 0;
    for (const CPluginPreset& preset : presets)
        count += preset.user ? 1 : 0;
    putInt(out, count);
    for (const CPluginPreset& preset : presets)
        if (preset.user)
            writeRecord(out, preset.name, preset.state);
    return out;
}

// out is assigned only when the result is Read. Oversized or short-read files count as Damaged;
// any exception from the file calls counts as Missing.
PresetFileStatus ReadPresetFile(const std::string& path, bool user, PresetFileContent& out)
{
    std::vector<std::uint8_t> bytes;
    try {
        if (!platform::fileExists(path))
            return PresetFileStatus::Missing;
        platform::File file(path, platform::File::Read);
        const std::int64_t length = file.length();
        if (length < 0 || static_cast<std::uint64_t>(length) > kMaxPresetFileSize)
            return PresetFileStatus::Damaged;
        bytes.resize(static_cast<std::size_t>(length));
        if (file.read(bytes.data(), bytes.size()) != bytes.size())
            return PresetFileStatus::Damaged;
    } catch (const std::exception&) {
        return PresetFileStatus::Missing; // unreadable: as if it were not there
    }
    std::optional<PresetFileContent> content = ParsePresetFile(bytes, user);
    if (!content)
        return PresetFileStatus::Damaged;
    out = std::move(*content);
    return PresetFileStatus::Read;
}

// The temporary file sits beside the target as "<path>.new"; any earlier one is opened with Create
// and overwritten.
bool WritePresetFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::string temporary = path + ".new";
    try {
        {
            // The inner block closes the file through its destructor before the rename.
            platform::File file(temporary, platform::File::ReadWrite | platform::File::Create);
            file.write(bytes.data(), bytes.size());
            file.flush();
        }
        // When the rename fails, path is not touched and the temporary file is removed.
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            platform::deleteFile(temporary);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        std::remove(temporary.c_str());
        return false;
    }
}

// Any earlier ".damaged" copy is removed first, so only the latest damaged file is kept; the
// results of remove and rename are not checked.
void KeepDamagedPresetFile(const std::string& path)
{
    const std::string kept = path + ".damaged";
    std::remove(kept.c_str());
    std::rename(path.c_str(), kept.c_str());
}

// Lowercase hex without padding: words 0x1a, 0x2b, 0x3c, 0x4d give "1a-2b-3c-4d.pre". Four 8-digit
// words need 39 characters, within the 64-byte buffer.
std::string PresetFileName(const CcClassKey& key)
{
    char name[64];
    std::snprintf(name, sizeof name, "%x-%x-%x-%x.pre", key.words[0], key.words[1], key.words[2], key.words[3]);
    return name;
}

std::string UserPresetFolder()
{
    // The subfolder is appended to configFolder's result with no separator added.
    return platform::configFolder() + "Kelvo/Quen Wave Editor/";
}

std::string ProgramPresetFolder()
{
    std::string folder;
    // GetDirectory fills folder; when it reports false, an empty string is returned instead.
    return settings::GetDirectory(settings::DirectoryKind::Presets, folder) ? folder : std::string();
}

} // namespace quen::processing
