#include "editor/devices/LostRecordings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "editor/devices/RecordingSession.h"
#include "platform/base/File.h"
#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"

namespace quen::devices {

namespace {

std::uint32_t get32(const std::uint8_t* at)
{
    return at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24;
}

void put32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// "audio" + digits + ".wav"
bool isRawName(const std::string& name)
{
    if (name.size() <= 9 || name.rfind("audio", 0) != 0 || name.substr(name.size() - 4) != ".wav")
        return false;
    const std::string digits = name.substr(5, name.size() - 9);
    return std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

std::vector<std::string> FindLostRecordings(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::string path = folder + name;
        if (isRawName(name) && entry.is_regular_file(error) && !CRecordingSession::IsRawFileOfThisProcess(path))
            found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::int64_t> RepairRecordingHeader(const std::string& path)
{
    try {
        platform::File file(path, platform::File::ReadWrite);
        std::uint8_t header[CRecordingSession::kWavHeaderBytes];
        const std::int64_t length = file.length();
        if (length < static_cast<std::int64_t>(sizeof header) || file.read(header, sizeof header) != sizeof header)
            return std::nullopt;
        const std::uint16_t blockAlign = static_cast<std::uint16_t>(header[32] | header[33] << 8);
        if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVEfmt ", 8) != 0
            || std::memcmp(header + 36, "data", 4) != 0 || header[20] != 1 || header[21] != 0 || blockAlign == 0)
            return std::nullopt;
        // Whole frames only, and no more than a WAV file can name.
        const std::int64_t room = std::min<std::int64_t>(length - sizeof header, 0xFFFFFFFFLL - 36);
        const std::int64_t frames = room / blockAlign;
        const auto data = static_cast<std::uint32_t>(frames * blockAlign);
        if (get32(header + 40) != data) {
            put32(header + 4, 36 + data);
            put32(header + 40, data);
            file.seek(0);
            file.write(header, sizeof header);
            file.flush();
        }
        return frames;
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
}

LostRecordingsOutcome RecoverLostRecordings(const std::string& folder,
    const std::function<int(const std::vector<std::string>&)>& choose,
    const std::function<bool(const std::string&)>& openDocument)
{
    LostRecordingsOutcome outcome;
    for (const std::string& path : FindLostRecordings(folder)) {
        const auto frames = RepairRecordingHeader(path);
        if (!frames)
            continue; // not ours to judge
        if (*frames > 0) {
            outcome.offered.push_back(path);
            continue;
        }
        try {
            platform::deleteFile(path);
            outcome.deleted.push_back(path);
        } catch (const platform::FileError&) {
        }
    }
    if (outcome.offered.empty())
        return outcome;
    const int choice = choose ? choose(outcome.offered) : 0;
    for (const std::string& path : outcome.offered) {
        try {
            if (choice == 0) {
                const std::string name = std::filesystem::path(path).filename().string();
                const std::string restored = folder + "recording" + name.substr(5);
                platform::moveFile(path, restored);
                if (openDocument && openDocument(restored)) {
                    outcome.opened.push_back(restored);
                    outcome.reopened = true;
                }
            } else if (choice == 1) {
                platform::deleteFile(path);
                outcome.deleted.push_back(path);
            }
        } catch (const platform::FileError&) {
        }
    }
    return outcome;
}

} // namespace quen::devices
