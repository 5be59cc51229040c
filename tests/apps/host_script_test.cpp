// Scripted editing through the real host program: it opens a file, carries out the commands
// as the menus would, plays through the virtual sound device into a file, and reports a
// failing command with the editor's message and exit status 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "platform/registry/Registry.h"
#include "platform/winsys/gdi/Bitmap.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/apps/HostFixture.h"
#include "tests/support/ChildProcess.h"

namespace quen {
namespace {

using test::writeTone;

class HostScriptTest : public test::RegistryFixture {
protected:
    void SetUp() override
    {
        registry::RegistryKey::open(registry::HiveId::LocalMachine, "Software\\kelvo\\Shared\\", true)
            ->writeString("AudioPluginManager", FILEMGR_FOLDER);
        // The processing plug-ins as installed beside the manager.
        registry::RegistryKey::open(registry::HiveId::LocalMachine, "Software\\Kelvo\\Quen Wave Editor\\Directories", true)
            ->writeString("Plugin", std::string(FILEMGR_FOLDER) + "plugins/");
        writeTone(tone, 2 * 44100);
    }

    // Runs the host with --do script on the tone; its exit status and everything it said.
    int run(const std::string& script, std::string& said, const std::string& extra = {})
    {
        std::string quoted;
        for (const char c : script)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        test::ChildProcess host({"/bin/sh", "-c",
            std::string(HOST_PROGRAM) + " --do '" + quoted + "' " + extra + " '" + tone + "' 2>&1"});
        said.clear();
        // readLine answers empty at the end (and for an empty line, which the host never says twice).
        for (int empty = 0; empty < 3;) {
            const std::string line = host.readLine();
            empty = line.empty() ? empty + 1 : 0;
            if (!line.empty())
                said += line + "\n";
        }
        return host.exitCode();
    }
    std::uintmax_t playedBytes() const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(played, error);
        return error ? 0 : size;
    }

    std::string tone = dir() / "tone.wav";
    std::string played = dir() / "played.wav";
    test::ScopedEnv sound{"QUEN_SOUND", "virtual"};
    test::ScopedEnv speed{"QUEN_VIRTUAL_SPEED", "50"};
    test::ScopedEnv output{"QUEN_VIRTUAL_OUT", played};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir().path()};
    test::ScopedEnv temporary{"TMPDIR", dir().path()};
};

TEST_F(HostScriptTest, PlaysTheSelectionThroughTheSoundDevice)
{
    std::string said;
    EXPECT_EQ(run("select 0.5 1\nplay; wait", said), 0) << said;
    // Half a second of 16-bit stereo after a 44-byte header.
    EXPECT_EQ(playedBytes(), 44u + 22050u * 4u) << said;
    std::filesystem::remove(played);
    EXPECT_EQ(run("select 11025f 0:00.75;play", said), 0) << said;
    EXPECT_EQ(playedBytes(), 44u + 22050u * 4u) << said;
}

TEST_F(HostScriptTest, EditsChangeWhatPlays)
{
    // Two seconds: cut half a second, paste it twice at the end, undo one paste: 2 s play.
    std::string said;
    EXPECT_EQ(run("select 0.5 1; cut; select 1.5 1.5; paste; paste; undo; select-all; play", said), 0) << said;
    EXPECT_EQ(playedBytes(), 44u + 2u * 44100u * 4u) << said;
    std::filesystem::remove(played);
    EXPECT_EQ(run("select 0.25 0.75; trim; undo; redo; play", said), 0) << said;
    EXPECT_EQ(playedBytes(), 44u + 22050u * 4u) << said;
}

TEST_F(HostScriptTest, SavedEditsAreWhatTheFileHoldsAfterwards)
{
    // Save as FLAC, then that file opened again plays the edited length.
    const std::string flac = dir() / "edited.flac";
    std::string said;
    EXPECT_EQ(run("select 0.5 1; delete; save-as \"" + flac + "\"", said), 0) << said;
    ASSERT_TRUE(std::filesystem::exists(flac)) << said;
    tone = flac;
    EXPECT_EQ(run("select-all; play", said), 0) << said;
    EXPECT_EQ(playedBytes(), 44u + 66150u * 4u) << said;
    // Save writes over the document's own file.
    std::filesystem::remove(played);
    EXPECT_EQ(run("select 0 1; delete; save", said), 0) << said;
    EXPECT_EQ(run("select-all; play", said), 0) << said;
    EXPECT_EQ(playedBytes(), 44u + 22050u * 4u) << said;
}

