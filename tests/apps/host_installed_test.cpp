// The installed host: the program and its components are installed into a temporary prefix
// with cmake --install, as a user would have them. Batch editing with --do and --do-file over
// several files at once, and the first run without a display.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <vector>

#include "editor/host/ScriptWords.h"
#include "tests/apps/HostFixture.h"

namespace quen {
namespace {

namespace fs = std::filesystem;

// The left channel of a 16-bit stereo WAV file, read from its data chunk.
std::vector<int> leftSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> left;
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8
            | std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4) + (u32(at + 4) & 1)) {
        if (std::string(&bytes[at], 4) != "data")
            continue;
        const std::size_t end = std::min<std::size_t>(bytes.size(), at + 8 + u32(at + 4));
        for (std::size_t f = at + 8; f + 4 <= end; f += 4)
            left.push_back(std::int16_t(std::uint8_t(bytes[f]) | std::uint8_t(bytes[f + 1]) << 8));
        break;
    }
    return left;
}

// The tone of writeTone at frame f.
double toneAt(std::int64_t f)
{
    return std::trunc(16000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(f) / 44100.0));
}

class InstalledHostTest : public test::HostFixture {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/quen-batch-prefix-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        s_prefix = pattern;
        const std::string line = test::quoted(CMAKE_PROGRAM) + " --install " + test::quoted(BUILD_FOLDER) + " --prefix "
            + test::quoted(s_prefix) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }
    static void TearDownTestSuite()
    {
        std::error_code error;
        fs::remove_all(s_prefix, error);
    }

    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(fs::exists(s_prefix + "/bin/quen-wave-editor"));
        for (const char* folder : {"home/config", "home/tmp", "home/run"})
            fs::create_directories(dir() / folder);
        test::writeTone(tone, 2 * 44100);
    }

    // Runs the installed host with arguments in the test's folder, with settings of its own
    // begun from the installed ones; its exit status, standard output and standard error.
    int runInstalled(const std::string& arguments, std::string& out, std::string& err, const std::string& before = {})
    {
        const std::string home = dir() / "home";
        const std::string errFile = dir() / "stderr.txt";
        test::ChildProcess child({"/bin/sh", "-c",
            "cd " + test::quoted(dir().path()) + " && " + before + "env -u QUEN_REGISTRY_DIR -u DISPLAY HOME="
                + test::quoted(home) + " XDG_CONFIG_HOME=" + test::quoted(home + "/config") + " TMPDIR="
                + test::quoted(home + "/tmp") + " XDG_RUNTIME_DIR=" + test::quoted(home + "/run") + " "
                + test::quoted(s_prefix + "/bin/quen-wave-editor") + " " + arguments + " 2>" + test::quoted(errFile)});
        out = test::readAll(child);
        const int status = child.wait();
        std::ifstream in(errFile);
        std::ostringstream said;
        said << in.rdbuf();
        err = said.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // What the folder holds apart from the test's own files.
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir().path())) {
            const std::string name = fs::relative(entry.path(), dir().path()).string();
            if (entry.is_regular_file() && name.rfind("home", 0) != 0 && name != "tone.wav" && name != "stderr.txt"
                && name.find("registry") == std::string::npos && name != "script.txt")
                found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    static inline std::string s_prefix;
    std::string tone = dir() / "tone.wav";
};

TEST_F(InstalledHostTest, AScriptFileEditsAndSavesTheSamplesTheMenusWould)
{
    std::ofstream(dir() / "script.txt") << "# cut half a second, try a cut and take it back\n"
                                           "select 0.5 1; cut\n"
                                           "select 0 11025f   # a quarter of a second\n"
                                           "cut\nundo\n"
                                           "select-all\n"
                                           "effect Amplify \"-6 dB\"\n"
                                           "save-as \"{dir}/{name}-edited.{ext}\"\n";
    std::string out;
    std::string err;
    ASSERT_EQ(runInstalled("--do-file script.txt tone.wav", out, err), 0) << out << err;
    EXPECT_NE(out.find("tone.wav: ok"), std::string::npos) << out;
    const std::vector<int> left = leftSamples(dir() / "tone-edited.wav");
    ASSERT_EQ(left.size(), 66150u) << err;
    // Half a second (22050 frames) is gone from 0.5 s on; everything is 6 dB lower.
    const double gain = std::pow(10.0, -6.0 / 20.0);
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t f = 0; f < left.size(); ++f) {
        const double expected = toneAt(f < 22050 ? std::int64_t(f) : std::int64_t(f) + 22050) * gain;
        const int off = int(std::lround(std::abs(left[f] - expected)));
        if (off > worst)
            worst = off, worstAt = f;
    }
    EXPECT_LE(worst, 2) << "at frame " << worstAt;
}

