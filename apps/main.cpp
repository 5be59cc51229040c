// The host program: loads the editor library as any host would, starts it, opens the files
// it is given (or a new document) and waits until every editor window is gone.
//
// Signals: SIGINT, SIGTERM and SIGHUP are blocked in every thread (the editor's threads inherit the
// mask) and taken by a thread of their own. The first Ctrl+C asks the windows to close, as
// the main loop has always done; SIGTERM or a second Ctrl+C asks them too and ends the
// process after a grace period whatever its editor threads are doing: one stuck in a decoder
// that never returns, or the main thread still waiting for a document to open, does not
// keep the program alive. SIGHUP (the terminal went away) is taken as SIGTERM.
//
// SIGPIPE and SIGXFSZ are ignored: a closed standard error or a file-size limit makes the
// write fail, and the editor reports it as it reports a full disk instead of dying mid-write.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "editor/host/ScriptWords.h"
#include "platform/winsys/core/Driver.h"
#include "quen_wave_editor.h"

namespace {

// How long the windows get to close after SIGTERM or a second Ctrl+C (the program ends within
// five seconds of the signal).
constexpr auto kStopGrace = std::chrono::milliseconds(3500);

std::atomic<bool> g_stopRequested{false};
std::atomic<int32_t (*)()> g_shutdown{nullptr};
// The unfinished picture of --screenshot, removed when the process ends early. Set before the
// signal thread starts and never changed afterwards.
std::string g_pictureInProgress;

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// The signal thread: runs for the life of the process, detached.
void watchStopSignals()
{
    const sigset_t set = stopSignals();
    int interrupts = 0;
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        g_stopRequested = true;
        if (signal == SIGINT && ++interrupts == 1)
            continue; // the main loop asks the windows to close
        if (const auto shutdown = g_shutdown.load())
            shutdown(); // the main thread may be waiting for a document that never opens
        std::this_thread::sleep_for(kStopGrace);
        std::fprintf(stderr, "quen-wave-editor: editor windows did not close within %lld ms of %s; ending\n",
            static_cast<long long>(kStopGrace.count()),
            signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "the second Ctrl+C");
        std::fflush(stderr);
        if (!g_pictureInProgress.empty())
            ::unlink(g_pictureInProgress.c_str());
        ::_exit(128 + signal);
    }
}

void printUsage(FILE* out)
{
    std::fprintf(out,
        "Usage: quen-wave-editor [OPTIONS] [FILE ...]\n"
        "Opens each FILE in an editor window (a new empty document when none is given).\n"
        "Without a display it writes a picture of each window instead (quen-NAME.png in the\n"
        "current folder) and ends; with no FILE it shows a demonstration document.\n\n"
        "  --headless     run without a display (windows paint into images)\n"
        "  --record       open the recording console in the new document\n"
        "  --screenshot FILE  open FILE ... without a display, save the first editor window\n"
        "                 as a PNG picture once the document is drawn, then close (exit\n"
        "                 status 1 when the file cannot be opened or no picture was\n"
        "                 written; FILE is replaced only by a whole picture); after --do,\n"
        "                 the picture shows the result of the commands\n"
        "  --size WxH     size of the window for --screenshot (default 1280x720)\n"
        "  --do COMMANDS  open each FILE (or a new document), carry out COMMANDS in it as the\n"
        "                 menus would, then close it; commands are separated by ';' or new\n"
        "                 lines, '#' starts a comment. Runs without a display (--show shows\n"
        "                 the windows); a failing command's message goes to standard error,\n"
        "                 the rest of that file's commands do not run, and the program exits\n"
        "                 with 1 once the other files are done. One line per file on\n"
        "                 standard output tells its result\n"
        "  --do-file SCRIPT  the same, with the commands read from the file SCRIPT\n"
        "  --jobs N       process N files at once, each in its own editor (default: the\n"
        "                 number of processors)\n"
        "  --show         show the windows of a --do run on the display\n"
        "  --list-effects print the processing plug-ins: command id, menu path, name and\n"
        "                 factory preset number (-1 for none), separated by tabs\n"
        "  --library PATH load the editor library from PATH\n"
        "  --help         show this text\n"
        "  --version      show the version\n"
        "  --             ends the options: every argument after it is a FILE\n"
        "\nCommands of --do (times are seconds like 1.5, h:m:s.ms, or frames like 44100f;\n"
        "an argument holding blanks is written in double quotes):\n");
    for (const auto& word : quen::host::kScriptWords) {
        const std::string head = std::string(word.name) + (*word.arguments ? " " : "") + word.arguments;
        // The description's own lines are indented under the first.
        std::string what = word.what;
        for (std::size_t at = what.find('\n'); at != std::string::npos; at = what.find('\n', at + 1))
            what.insert(at + 1, std::string(8, ' '));
        std::fprintf(out, "  %s\n        %s\n", head.c_str(), what.c_str());
    }
    std::fprintf(out,
        "\nIn the paths of save-as and save-tracks, {name}, {dir} and {ext} stand for the name\n"
        "(without extension), the folder and the extension of the file being processed.\n"
        "\nExit status: 0 when everything succeeded, 1 when a file or command failed, 2 for\n"
        "wrong options or a broken installation.\n");
}

