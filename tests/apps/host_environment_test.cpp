// The host program where its surroundings are not what it hopes for: a picture asked for over a
// file it opens, files whose names look like options, a file-size limit, a standard error
// nobody reads, FIFOs where files should be, no display.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/registry/Profile.h"
#include "tests/apps/HostFixture.h"

namespace quen {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class HostEnvironmentTest : public test::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        test::writeTone(tone, 2 * 44100);
    }

    // Runs a shell command line in the test's folder; its raw wait status and what it said.
    int shell(const std::string& line, std::string& said)
    {
        test::ChildProcess child({"/bin/sh", "-c", "cd " + test::quoted(dir().path()) + " && " + line});
        said = test::readAll(child);
        return child.wait();
    }
    // The pictures in progress left in the folder.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir().path()))
            if (entry.path().filename().string().find(".part-") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    }

    std::string host = test::quoted(HOST_PROGRAM);
    std::string tone = dir() / "tone.wav";
};

TEST_F(HostEnvironmentTest, ScreenshotReplacesItsTargetOnlyWithAWholePicture)
{
    const std::string toneBytes = contentOf(tone);
    std::ofstream(dir() / "keep.wav") << "the user's own file";
    std::ofstream(dir() / "old.png") << "an older picture";
    struct Case {
        const char* name;
        std::string arguments;
        std::string target;
        bool written;
        const char* message;
    };
    const Case cases[] = {
        {"the target is the document", "--screenshot tone.wav tone.wav", "tone.wav", false, "being opened"},
        {"the target is the document by another path", "--screenshot ./tone.wav " + test::quoted(tone),
            "tone.wav", false, "being opened"},
        {"the document cannot be opened", "--screenshot keep.wav missing.wav", "keep.wav", false, "no picture"},
        {"a picture replaces an older one", "--screenshot old.png --size 320x200 tone.wav", "old.png", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = contentOf(dir() / c.target);
        std::string said;
        const int status = shell(host + " " + c.arguments + " 2>&1", said);
        ASSERT_TRUE(WIFEXITED(status)) << said;
        const std::string after = contentOf(dir() / c.target);
        if (c.written) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << said;
            EXPECT_EQ(after.substr(0, 8), "\x89PNG\r\n\x1a\n") << said;
        } else {
            EXPECT_NE(WEXITSTATUS(status), 0) << said;
            EXPECT_EQ(after, before) << said;
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        }
        EXPECT_EQ(contentOf(tone), toneBytes);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

TEST_F(HostEnvironmentTest, ArgumentsAfterADoubleDashAreFiles)
{
    fs::copy_file(tone, dir() / "-x.wav");
    fs::copy_file(tone, dir() / "--headless");
    std::string said;
    const int status = shell(host + " --do select-all -- -x.wav --headless 2>&1", said);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(said.find("quen-wave-editor:"), std::string::npos) << said;
}

TEST_F(HostEnvironmentTest, FileSizeLimitIsReportedAsAFullDisk)
{
    // A limit of 32 or 64 KiB (the shell counts in 512 or 1024 bytes): the peak file of 30 s
    // of stereo takes 81 KiB, a copy of the 2 s tone 345 KiB.
    test::writeTone(dir() / "long.wav", 30 * 44100);
    const struct {
        const char* name;
        const char* command;
        const char* message;
        bool firstPeakFile; // no peak file was there before
        int status;
    } cases[] = {
        // Memory files are held to the limit too: the peaks cannot go there either.
        {"the peak file of a long file", "--do select-all long.wav", ".tmp\" (File too large). The disk may be full", true, 1},
        {"a copy saved", "--do 'save-as big.wav' tone.wav", "An error occurred while writing", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string said;
        const int status = shell("ulimit -f 64 && exec " + host + " " + c.command + " 2>&1", said);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << said;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        for (const auto& entry : fs::directory_iterator(dir().path()))
            EXPECT_FALSE(c.firstPeakFile && entry.path().extension() == ".tmp") << "a peak file was left: " << entry.path();
    }
}

// A temporary folder nothing can be written to: files open and edit all the same (peaks in
// memory, no store), and the user hears once of each, with the folder and the reason.
TEST_F(HostEnvironmentTest, AnUnwritableTemporaryFolderStillOpensAndEdits)
{
    const std::string sealed = dir() / "sealed";
    fs::create_directories(sealed);
    ::chmod(sealed.c_str(), 0555);
    std::string run = "env TMPDIR=" + test::quoted(sealed) + " " + host
        + " --do 'select 0 1; delete; select 0 0.5; delete; statistics' " + test::quoted(tone) + " 2>&1";
    if (::geteuid() == 0) { // permissions bind only an unprivileged user
        ::chmod(dir().path().c_str(), 0755);
        ::chmod(tone.c_str(), 0644);
        const std::string runtime = dir() / "runtime-nobody";
        fs::create_directories(runtime);
        std::string ignored;
        shell("chown nobody " + test::quoted(runtime) + " && chmod 0700 " + test::quoted(runtime), ignored);
        run = "setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_RUNTIME_DIR=" + test::quoted(runtime)
            + " HOME=" + test::quoted(runtime) + " XDG_CONFIG_HOME=" + test::quoted(runtime) + " " + run;
    }
    std::string said;
    const int status = shell(run, said);
    ::chmod(sealed.c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("Peak level"), std::string::npos) << said;
    const auto count = [&](const std::string& text) {
        int n = 0;
        for (auto at = said.find(text); at != std::string::npos; at = said.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Cannot create the file \"" + sealed + "/pf"), 1) << said;
    EXPECT_EQ(count("Cannot create a temporary file in " + sealed + "/ (Permission denied)"), 1) << said;
    EXPECT_EQ(count("error occurred while reading"), 0) << said;
}

TEST_F(HostEnvironmentTest, StandardErrorNobodyReadsIsNoDeath)
{
    // The reader of standard error has gone before the host says why the script failed.
    std::string said;
    shell("exec 3>&1; { sleep 0.2; " + host + " --do frobnicate tone.wav 2>&1 >/dev/null; echo status $? >&3; } | true",
        said);
    EXPECT_EQ(said, "status 1\n");
}

TEST_F(HostEnvironmentTest, PipesWhereFilesShouldBeAreRefusedAtOnce)
{
    // A plain open of a FIFO waits for a writer that never comes.
    for (const char* name : {"song.qwf", "song.wav", "store.qcg"}) {
        SCOPED_TRACE(name);
        const std::string fifo = dir() / name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        test::ChildProcess child({"/bin/sh", "-c", host + " --headless " + test::quoted(fifo) + " 2>&1"});
        ASSERT_TRUE(child.waitFor(std::chrono::seconds(5))) << "still waiting on the FIFO";
        EXPECT_EQ(child.exitCode(), 1);
        EXPECT_NE(test::readAll(child).find("cannot open " + fifo), std::string::npos);
    }

    // A FIFO among the processing plug-ins: the editor starts without it.
    fs::create_directory(dir() / "plugins");
    ASSERT_EQ(::mkfifo((dir() / "plugins/effects.wpl").c_str(), 0644), 0);
    registry::RegistryKey::open(registry::HiveId::LocalMachine, "Software\\Kelvo\\Quen Wave Editor\\Directories", true)
        ->writeString("Plugin", dir() / "plugins/");
    test::ChildProcess child({"/bin/sh", "-c", host + " --do 'select 0 1; effect invert' " + test::quoted(tone) + " 2>&1"});
    ASSERT_TRUE(child.waitFor(std::chrono::seconds(10))) << "still waiting on the plug-in FIFO";
    EXPECT_EQ(child.exitCode(), 1);
    EXPECT_NE(test::readAll(child).find("no processing plug-in"), std::string::npos);
}

TEST_F(HostEnvironmentTest, WithoutADisplayTheHostSaysSoAndEnds)
{
    // Windows nobody can see or close would keep it waiting for ever. A display named but not
    // answering is an error; none named at all gets a picture of the window instead.
    const struct {
        const char* name;
        const char* environment;
        int status;
    } cases[] = {
        {"a display that does not answer", "unset QUEN_WINSYS; DISPLAY=:987; export DISPLAY", 1},
        {"no display named", "unset QUEN_WINSYS DISPLAY", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ChildProcess child({"/bin/sh", "-c", "cd " + test::quoted(dir().path()) + " && " + c.environment + "; exec "
            + host + " " + test::quoted(tone) + " 2>&1"});
        ASSERT_TRUE(child.waitFor(std::chrono::seconds(10))) << "still running";
        EXPECT_EQ(child.exitCode(), c.status);
        const std::string said = test::readAll(child);
        EXPECT_EQ(said.rfind("quen-wave-editor: no display", 0), 0u) << said;
        if (c.status != 0) {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_FALSE(fs::exists(dir() / "quen-tone.png"));
        } else {
            // It says where the picture is.
            EXPECT_NE(said.find("pictured in " + std::string(dir() / "quen-tone.png")), std::string::npos) << said;
            EXPECT_TRUE(fs::exists(dir() / "quen-tone.png")) << said;
        }
    }
}

// The X server goes away under an open document: the host ends with a word and a failing
// status instead of a crash, and the document's store stays for the next start.
TEST_F(HostEnvironmentTest, ALostDisplayEndsTheHostAndKeepsTheDocument)
{
    const std::string script = R"(true
        Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 800x600x24 3>display.txt 2>xvfb.err &
        server=$!
        for i in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
        [ -s display.txt ] || { echo "no X server"; cat xvfb.err; kill $server; exit 3; }
        DISPLAY=:$(cat display.txt) QUEN_WINSYS=x11 )" + host + R"( tone.wav 2>host.err &
        editor=$!
        for i in $(seq 150); do ls ~zpt_temp*.qcg >/dev/null 2>&1 && break; sleep 0.1; done
        sleep 1
        kill -9 $server
        wait $editor
        echo "status $?"
        cat host.err)";
    std::string said;
    shell(script, said);
    if (said.find("no X server") != std::string::npos)
        GTEST_SKIP() << "Xvfb did not start: " << said;
    EXPECT_NE(said.find("status 1\n"), std::string::npos) << said;
    EXPECT_NE(said.find("the display went away"), std::string::npos) << said;
    std::vector<std::string> stores;
    for (const auto& entry : fs::directory_iterator(dir().path()))
        if (entry.path().extension() == ".qcg")
            stores.push_back(entry.path().filename().string());
    ASSERT_EQ(stores.size(), 1u) << said;
    EXPECT_GT(fs::file_size(dir() / stores[0]), 34u);
}

// An install for every user: its folders belong to the installer and nobody else may write
// them. A user runs it with settings in a folder that user may only read (a shared profile,
// a read-only disk): both hives are read as they lie, and the one thing refused is writing.
TEST_F(HostEnvironmentTest, AReadOnlyInstallServesAnUnprivilegedUser)
{
    const std::string prefix = dir() / "prefix";
    const std::string home = dir() / "home";
    const std::string settings = home + "/config/quen-wave-editor";
    std::string said;
    ASSERT_EQ(shell(test::quoted(CMAKE_PROGRAM) + " --install " + test::quoted(BUILD_FOLDER) + " --prefix "
                  + test::quoted(prefix) + " >/dev/null 2>&1 && echo installed", said), 0) << said;
    ASSERT_NE(said.find("installed"), std::string::npos) << said;
    fs::create_directories(settings);
    for (const char* folder : {"tmp", "run"})
        fs::create_directories(home + "/" + folder);
    ASSERT_EQ(shell(test::quoted(REGISTER_PROGRAM) + " " + test::quoted(settings + "/user-registry.db")
                  + " 'Software\\Kelvo\\Quen Wave Editor\\General' Language rus", said), 0) << said;

    // As root the run drops to an unprivileged user, for whom the folders are read-only.
    std::string run = "env -u QUEN_REGISTRY_DIR HOME=" + test::quoted(home) + " XDG_CONFIG_HOME=" + test::quoted(home + "/config")
        + " TMPDIR=" + test::quoted(home + "/tmp") + " XDG_RUNTIME_DIR=" + test::quoted(home + "/run") + " "
        + test::quoted(prefix + "/bin/quen-wave-editor") + " --do 'select-all; statistics' " + test::quoted(tone);
    if (::geteuid() == 0) {
        ::chmod(dir().path().c_str(), 0755);
        ::chmod(tone.c_str(), 0644);
        ASSERT_EQ(shell("chown -R nobody " + test::quoted(home + "/tmp") + " " + test::quoted(home + "/run")
                      + " && chmod 0700 " + test::quoted(home + "/run") + " && chmod 0755 " + test::quoted(home), said), 0) << said;
        run = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + run;
    } else {
        ASSERT_EQ(shell("chmod -R a-w " + test::quoted(prefix) + " " + test::quoted(home + "/config"), said), 0) << said;
    }
    const int status = shell(run + " 2>&1", said);
    std::string ignored;
    shell("chmod -R u+w " + test::quoted(prefix) + " " + test::quoted(home), ignored);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    // The user's language came from the read-only hive; a refused write says so once.
    EXPECT_NE(said.find("Пиковый уровень"), std::string::npos) << said;
    const auto first = said.find("cannot be written here");
    EXPECT_TRUE(first == std::string::npos || said.find("cannot be written here", first + 1) == std::string::npos) << said;
    EXPECT_TRUE(fs::exists(prefix + "/etc/quen-wave-editor/machine-registry.db"));
    for (const char* companion : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(prefix + "/etc/quen-wave-editor/machine-registry.db" + companion)) << companion;
}

// Another program in the middle of a write to the user's settings: opening a file (a dozen
// settings writes) goes on at once, and the settings are written once the lock is free.
TEST_F(HostEnvironmentTest, LockedSettingsDoNotStallAnOpen)
{
    registry::Profile().writeInt("View", "Probe", 1); // the hive exists
    registry::Registry::current().reopen();
    const std::string hiveFile = registry::Registry::userHivePath();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(hiveFile.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto started = std::chrono::steady_clock::now();
    std::string said;
    const int status = shell(host + " --do select-all " + test::quoted(tone) + " 2>&1", said);
    const auto took = std::chrono::steady_clock::now() - started;
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    // It took over two minutes when every write waited for the lock.
    EXPECT_LT(took, std::chrono::seconds(5)) << said;
    // The lock outlived the run: what it could not write it said in one line.
    EXPECT_NE(said.find("could not be written"), std::string::npos) << said;
}

// QUEN_REGISTRY_DIR naming a folder that is not there yet (a fresh profile for a test run or
// a portable setup): the editor starts, its machine hive begun from the installed one.
TEST_F(HostEnvironmentTest, ANewSettingsFolderStartsFromTheInstalledMachineHive)
{
    const std::string fresh = dir() / "fresh/settings";
    std::string said;
    const int status = shell("QUEN_REGISTRY_DIR=" + test::quoted(fresh) + " " + host + " --do select-all " + test::quoted(tone)
        + " 2>&1", said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_TRUE(fs::exists(fresh + "/machine-registry.db")) << said;
    EXPECT_TRUE(fs::exists(fresh + "/user-registry.db")) << said;
}

// A machine without a single font: the picture is still made (texts as boxes, the rest as
// usual) and the user hears once why the texts are missing.
TEST_F(HostEnvironmentTest, WithoutFontsTheHostSaysSoOnceAndStillDraws)
{
    const std::string config = dir() / "no-fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
                          << (dir() / "no-fonts") << "</dir><cachedir>" << (dir() / "font-cache") << "</cachedir></fontconfig>\n";
    std::string said;
    const int status = shell("FONTCONFIG_FILE=" + test::quoted(config) + " " + host + " --screenshot shot.png "
        + test::quoted(tone) + " 2>&1", said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    const auto first = said.find("no fonts were found");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("no fonts were found", first + 1), std::string::npos) << said;
    EXPECT_GT(fs::file_size(dir() / "shot.png"), 1000u);
}

// Five editors opening five files at once on one settings folder: each file reaches the
// recent-file list (each change reads the list again and writes it back under a lock).
TEST_F(HostEnvironmentTest, ConcurrentEditorsKeepEveryRecentFile)
{
    std::string line;
    for (int i = 0; i < 5; ++i) {
        fs::copy_file(tone, dir() / ("take" + std::to_string(i) + ".wav"));
        line += host + " --do select-all " + test::quoted(dir() / ("take" + std::to_string(i) + ".wav")) + " & ";
    }
    std::string said;
    const int status = shell(line + "wait", said);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    std::vector<std::string> recent;
    for (int i = 1; i <= 16; ++i) {
        const std::string path = registry::Profile().getString("Recent File List", "File" + std::to_string(i), "");
        if (!path.empty())
            recent.push_back(fs::path(path).filename().string());
    }
    std::sort(recent.begin(), recent.end());
    EXPECT_EQ(recent, (std::vector<std::string>{"take0.wav", "take1.wav", "take2.wav", "take3.wav", "take4.wav"})) << said;
}

} // namespace
} // namespace quen
