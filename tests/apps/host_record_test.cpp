// The script's record word through the real host program: the virtual input plays a file
// whose frames tell where they stand, and the saved document holds exactly the frames asked
// for, inserted at the cursor or written over what was there; a bad argument fails.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/apps/HostFixture.h"
#include "tests/editor/devices/RecordingTestSupport.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/ChildProcess.h"

namespace quen {
namespace {

// The data chunk of a 16-bit stereo WAV file.
std::vector<std::uint8_t> dataOf(const std::string& path)
{
    const std::vector<std::uint8_t> file = test::readBytes(path);
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | std::uint32_t(file[at + 7]) << 24;
        if (std::memcmp(&file[at], "data", 4) == 0)
            return {file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(std::min<std::size_t>(file.size(), at + 8 + size))};
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk in " << path;
    return {};
}

class HostRecordTest : public test::RegistryFixture {
protected:
    void SetUp() override
    {
        registry::RegistryKey::open(registry::HiveId::LocalMachine, "Software\\kelvo\\Shared\\", true)
            ->writeString("AudioPluginManager", FILEMGR_FOLDER);
        test::writeTone(tone, 2 * 44100);
        test::writeCountingWav(counting, 44100, 2);
    }
    int run(const std::string& script, std::string& said)
    {
        test::ChildProcess host({"/bin/sh", "-c", std::string(HOST_PROGRAM) + " --do '" + script + "' '" + tone + "' 2>&1"});
        said.clear();
        for (int empty = 0; empty < 3;) {
            const std::string line = host.readLine();
            empty = line.empty() ? empty + 1 : 0;
            if (!line.empty())
                said += line + "\n";
        }
        return host.exitCode();
    }

    std::string tone = dir() / "tone.wav";
    std::string counting = dir() / "counting.wav";
    std::string saved = dir() / "saved.wav";
    test::ScopedEnv sound{"QUEN_SOUND", "virtual"};
    test::ScopedEnv speed{"QUEN_VIRTUAL_SPEED", "50"};
    test::ScopedEnv input{"QUEN_VIRTUAL_IN", counting};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir().path()};
    test::ScopedEnv temporary{"TMPDIR", dir().path()};
};

TEST_F(HostRecordTest, RecordsExactlyTheTimeAskedAtTheCursor)
{
    struct Case {
        const char* mode;
        std::int64_t length; // frames of the saved document
    };
    const std::vector<std::uint8_t> original = dataOf(tone);
    for (const Case c : {Case{"", 2 * 44100 + 22050}, Case{" overwrite", 2 * 44100}, Case{" insert", 2 * 44100 + 22050}}) {
        SCOPED_TRACE(c.mode);
        std::string said;
        ASSERT_EQ(run(std::string("select 1 1.25; record 0.5") + c.mode + "; save-as " + saved, said), 0) << said;
        const std::vector<std::uint8_t> data = dataOf(saved);
        ASSERT_EQ(std::int64_t(data.size()), c.length * 4);
        const std::size_t at = 44100 * 4;
        const std::size_t recorded = 22050 * 4;
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + at, data.begin()));
        // One run of the input: the frames of the recording follow on from one another.
        const auto starts = test::countingBlockStarts(data.data() + at, 22050, 22050, 2);
        EXPECT_GE(starts.front(), 0);
        const std::size_t resume = std::strcmp(c.mode, " overwrite") == 0 ? at + recorded : at;
        EXPECT_TRUE(std::equal(original.begin() + std::ptrdiff_t(resume), original.end(), data.begin() + std::ptrdiff_t(at + recorded)));
    }
    std::string said;
    EXPECT_EQ(run("record 0.5 sideways", said), 1);
    EXPECT_NE(said.find("insert or overwrite"), std::string::npos) << said;
    EXPECT_EQ(run("record soon", said), 1);
    EXPECT_NE(said.find("cannot read the time"), std::string::npos) << said;
}

TEST_F(HostRecordTest, AKilledRecordingLeavesEveryStoredBufferOnDisk)
{
    // Ten minutes at 50 times real speed: far longer than the test waits.
    test::ChildProcess host({HOST_PROGRAM, "--do", "record 600", tone});
    ASSERT_TRUE(host.started());
    const std::uint32_t bufferBytes = 3072 * 4;
    std::string raw;
    const bool grown = test::waitFor([&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir().path()))
            if (entry.path().filename().string().rfind("audio", 0) == 0) {
                raw = entry.path().string();
                std::error_code error;
                return std::filesystem::file_size(raw, error) >= 44 + 8 * bufferBytes;
            }
        return false;
    }, 20000);
    host.kill(SIGKILL);
    host.wait();
    ASSERT_TRUE(grown) << "no recording grew in " << dir().path();
    const std::vector<std::uint8_t> file = test::readBytes(raw);
    ASSERT_GE(file.size(), 44u);
    const std::size_t stored = (file.size() - 44) / bufferBytes * bufferBytes;
    const std::uint32_t named = file[40] | file[41] << 8 | file[42] << 16 | std::uint32_t(file[43]) << 24;
    // The header lags the samples by at most the buffer being written when the process died.
    EXPECT_LE(named, file.size() - 44);
    EXPECT_GE(named + bufferBytes, stored);
    // Every whole buffer on the disk is the input, one unbroken run.
    const auto starts = test::countingBlockStarts(file.data() + 44, std::int64_t(stored / 4), 3072, 2);
    for (std::size_t b = 1; b < starts.size(); ++b)
        EXPECT_TRUE(test::followsOn(starts[b - 1], 3072, starts[b])) << b;
}

} // namespace
} // namespace quen