// The text of a script file; false when it cannot be read.
bool readScriptFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return !in.bad();
}

// The folder of the program itself with a closing "/"; empty when it cannot be told.
std::string programFolder()
{
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0)
        return {};
    exe.resize(static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string defaultLibraryPath()
{
    if (const char* fromEnv = std::getenv("QUEN_EDITOR_LIBRARY"); fromEnv && *fromEnv)
        return fromEnv;
    const std::string bin = programFolder();
    return bin.empty() ? "libquen-wave-editor.so" : bin + "../lib/libquen-wave-editor.so";
}

// The demonstration document the build writes, where an install (and the build tree) keep it.
std::string demoDocumentPath()
{
    const std::string bin = programFolder();
    return bin.empty() ? std::string()
                       : std::filesystem::path(bin + "../share/quen-wave-editor/demo.wav").lexically_normal().string();
}

// Whether two paths name the same file: the same inode when both exist, else the same place
// once made absolute and free of "." and "..".
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa{};
    struct stat sb{};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code error;
    const auto ca = std::filesystem::weakly_canonical(a, error);
    const auto cb = std::filesystem::weakly_canonical(b, error);
    return !error && ca == cb;
}

// A PNG file is whole once it ends with its IEND chunk.
bool isCompletePng(const std::string& path)
{
    static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char tail[12] = {};
    const bool ok = std::fseek(file, -12, SEEK_END) == 0 && std::fread(tail, 1, sizeof tail, file) == sizeof tail
        && std::memcmp(tail, kEnd, sizeof tail) == 0;
    std::fclose(file);
    return ok;
}

// A new, empty file beside target for the picture to be written into; empty when none can be made.
std::string newFileBeside(const std::string& target)
{
    std::string pattern = target + ".part-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    // The permissions a file created in the ordinary way would have (mkstemp gives 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return pattern;
}

// Removes an unfinished picture however main ends.
class PictureInProgress {
public:
    ~PictureInProgress()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }
    std::string path;
};

template <typename Function>
Function resolve(void* library, const char* name)
{
    return reinterpret_cast<Function>(::dlsym(library, name));
}