TEST_F(HostScriptTest, EffectsApplyByNameAndPreset)
{
    // What the virtual device played: frame f's left sample.
    const auto playedLeft = [&](std::size_t frame) {
        std::ifstream in(played, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(44 + frame * 4));
        unsigned char b[2] = {};
        in.read(reinterpret_cast<char*>(b), 2);
        return static_cast<std::int16_t>(b[0] | (b[1] << 8));
    };
    const auto toneAt = [](std::size_t f) {
        return static_cast<std::int16_t>(16000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * f / 44100.0));
    };
    std::string said;
    EXPECT_EQ(run("select 0 1; effect invert; select-all; play", said), 0) << said;
    EXPECT_EQ(playedBytes(), 44u + 2u * 44100u * 4u) << said;
    for (std::size_t f : {5u, 1000u, 50000u})
        EXPECT_NEAR(playedLeft(f), f < 44100 ? -toneAt(f) : toneAt(f), 1) << f;
    std::filesystem::remove(played);
    EXPECT_EQ(run("select 0 2; effect Amplify \"-6 dB\"; play", said), 0) << said;
    EXPECT_NEAR(playedLeft(5), toneAt(5) * 0.501, 2) << said;
}

// The noise profile of the selection is taken for the noise reducer; a selection too short
// to measure stops the script with the editor's word for it.
TEST_F(HostScriptTest, NoiseProfileIsTakenFromTheSelection)
{
    std::string said;
    EXPECT_EQ(run("select 0 1; noise-profile", said), 0) << said;
    EXPECT_NE(run("select 0 0.001; noise-profile", said), 0) << said;
    EXPECT_NE(said.find("noise-profile"), std::string::npos) << said;
}

TEST_F(HostScriptTest, ConvertChangesTheFormatThatPlaysAndUndoes)
{
    // What the virtual device was opened with: the rate and the channels of its header.
    const auto playedFormat = [&] {
        std::ifstream in(played, std::ios::binary);
        unsigned char header[44] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        const unsigned channels = header[22] | (header[23] << 8);
        const unsigned rate = header[24] | (header[25] << 8) | (header[26] << 16) | (static_cast<unsigned>(header[27]) << 24);
        return std::pair{rate, channels};
    };
    std::string said;
    EXPECT_EQ(run("convert 22050 1 16 precise; select 0.5 1; play", said), 0) << said;
    EXPECT_EQ(playedFormat(), (std::pair{22050u, 1u})) << said;
    EXPECT_EQ(playedBytes(), 44u + 11025u * 2u) << said;
    std::filesystem::remove(played);
    EXPECT_EQ(run("convert 48000 2 8 quick; undo; select 0.5 1; play", said), 0) << said;
    EXPECT_EQ(playedFormat(), (std::pair{44100u, 2u})) << said;
    EXPECT_EQ(playedBytes(), 44u + 22050u * 4u) << said;
}

TEST_F(HostScriptTest, AKilledEditorLeavesItsEditsInAStoreThatOpensAgain)
{
    {
        // Slow playback: the editor is killed while it plays the edited document.
        test::ScopedEnv slow{"QUEN_VIRTUAL_SPEED", "0.2"};
        test::ChildProcess host({HOST_PROGRAM, "--do", "select 0.5 1; delete; select-all; play", tone});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (playedBytes() <= 44 && std::chrono::steady_clock::now() < until)
            ::usleep(20 * 1000);
        ASSERT_GT(playedBytes(), 44u) << "playback never started";
        host.kill(SIGKILL);
        host.wait();
    }
    std::vector<std::string> stores;
    for (const auto& entry : std::filesystem::directory_iterator(dir().path()))
        if (entry.path().extension() == ".qcg")
            stores.push_back(entry.path().string());
    ASSERT_EQ(stores.size(), 1u);
    // Opened again, the store holds the document after the deletion: 1.5 s.
    std::filesystem::remove(played);
    tone = stores[0];
    std::string said;
    EXPECT_EQ(run("select-all; play", said), 0) << said;
    EXPECT_EQ(playedBytes(), 44u + 66150u * 4u) << said;
}

TEST_F(HostScriptTest, FailingCommandsStopTheRunWithTheirMessage)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"select 0 9; play", "past the end"},
        {"select 1 0.5", "END lies before START"},
        {"select one two", "cannot read the time"},
        {"frobnicate", "unknown command"},
        {"cut", "nothing is selected"},
        {"paste", "clipboard holds no audio"},
        {"undo", "holds 0 steps to undo"},
        {"select 0 1; delete; undo; redo 2", "holds 1 step to redo"},
        {"save-as /no/such/folder/x.wav", "does not exist"},
        {"save-as", "wants the path"},
        {"select 0 1; effect Frobnicator", "no processing plug-in"},
        {"select 0 1; effect Amplify \"+60 dB\"", "has no preset"},
        {"effect Invert", "nothing is selected"},
        {"divider 1; divider 1", "no divider can go there"},
        {"divider 9", "inside the document"},
        {"play \"unclosed", "not closed"},
        {"command 0", "menu command id"},
        {"display sideways", "wants wave, spectrogram or wavelet"},
        {"display spectrogram fine 100", "[fine [256 ... 8192] [log|linear]]"},
        {"command 32818; play", "would never end"},
        {"convert 48000 3 16", "channels must be 1 or 2"},
        {"convert 0 2 16", "rate must be"},
        {"convert 48000 2 12", "bits must be"},
        {"convert 48000 2 16 best", "quality must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string said;
        EXPECT_EQ(run(c.script, said), 1);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(playedBytes(), 0u) << "nothing after the failing command runs";
    }
}