TEST_F(InstalledHostTest, AFailingCommandStopsItsFileAndLeavesNoOutput)
{
    fs::create_directories(dir() / "locked");
    struct Case {
        const char* name;
        std::string script;
        std::string before; // shell words ahead of the run
        const char* message;
    };
    const Case cases[] = {
        {"an unknown effect", "select-all; effect NoSuchEffect; save-as out.wav", "", "NoSuchEffect"},
        {"a folder that is a file", "select-all; save-as tone.wav/out.wav", "", "save-as"},
        {"a file-size limit mid-write", "select-all; save-as big.wav", "ulimit -f 64; ", "save-as"},
    };
    for (const Case& c : cases) {
        std::string out;
        std::string err;
        EXPECT_EQ(runInstalled("--do " + test::quoted(c.script) + " tone.wav", out, err, c.before), 1) << c.name << out << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(out.find("tone.wav: failed"), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(outputs(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(InstalledHostTest, SeveralFilesRunTwoAtATimeAndEachGetsItsOutput)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        fs::copy_file(tone, dir() / name);
    fs::create_directories(dir() / "out"); // save-as makes no folders, as its dialog does not
    std::string out;
    std::string err;
    ASSERT_EQ(runInstalled("--jobs 2 --do 'select 0 1; delete; save-as out/{name}.flac' a.wav b.wav c.wav", out, err), 0)
        << out << err;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "out/a.flac", "out/b.flac", "out/c.flac"}))
        << out << err;
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_NE(out.find(std::string(name) + ": ok"), std::string::npos) << out;

    // A file that cannot be opened fails alone: the others are still done, and the run says 1.
    fs::remove_all(dir() / "out");
    fs::create_directories(dir() / "out");
    EXPECT_EQ(runInstalled("--jobs 2 --do 'save-as out/{name}.wav' a.wav missing.wav c.wav", out, err), 1) << out << err;
    EXPECT_NE(out.find("missing.wav: failed"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir() / "out/a.wav")) << out << err;
    EXPECT_TRUE(fs::exists(dir() / "out/c.wav")) << out << err;
}

// The clipboard is one for the process: with two files at once, each file's paste still gets
// what that file's copy took (the playing between them lets the other file copy meanwhile).
TEST_F(InstalledHostTest, FilesDoneAtOnceKeepTheirOwnClipboard)
{
    // b.wav: the tone at half its level (writeTone's header is 44 bytes).
    std::ifstream in(tone, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const auto half = static_cast<std::int16_t>(std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8) / 2);
        bytes[at] = char(half & 0xFF);
        bytes[at + 1] = char((half >> 8) & 0xFF);
    }
    std::ofstream(dir() / "b.wav", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    fs::copy_file(tone, dir() / "a.wav");
    fs::create_directories(dir() / "out");
    std::string out;
    std::string err;
    ASSERT_EQ(runInstalled("--jobs 2 --do 'select 0 0.5; copy; play; select-all; delete; paste; save-as out/{name}.wav' "
                           "a.wav b.wav", out, err), 0) << out << err;
    const std::vector<int> a = leftSamples(dir() / "out/a.wav");
    const std::vector<int> b = leftSamples(dir() / "out/b.wav");
    ASSERT_EQ(a.size(), 22050u) << err;
    ASSERT_EQ(b.size(), 22050u) << err;
    for (std::size_t f = 0; f < a.size(); f += 441) {
        ASSERT_NEAR(a[f], toneAt(std::int64_t(f)), 1) << "a.wav, frame " << f;
        ASSERT_NEAR(b[f], std::trunc(toneAt(std::int64_t(f)) / 2), 1) << "b.wav, frame " << f;
    }
}

TEST_F(InstalledHostTest, TheCatalogueNamesTheEffectsAScriptMayUse)
{
    std::string out;
    std::string err;
    ASSERT_EQ(runInstalled("--list-effects", out, err), 0) << err;
    bool amplify = false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, path, name, preset;
        ASSERT_TRUE(std::getline(fields, id, '\t') && std::getline(fields, path, '\t') && std::getline(fields, name, '\t')
            && std::getline(fields, preset)) << line;
        EXPECT_GE(std::atoi(id.c_str()), 2000) << line;
        amplify = amplify || name == "Amplify";
    }
    EXPECT_TRUE(amplify) << out;
}