// Opens each file (the demonstration document when there are none) without a display and
// writes its window as quen-NAME.png in the current folder; 0 when every picture was written.
int writePictures(void* library, std::vector<std::string> files)
{
    const auto runScript = resolve<int32_t (*)(const char*, const char*)>(library, "weRunScript");
    const auto shutdown = resolve<int32_t (*)()>(library, "weShutdown");
    const auto runStatus = resolve<int32_t (*)()>(library, "weQueryRunStatus");
    if (!runScript || !shutdown || !runStatus) {
        std::fprintf(stderr, "quen-wave-editor: this editor library cannot write pictures of its windows\n");
        return 2;
    }
    if (files.empty()) {
        const std::string demo = demoDocumentPath();
        if (demo.empty() || ::access(demo.c_str(), R_OK) != 0)
            std::fprintf(stderr, "quen-wave-editor: the demonstration document is missing (%s); showing a new one\n",
                demo.c_str());
        files.push_back(::access(demo.c_str(), R_OK) == 0 ? demo : std::string());
    }
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    int status = 0;
    std::vector<std::string> written;
    for (const auto& file : files) {
        std::string name = file.empty() ? std::string("untitled") : std::filesystem::path(file).stem().string();
        std::string target = (here / ("quen-" + name + ".png")).string();
        // Two files of one name (from different folders) get pictures of their own.
        for (int n = 2; std::find(written.begin(), written.end(), target) != written.end(); ++n)
            target = (here / ("quen-" + name + "-" + std::to_string(n) + ".png")).string();
        PictureInProgress part;
        part.path = newFileBeside(target);
        if (part.path.empty()) {
            std::fprintf(stderr, "quen-wave-editor: cannot write the picture %s: %s\n", target.c_str(), std::strerror(errno));
            status = 1;
            continue;
        }
        ::setenv("QUEN_SCREENSHOT", part.path.c_str(), 1);
        const int32_t result = runScript(file.empty() ? nullptr : file.c_str(), "");
        if (result == WE_OPEN_FAILED) {
            std::fprintf(stderr, "quen-wave-editor: cannot open %s\n", file.c_str());
            status = 1;
        } else if (isCompletePng(part.path) && ::rename(part.path.c_str(), target.c_str()) == 0) {
            part.path.clear();
            written.push_back(target);
            std::printf("quen-wave-editor: the window of %s is pictured in %s\n",
                file.empty() ? "a new document" : file.c_str(), target.c_str());
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "quen-wave-editor: no picture was written of %s\n", file.c_str());
            status = 1;
        }
    }
    ::unsetenv("QUEN_SCREENSHOT");
    shutdown();
    while (runStatus() != 0)
        ::usleep(10 * 1000);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> files;
    std::string libraryPath = defaultLibraryPath();
    bool record = false;
    std::string screenshot;
    std::string size = "1280x720";
    std::string script;
    bool scripted = false;
    bool show = false;
    bool listEffects = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded) {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true; // what follows are files, whatever their names
        } else if (arg == "--help" || arg == "-h") {
            printUsage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("quen-wave-editor %s\n", QUEN_VERSION);
            return 0;
        } else if (arg == "--headless") {
            ::setenv("QUEN_WINSYS", "headless", 1);
        } else if (arg == "--record") {
            record = true;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            // Nothing is written to it until the picture is whole (see below).
            screenshot = argv[++i];
            ::setenv("QUEN_WINSYS", "headless", 1);
        } else if ((arg == "--do" || arg == "--do-file") && i + 1 < argc) {
            script = argv[++i];
            if (arg == "--do-file" && !readScriptFile(script, script)) {
                std::fprintf(stderr, "quen-wave-editor: cannot read the script %s: %s\n", argv[i], std::strerror(errno));
                return 2;
            }
            scripted = true;
        } else if (arg == "--show") {
            show = true;
        } else if (arg == "--list-effects") {
            listEffects = true;
        } else if (arg == "--jobs" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || n < 1 || n > 256) {
                std::fprintf(stderr, "quen-wave-editor: --jobs wants a number from 1 to 256, not %s\n", argv[i]);
                return 2;
            }
            jobs = static_cast<unsigned>(n);
        } else if (arg == "--size" && i + 1 < argc) {
            size = argv[++i];
            int width = 0;
            int height = 0;
            char rest = 0;
            if (std::sscanf(size.c_str(), "%dx%d%c", &width, &height, &rest) != 2 || width < 100 || height < 100
                || width > 16384 || height > 16384) {
                std::fprintf(stderr, "quen-wave-editor: --size wants WIDTHxHEIGHT (100 to 16384 pixels each), not %s\n",
                    size.c_str());
                return 2;
            }
        } else if (arg == "--library" && i + 1 < argc) {
            libraryPath = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "quen-wave-editor: unknown option %s\n", arg.c_str());
            printUsage(stderr);
            return 2;
        } else {
            files.push_back(arg);
        }
    }

    // A script never waits for a person: boxes are answered and reported on stderr, and no
    // window is shown unless asked for (a picture is always painted without a display).
    if ((scripted && (!show || !screenshot.empty())) || listEffects)
        ::setenv("QUEN_WINSYS", "headless", 1);

    // The picture goes to a new file beside the target and replaces it only once it is whole,
    // so a failing run leaves the target as it was. A target that is one of the files to open
    // would be replaced by its own picture: refused before anything is touched.
    PictureInProgress inProgress;
    const std::string& picture = inProgress.path;
    if (!screenshot.empty()) {
        for (const auto& file : files) {
            if (sameFile(file, screenshot)) {
                std::fprintf(stderr, "quen-wave-editor: --screenshot %s would write over a file being opened; "
                                     "choose another file for the picture\n",
                    screenshot.c_str());
                return 2;
            }
        }
        inProgress.path = newFileBeside(screenshot);
        if (picture.empty()) {
            std::fprintf(stderr, "quen-wave-editor: cannot write the picture beside %s: %s\n", screenshot.c_str(),
                std::strerror(errno));
            return 1;
        }
        g_pictureInProgress = picture;
        ::setenv("QUEN_SCREENSHOT", picture.c_str(), 1);
        // The editor window takes exactly the picture's size.
        ::setenv("QUEN_WINDOW_SIZE", size.c_str(), 1);
    }

    // Before the editor starts any thread, so that every thread inherits the blocked signals.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(watchStopSignals).detach();

    // Windows on a display that is not there would wait for a person who cannot see them:
    // without --headless (or --do and --screenshot, which imply it) the display must answer.
    // With no display named at all (a first try on a server, over ssh), each window is
    // written as a picture in the current folder instead, and the program ends.
    bool picturesInstead = false;
    if (const char* winsys = std::getenv("QUEN_WINSYS"); !winsys || ::strcasecmp(winsys, "headless") != 0) {
        const char* display = std::getenv("DISPLAY");
        std::string why;
        if ((!winsys || !*winsys) && (!display || !*display) && !scripted && !record) {
            std::fprintf(stderr, "quen-wave-editor: no display (DISPLAY is not set): each window is written as a "
                                 "picture in the current folder instead (--headless runs without pictures)\n");
            ::setenv("QUEN_WINSYS", "headless", 1);
            ::setenv("QUEN_WINDOW_SIZE", size.c_str(), 1);
            picturesInstead = true;
        } else if ((!winsys || !*winsys) && (!display || !*display))
            why = "DISPLAY is not set";
        else if (!quen::winsys::startChosenDriver(&why) && why.empty())
            why = "the window system could not start";
        if (!why.empty()) {
            std::fprintf(stderr, "quen-wave-editor: no display: %s (--headless runs without one)\n", why.c_str());
            return 1;
        }
    }

    void* library = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "quen-wave-editor: cannot load the editor library: %s\n", ::dlerror());
        return 2;
    }
    const auto initDll = resolve<int32_t (*)()>(library, "weInitDLL");
    const auto shutdown = resolve<int32_t (*)()>(library, "weShutdown");
    const auto openFile = resolve<int32_t (*)(const char*, WeCloseSink*)>(library, "weOpenFile");
    const auto newFile = resolve<int32_t (*)(WeCloseSink*, const char*)>(library, "weNewFile");
    const auto runStatus = resolve<int32_t (*)()>(library, "weQueryRunStatus");
    const auto lostFiles = resolve<int32_t (*)()>(library, "weCheckForLostTempFiles");
    if (!initDll || !shutdown || !openFile || !newFile || !runStatus || !lostFiles) {
        std::fprintf(stderr, "quen-wave-editor: %s is not the editor library (entry points missing)\n",
            libraryPath.c_str());
        return 2;
    }

    if (initDll() != 1) {
        std::fprintf(stderr, "quen-wave-editor: the editor could not start (the audio file plug-in "
                             "manager was not found); reinstall the editor\n");
        return 2;
    }
    g_shutdown = shutdown;

    // Called once every editor thread has ended, when the picture is as whole as it will be.
    const auto finishPicture = [&] {
        if (picture.empty())
            return true;
        if (isCompletePng(picture) && ::rename(picture.c_str(), screenshot.c_str()) == 0) {
            inProgress.path.clear();
            return true;
        }
        std::fprintf(stderr, "quen-wave-editor: no picture was written to %s\n", screenshot.c_str());
        return false;
    };

    if (picturesInstead)
        return writePictures(library, files);

    if (listEffects) {
        const auto list = resolve<int32_t (*)()>(library, "weListEffects");
        if (!list) {
            std::fprintf(stderr, "quen-wave-editor: this editor library cannot list its plug-ins\n");
            return 2;
        }
        list();
        shutdown();
        return 0;
    }

    if (scripted) {
        const auto runScript = resolve<int32_t (*)(const char*, const char*)>(library, "weRunScript");
        if (!runScript) {
            std::fprintf(stderr, "quen-wave-editor: this editor library cannot run scripts\n");
            return 2;
        }
        if (files.empty())
            files.push_back(std::string());
        // One picture file: the windows take turns writing it, the last file's stays.
        if (!screenshot.empty())
            jobs = 1;
        // Each file in an editor of its own, jobs of them at once; a file that fails does not
        // stop the others.
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::mutex outputMutex;
        const auto work = [&] {
            for (std::size_t index; !g_stopRequested && (index = next++) < files.size();) {
                const std::string& file = files[index];
                const int32_t result = runScript(file.empty() ? nullptr : file.c_str(), script.c_str());
                const char* outcome = result == WE_SCRIPT_OK ? "ok"
                    : result == WE_OPEN_FAILED               ? "failed: the file cannot be opened"
                    : result == WE_SCRIPT_BAD_SCRIPT         ? "failed: the script cannot be carried out"
                                                             : "failed: a command failed";
                if (result != WE_SCRIPT_OK)
                    failed = true;
                std::lock_guard lock(outputMutex);
                if (result == WE_OPEN_FAILED)
                    std::fprintf(stderr, "quen-wave-editor: cannot open %s\n", file.c_str());
                std::printf("%s: %s\n", file.empty() ? "(new document)" : file.c_str(), outcome);
                std::fflush(stdout);
            }
        };
        std::vector<std::thread> workers;
        for (unsigned i = 1; i < std::min<std::size_t>(jobs, files.size()); ++i)
            workers.emplace_back(work);
        work();
        for (auto& worker : workers)
            worker.join();
        shutdown();
        while (runStatus() != 0)
            ::usleep(10 * 1000);
        return finishPicture() && !failed && !g_stopRequested ? 0 : 1;
    }

    lostFiles();
    int failures = 0;
    for (const auto& file : files) {
        if (openFile(file.c_str(), nullptr) != WE_OPEN_OK) {
            std::fprintf(stderr, "quen-wave-editor: cannot open %s\n", file.c_str());
            ++failures;
        }
    }
    if (files.empty() && newFile(nullptr, record ? "/Dialog:Record" : "") != 0)
        ++failures;

    bool shutdownSent = false;
    int polls = 0;
    while (runStatus() != 0) {
        // A screenshot run ends once the picture is there (or after ten seconds).
        if (!picture.empty() && !shutdownSent && (isCompletePng(picture) || ++polls > 200)) {
            shutdown();
            shutdownSent = true;
        }
        if (g_stopRequested && !shutdownSent) {
            shutdown();
            shutdownSent = true;
        }
        ::usleep(50 * 1000);
    }
    if (!shutdownSent)
        shutdown();
    if (!finishPicture())
        return 1;
    if (quen::winsys::driver().displayLost()) {
        std::fprintf(stderr, "quen-wave-editor: the display went away; the open documents are offered back at the "
                             "next start\n");
        return 1;
    }
    return failures > 0 && failures == static_cast<int>(files.size() ? files.size() : 1) ? 1 : 0;
}