TEST_F(HostScriptTest, PausesBecomeDividersAndTheTracksFilesWithAPlaylist)
{
    // One second of tone, one of silence, one of tone (16-bit stereo, 44.1 kHz).
    {
        std::ofstream out(tone, std::ios::binary);
        const std::uint32_t frames = 3 * 44100;
        out.write("RIFF", 4);
        test::put32(out, 36 + frames * 4);
        out.write("WAVEfmt ", 8);
        test::put32(out, 16);
        test::put16(out, 1);
        test::put16(out, 2);
        test::put32(out, 44100);
        test::put32(out, 44100 * 4);
        test::put16(out, 4);
        test::put16(out, 16);
        out.write("data", 4);
        test::put32(out, frames * 4);
        for (std::uint32_t f = 0; f < frames; ++f) {
            const bool quiet = f >= 44100 && f < 88200;
            const auto v = quiet ? 0 : static_cast<std::int16_t>(16000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * f / 44100.0));
            test::put16(out, std::uint16_t(v));
            test::put16(out, std::uint16_t(v));
        }
    }
    // The quiet blocks of 256 frames inside the silence: [44288, 88064).
    const std::uint32_t pause = 88064 - 44288;
    const std::string tracks = dir() / "tracks";
    std::filesystem::create_directory(tracks);
    std::string said;
    EXPECT_EQ(run("pauses -50 0.5 0.5 both; save-tracks \"" + tracks + "\" wav list.m3u; select-all; play", said), 0)
        << said;
    EXPECT_EQ(playedBytes(), 44u + (3u * 44100u - pause) * 4u) << said;
    // One divider, where the silence was: one track, the second tone.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(tracks))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u) << said;
    EXPECT_EQ(files[0], "Track1 .wav");
    EXPECT_EQ(files[1], "list.m3u");
    std::ifstream list(tracks + "/list.m3u");
    const std::string text((std::istreambuf_iterator<char>(list)), {});
    EXPECT_EQ(text, "#EXTM3U\n#EXTINF:1,Track1 \n" + tracks + "/Track1 .wav\n");
    tone = tracks + "/Track1 .wav";
    std::filesystem::remove(played);
    EXPECT_EQ(run("select-all; play", said), 0) << said;
    EXPECT_EQ(playedBytes(), 44u + (3u * 44100u - pause - 44288u) * 4u) << said;

    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"pauses -50 0.5 2", "insert, remove or both"},
        {"pauses -50 0.05 2 insert", "0.1 to 30 seconds"},
        {"pauses -50.5 1 2 insert", "whole number of dB"},
        {"save-tracks /tmp wav", "no track dividers"},
        {"divider 1; save-tracks /no/such/folder wav", "The save folder is not valid"},
        {"divider 1; save-tracks /tmp nosuch", "no writer saves files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script, said), 1);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

TEST_F(HostScriptTest, ScreenshotIsTakenAfterTheCommands)
{
    const std::string picture = dir() / "after.png";
    std::string said;
    EXPECT_EQ(run("select 0.25 1.5", said, "--screenshot '" + picture + "' --size 400x200"), 0) << said;
    EXPECT_TRUE(std::filesystem::exists(picture)) << said;
}

TEST_F(HostScriptTest, DisplayWordChoosesTheDisplayThePictureShows)
{
    // The wave display's background and the spectrogram's index 0 (silence) at one point:
    // the picture after "display spectrogram" is not the wave display's.
    std::string said;
    const std::string wave = dir() / "wave.png";
    const std::string spectrogram = dir() / "spectrogram.png";
    ASSERT_EQ(run("display wavelet; display wave", said, "--screenshot '" + wave + "' --size 800x400"), 0) << said;
    ASSERT_EQ(run("display spectrogram fine 4096 log; display spectrogram", said,
                  "--screenshot '" + spectrogram + "' --size 800x400"),
        0)
        << said;
    const winsys::Bitmap a = winsys::Bitmap::loadPng(wave);
    const winsys::Bitmap b = winsys::Bitmap::loadPng(spectrogram);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    int differing = 0;
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4)
            differing += a.getPixel(x, y) != b.getPixel(x, y);
    EXPECT_GT(differing, 200);
}

} // namespace
} // namespace quen
