#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/ChildProcess.h"

using namespace quen;

namespace {

class LibraryProcessTest : public test::RegistryFixture {
protected:
    LibraryProcessTest()
        : m_runtime("XDG_RUNTIME_DIR", dir().path())
        , m_winsys("QUEN_WINSYS", "headless")
        , m_temp("TMPDIR", dir().path())
    {
    }
    std::string run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{HOST_PROBE, EDITOR_LIBRARY};
        argv.insert(argv.end(), args.begin(), args.end());
        test::ChildProcess probe(argv);
        std::string out, line;
        while (!(line = probe.readLine()).empty())
            out += line + "\n";
        EXPECT_EQ(probe.exitCode(), 0) << out;
        return out;
    }

private:
    test::ScopedEnv m_runtime;
    test::ScopedEnv m_winsys;
    test::ScopedEnv m_temp;
};

} // namespace

TEST_F(LibraryProcessTest, AHostLoadsTheLibraryAndAsksItsVersion)
{
    EXPECT_EQ(run({"version"}), "100\n");
}

TEST_F(LibraryProcessTest, AMissingFileGivesFiveAndNothingKeepsRunning)
{
    EXPECT_EQ(run({"open-missing", dir() / "nothing-here.wav"}), "5\n0\n");
}

TEST_F(LibraryProcessTest, ASoundFileOpensThroughTheRealFileManager)
{
    // The machine names the build's audio file manager, as the build tree's own hive does.
    registry::RegistryKey::open(registry::HiveId::LocalMachine, "Software\\kelvo\\Shared\\", true)
        ->writeString("AudioPluginManager", FILEMGR_FOLDER);
    const std::string wav = dir() / "tone.wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 0.5 sine 440").c_str()), 0);
    EXPECT_EQ(run({"open-file", wav}), "1\n0\n1\n0\n") << "init, opened, found, and every window gone after shutdown";
    EXPECT_EQ(run({"open-file", dir() / "nothing.wav"}), "1\n5\n0\n0\n");
}

TEST_F(LibraryProcessTest, OnlyTheFirstProcessScansForLostFiles)
{
    // A zero-length lost store file: a scan deletes it.
    const std::string lost = dir() / "~zpt_temp42.qcg";
    std::ofstream(lost).close();

    test::ChildProcess first({HOST_PROBE, EDITOR_LIBRARY, "hold"});
    ASSERT_EQ(first.readLine(), "loaded");
    EXPECT_EQ(run({"lost-files"}), "0\n");
    EXPECT_TRUE(std::filesystem::exists(lost)) << "the second process must not scan";

    first.kill(SIGKILL);
    first.wait();
    EXPECT_EQ(run({"lost-files"}), "0\n");
    EXPECT_FALSE(std::filesystem::exists(lost)) << "the first process alone scans (and drops empty files)";
}