// A first try on a machine without a display: a word saying so, a picture of the
// demonstration document (or of each file given) in the current folder, and the end.
TEST_F(InstalledHostTest, WithoutADisplayTheWindowsBecomePictures)
{
    const auto started = std::chrono::steady_clock::now();
    std::string out;
    std::string err;
    ASSERT_EQ(runInstalled("", out, err), 0) << out << err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(err.rfind("quen-wave-editor: no display", 0), 0u) << err;
    const std::string demo = dir() / "quen-demo.png";
    EXPECT_NE(out.find("pictured in " + demo), std::string::npos) << out;
    // A whole picture the size of a window, not the window's first blank frame.
    ASSERT_EQ(outputs(), std::vector<std::string>{"quen-demo.png"}) << out << err;
    std::ifstream png(demo, std::ios::binary);
    unsigned char head[24] = {};
    ASSERT_TRUE(png.read(reinterpret_cast<char*>(head), sizeof head));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 12), 4), "IHDR");
    EXPECT_GE(head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19], 640) << "the width";

    ASSERT_EQ(runInstalled("tone.wav", out, err), 0) << out << err;
    EXPECT_EQ(outputs(), (std::vector<std::string>{"quen-demo.png", "quen-tone.png"})) << out << err;
    EXPECT_EQ(runInstalled("missing.wav", out, err), 1) << out << err;
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
}

// What the install gives the desktop: an entry the validator accepts, naming the icon the
// theme holds, and a man page that lists every command of --do.
TEST_F(InstalledHostTest, TheDesktopGetsAnEntryAnIconAndAManPage)
{
    const std::string share = s_prefix + "/share";
    std::string out;
    std::string err;
    EXPECT_TRUE(fs::exists(share + "/icons/hicolor/scalable/apps/quen-wave-editor.svg"));
    std::ifstream png(share + "/icons/hicolor/48x48/apps/quen-wave-editor.png", std::ios::binary);
    unsigned char head[24] = {};
    ASSERT_TRUE(png.read(reinterpret_cast<char*>(head), sizeof head));
    EXPECT_EQ(head[19], 48);
    EXPECT_EQ(head[23], 48);
    EXPECT_TRUE(fs::exists(share + "/mime/packages/quen-wave-editor.xml"));

    const std::string entry = share + "/applications/quen-wave-editor.desktop";
    std::ifstream in(entry);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Icon=quen-wave-editor\n"), std::string::npos);
    EXPECT_NE(text.str().find("audio/flac;"), std::string::npos);
    test::ChildProcess validate({"/bin/sh", "-c",
        "command -v desktop-file-validate >/dev/null || { echo missing; exit 0; }; desktop-file-validate "
            + test::quoted(entry) + " 2>&1 && echo valid"});
    const std::string verdict = test::readAll(validate);
    EXPECT_EQ(validate.wait(), 0) << verdict;
    if (verdict.find("missing") == std::string::npos) {
        EXPECT_EQ(verdict, "valid\n");
    }

    test::ChildProcess man({"/bin/sh", "-c", "MANWIDTH=100 man -l " + test::quoted(share + "/man/man1/quen-wave-editor.1")
        + " 2>&1"});
    const std::string page = test::readAll(man);
    EXPECT_EQ(man.wait(), 0) << page;
    for (const auto& word : host::kScriptWords)
        EXPECT_NE(page.find(std::string("  ") + word.name), std::string::npos) << word.name;
    for (const char* option : {"--do-file", "--jobs", "--list-effects"})
        EXPECT_NE(page.find(option), std::string::npos) << option;

    // The help page the Help menu opens names every command too.
    std::ifstream helpFile(share + "/quen-wave-editor/help/index.html");
    std::ostringstream help;
    help << helpFile.rdbuf();
    for (const auto& word : host::kScriptWords)
        EXPECT_NE(help.str().find(std::string("<code>") + word.name), std::string::npos) << word.name;
}

} // namespace
} // namespace quen
