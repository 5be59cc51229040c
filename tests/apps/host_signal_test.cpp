// The host program ends within five seconds of SIGTERM or a second Ctrl+C whatever its
// editor threads do, even with one stuck for good in a decoder (a stand-in for libsndfile's
// open, put in front of it with LD_PRELOAD, that never returns); without a stuck thread it
// still closes its windows and ends normally.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/ChildProcess.h"

namespace quen {
namespace {

using namespace std::chrono_literals;

class HostSignalTest : public test::RegistryFixture {
protected:
    void SetUp() override
    {
        registry::RegistryKey::open(registry::HiveId::LocalMachine, "Software\\kelvo\\Shared\\", true)
            ->writeString("AudioPluginManager", FILEMGR_FOLDER);
        std::ofstream(stuck, std::ios::binary) << "HANG" << std::string(200, '\0');
        // A WAV header of one second of silent 8-bit mono.
        std::ofstream quiet(calm, std::ios::binary);
        const unsigned char header[] = {'R', 'I', 'F', 'F', 0x64, 0x1F, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0,
            0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 0x40, 0x1F, 0, 0};
        quiet.write(reinterpret_cast<const char*>(header), sizeof header);
        quiet << std::string(8000, '\x80');
    }

    std::string stuck = dir() / "stuck.wav";
    std::string calm = dir() / "calm.wav";
    std::string marker = dir() / "stuck.marker";
    test::ScopedEnv hook{"LD_PRELOAD", STUCK_DECODER_HOOK};
    test::ScopedEnv hookMarker{"QUEN_TEST_STUCK_MARKER", marker};
    // The stand-in comes before a sanitizer's runtime in the library list.
    test::ScopedEnv asan{"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"};
    test::ScopedEnv sound{"QUEN_SOUND", "virtual"};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir().path()};
    test::ScopedEnv temporary{"TMPDIR", dir().path()};
};

TEST_F(HostSignalTest, EndsWithinFiveSecondsOfTheSignalWhateverItsThreadsDo)
{
    const struct {
        const char* name;
        bool stuckThread;
        std::vector<int> signals;
        int exitCode; // what the host's ending says
    } cases[] = {
        {"SIGTERM, a thread stuck in its decoder", true, {SIGTERM}, 128 + SIGTERM},
        {"Ctrl+C twice, a thread stuck in its decoder", true, {SIGINT, SIGINT}, 128 + SIGINT},
        {"SIGTERM, an open window", false, {SIGTERM}, 0},
        {"SIGHUP, an open window", false, {SIGHUP}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(marker);
        test::ChildProcess host({HOST_PROGRAM, "--headless", c.stuckThread ? stuck : calm});
        ASSERT_TRUE(host.started());
        if (c.stuckThread) {
            const auto until = std::chrono::steady_clock::now() + 30s;
            while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(std::filesystem::exists(marker)) << "the editor thread never reached the decoder";
        } else {
            ASSERT_FALSE(host.waitFor(2s)) << "the host ended by itself";
        }
        // The test decoder never returns: without the signal the host would wait for ever.
        EXPECT_FALSE(host.waitFor(300ms));
        for (const int signal : c.signals) {
            host.kill(signal);
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(host.waitFor(4900ms)) << "still running 5 s after the signal";
        EXPECT_EQ(host.exitCode(), c.exitCode);
    }
}

} // namespace
} // namespace quen
