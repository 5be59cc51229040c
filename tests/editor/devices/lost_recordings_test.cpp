// Recordings left behind by an editor that died: the scan finds the raw files of recording
// runs (not those of this process's own runs, not other files), repairs a header that lags
// the samples, deletes leftovers without audio, and restores, deletes or keeps the rest as
// the user chooses.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/devices/LostRecordings.h"
#include "editor/devices/RecordingSession.h"
#include "tests/editor/devices/RecordingTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::devices {
namespace {

// A raw file as a run leaves it: a 16-bit stereo header naming headerFrames, then frames
// of the counting signal and extra stray bytes of a frame cut short.
void writeRaw(const std::string& path, std::uint32_t headerFrames, std::uint32_t frames, int extra)
{
    std::vector<std::uint8_t> h = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
        0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    const std::uint32_t data = headerFrames * 4;
    for (int i = 0; i < 4; ++i) {
        h[4 + i] = static_cast<std::uint8_t>((36 + data) >> (8 * i));
        h[40 + i] = static_cast<std::uint8_t>(data >> (8 * i));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
    for (std::uint32_t f = 0; f < frames; ++f) {
        const auto v = static_cast<std::uint16_t>(test::countingLeft(f));
        const auto w = static_cast<std::uint16_t>(-test::countingLeft(f));
        const char bytes[4] = {char(v), char(v >> 8), char(w), char(w >> 8)};
        out.write(bytes, 4);
    }
    out.write("xyz", extra);
}

std::uint32_t headerFrames(const std::string& path)
{
    const auto bytes = test::readBytes(path);
    return (bytes[40] | bytes[41] << 8 | bytes[42] << 16 | std::uint32_t(bytes[43]) << 24) / 4;
}

TEST(LostRecordings, RepairedOfferedAndHandledAsChosen)
{
    enum { Restore, Delete, Keep };
    for (const int choice : {Restore, Delete, Keep}) {
        SCOPED_TRACE(choice);
        test::TempFolder folder;
        writeRaw(folder / "audio100.wav", 6144, 9216, 3); // the header one buffer behind
        writeRaw(folder / "audio200.wav", 0, 0, 0);       // a run that stored nothing
        std::ofstream(folder / "audio300.wav") << "not a recording";
        writeRaw(folder / "other.wav", 100, 100, 0);
        CRecordingSession::Options options;
        options.tempFolder = folder.path();
        options.peakFolder = folder.path();
        CRecordingSession live(options); // this process's own run is not lost
        ASSERT_TRUE(live.CreateStreams());

        std::vector<std::string> asked;
        std::vector<std::string> opened;
        const LostRecordingsOutcome outcome = RecoverLostRecordings(folder.path(),
            [&](const std::vector<std::string>& found) {
                asked = found;
                return choice;
            },
            [&](const std::string& path) {
                opened.push_back(path);
                // Every frame that reached the disk, and nothing of the frame cut short.
                EXPECT_EQ(headerFrames(path), 9216u);
                const auto bytes = test::readBytes(path);
                test::countingBlockStarts(bytes.data() + 44, 9216, 3072, 2);
                return true;
            });
        EXPECT_EQ(asked, std::vector<std::string>{folder / "audio100.wav"});
        EXPECT_FALSE(std::filesystem::exists(folder / "audio200.wav"));
        EXPECT_TRUE(std::filesystem::exists(folder / "audio300.wav"));
        EXPECT_TRUE(std::filesystem::exists(live.RawPath()));
        EXPECT_EQ(outcome.reopened, choice == Restore);
        EXPECT_EQ(opened, choice == Restore ? std::vector<std::string>{folder / "recording100.wav"} : std::vector<std::string>{});
        EXPECT_EQ(std::filesystem::exists(folder / "audio100.wav"), choice == Keep);
        if (choice == Keep) {
            EXPECT_EQ(headerFrames(folder / "audio100.wav"), 9216u);
        }
        // A second scan offers nothing more of what was handled.
        EXPECT_EQ(FindLostRecordings(folder.path()).size(), choice == Keep ? 2u : 1u);
    }
}

} // namespace
} // namespace quen::devices
