/*
 * Gives the manager tests a shared toolkit: an owning holder for reference-counted manager
 * interfaces, a PCM buffer with a signal generator and a comparison, and a loader that opens the
 * manager library and walks its plug-in list. writeThrough and readThrough drive a manager's
 * output and input streams in the order the editor calls them, and keep the plug-in's message when
 * a step fails. The process helpers spawn programs, fork a child that may give up root, and read
 * or write whole files with POSIX calls. A test usually builds a ManagerLibrary, makes a signal,
 * writes it through an output item, reads it back and compares the two.
 */
#pragma once
// Helpers for the tests of the audio file plug-in manager: loading AudioPluginMgr.so the
// way the editor does, writing and reading files through its interfaces, test signals,
// and running sox for fixtures made by another program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "platform/base/DynamicLibrary.h"

// Passed to posix_spawnp in run so the child gets this process's environment, including PATH for
// finding sox.
extern char** environ;

namespace quen::test {

// Holds one reference of a manager interface.
template <typename T>
class Com {
public:
    // Owns at most one reference: it calls Release once when it drops the pointer and never calls
    // AddRef, so whatever pointer is stored here must already carry its own reference.
    Com() = default;
    ~Com() { reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    // A move hands the reference over and nulls the source, so only one holder ever releases it.
    Com(Com&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    Com& operator=(Com&& other) noexcept
    {
        // Self-assignment would otherwise release the pointer and then copy back the dangling
        // value.
        if (this != &other) {
            reset();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Releases any reference held now before handing out the address, so an out-parameter call
    // cannot overwrite a live pointer and leak it.
    T** out() { reset(); return &m_p; }
    // The same slot as out(), typed void** for QueryInterface's out-parameter.
    void** slot() { reset(); return reinterpret_cast<void**>(&m_p); }

private:
    T* m_p = nullptr;
};

// Returns an empty holder for a null object; otherwise the holder keeps whatever QueryInterface
// stored, and its result is not checked, so callers test the returned Com.
template <typename T>
Com<T> queryAs(apm::IUnknown* object, const apm::Guid& iid)
{
    Com<T> result;
    if (object)
        object->QueryInterface(iid, result.slot());
    return result;
}

// Interleaved PCM in the editor's coding.
struct Pcm {
    apm::StreamFormat format{};
    std::vector<std::uint8_t> bytes;

    // Bytes per interleaved frame, e.g. 16-bit stereo gives 2 * 16 / 8 = 4.
    std::uint32_t blockAlign() const { return format.channels * format.bitsPerSample / 8; }
    // A default format has a block align of 0, so the guard yields 0 frames instead of dividing by
    // zero; a trailing partial frame is not counted.
    std::int64_t frames() const { return blockAlign() ? static_cast<std::int64_t>(bytes.size() / blockAlign()) : 0; }
    // Sample i (interleaved) as a value scaled to full scale ±1.
    double sample(std::size_t i) const
    {
        // i counts samples across all channels, not frames, so the offset steps by bytes per
        // sample.
        const std::uint8_t* p = bytes.data() + i * (format.bitsPerSample / 8);
        switch (format.bitsPerSample) {
        // 8-bit data is unsigned with 128 as zero: byte 0 gives -1.0 and byte 255 gives 0.9921875.
        case 8: return (static_cast<int>(p[0]) - 128) / 128.0;
        case 16: {
            std::int16_t s;
            std::memcpy(&s, p, 2);
            return s / 32768.0;
        }
        case 24: {
            // The three little-endian bytes go into the top of a 32-bit word so the third byte
            // carries the sign; bytes 00 00 80 make 0x80000000, which reads as -1.0.
            const std::int32_t s = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8
                                                             | static_cast<std::uint32_t>(p[1]) << 16
                                                             | static_cast<std::uint32_t>(p[2]) << 24);
            return s / 2147483648.0;
        }
        default: {
            std::int32_t s;
            std::memcpy(&s, p, 4);
            return s / 2147483648.0;
        }
        }
    }
    // Counts samples over all channels; a partial sample at the end is dropped.
    std::size_t samples() const { return bytes.size() / (format.bitsPerSample / 8); }
};

// A test signal: two sines and a little noise, at about -6 dB, different per channel.
inline Pcm makeSignal(std::uint32_t rate, std::uint32_t bits, std::uint32_t channels, std::int64_t frames,
                      unsigned seed = 1)
{
    // The peak is at most 0.3 + 0.15 + 0.02 = 0.47, so no sample reaches full scale and every
    // depth stores it without clipping.
    Pcm pcm;
    pcm.format = {rate, bits, channels};
    pcm.bytes.resize(static_cast<std::size_t>(frames) * channels * bits / 8);
    // A fixed seed makes the noise, and so every byte of the signal, repeat from run to run;
    // different seeds give different signals.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::uint8_t* out = pcm.bytes.data();
    for (std::int64_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c) {
            const double t = static_cast<double>(f) / rate;
            // Channel c raises the first sine by 110 Hz (440, 550, ...) and shifts the second
            // sine's phase by c radians, so swapped channels show up in a comparison.
            const double x = 0.3 * std::sin(2 * M_PI * (440.0 + 110.0 * c) * t)
                + 0.15 * std::sin(2 * M_PI * 1375.0 * t + c) + noise(random);
            switch (bits) {
            // Stored unsigned: x = 0 becomes 128, x = 0.47 becomes 60 + 128 = 188.
            case 8: *out++ = static_cast<std::uint8_t>(std::lround(x * 127) + 128); break;
            case 16: {
                const auto s = static_cast<std::int16_t>(std::lround(x * 32767));
                std::memcpy(out, &s, 2);
                out += 2;
                break;
            }
            case 24: {
                // Scaled to the 24-bit range and written little-endian, low byte first, to match
                // how sample() reads it.
                const auto s = static_cast<std::int32_t>(std::lround(x * 8388607));
                out[0] = static_cast<std::uint8_t>(s);
                out[1] = static_cast<std::uint8_t>(s >> 8);
                out[2] = static_cast<std::uint8_t>(s >> 16);
                out += 3;
                break;
            }
            // Any other depth is written as 32-bit integer PCM, matching the default case of
            // sample().
            default: {
                const auto s = static_cast<std::int32_t>(std::llround(x * 2147483647.0));
                std::memcpy(out, &s, 4);
                out += 4;
                break;
            }
            }
        }
    return pcm;
}

// AudioPluginMgr.so loaded with dlopen, its manager started as the editor starts it.
class ManagerLibrary {
public:
    // Each step depends on the one before: a failed load or entry point returns early with no
    // manager and no list, and loadError() then gives the reason. The client name and product are
    // set before LoadPlugins.
    explicit ManagerLibrary(const std::string& path = FILEMGR_LIBRARY)
    {
        if (!m_library.load(path))
            return;
        auto entry = m_library.function<apm::GetAudioPluginMgrFunction>(apm::EntryPointName);
        if (!entry || !entry(m_manager.out()))
            return;
        // The client-info interface is optional; without it the plug-ins are still loaded.
        auto client = queryAs<apm::IPluginClientInfo>(m_manager.get(), apm::IID_IPluginClientInfo);
        if (client) {
            client->SetCompany("kelvo", 0);
            client->SetProduct("Quen Wave Editor Tests", 0);
        }
        m_manager->LoadPlugins();
        m_list = queryAs<apm::IPluginList>(m_manager.get(), apm::IID_IPluginList);
    }
    // Releases the list before the manager; m_library is declared first and so is destroyed last,
    // after both interfaces are released.
    ~ManagerLibrary()
    {
        m_list.reset();
        m_manager.reset();
    }

    apm::IPluginManager* manager() const { return m_manager.get(); }
    apm::IPluginList* list() const { return m_list.get(); }
    const std::string& loadError() const { return m_library.errorText(); }

    // An empty holder when there is no list or GetItem gives nothing.
    Com<apm::IPluginItem> item(int index) const
    {
        Com<apm::IPluginItem> result;
        if (m_list)
            m_list->GetItem(index, result.out());
        return result;
    }
    // The index of the item of a kind with an id ("wav" ...), -1 if none.
    int find(std::int32_t kind, const std::string& id) const
    {
        // With no list the count is 0 and every lookup reports -1.
        const int n = m_list ? m_list->Count() : 0;
        for (int i = 0; i < n; ++i) {
            auto it = item(i);
            // Returns the first match by list order; Id() is compared as a C string against id.
            if (it && it->Kind() == kind && id == it->Id())
                return i;
        }
        return -1;
    }
    // Ids in list order; duplicates are kept as they appear.
    std::vector<std::string> outputIds() const
    {
        std::vector<std::string> ids;
        const int n = m_list ? m_list->Count() : 0;
        for (int i = 0; i < n; ++i) {
            auto it = item(i);
            if (it && it->Kind() == apm::Kind_Output)
                ids.emplace_back(it->Id());
        }
        return ids;
    }

private:
    platform::DynamicLibrary m_library;
    Com<apm::IPluginManager> m_manager;
    Com<apm::IPluginList> m_list;
};

// ok is true only when every step, including the final Stop, succeeded.
struct WriteResult {
    bool ok = false;
    std::string message;      // the caps' message after a failure
    // The format that CreateOutput left in its in/out argument, kept even when creation fails.
    apm::StreamFormat fileFormat{};
};

// Writes PCM through an output item as FilteredOutput does: CreateOutput, CreateFile,
// Start, Write in chunks of chunkBytes (an odd size tests partial frames), Stop.
inline WriteResult writeThrough(const ManagerLibrary& library, int itemIndex, const std::string& path, const Pcm& pcm,
                                std::size_t chunkBytes = 65535)
{
    // Without the item, the output caps or one of the three interfaces, ok stays false and message
    // stays empty.
    WriteResult result;
    auto item = library.item(itemIndex);
    if (!item)
        return result;
    Com<apm::IOutputCaps> caps;
    item->QueryInterface(apm::IID_IOutputCaps, caps.slot());
    if (!caps)
        return result;
    // The caps object's message at the moment of the call, or empty when there is none or it is
    // clear.
    auto message = [&] {
        auto m = queryAs<apm::IPluginMessage>(static_cast<apm::ICapsState*>(caps.get()), apm::IID_IPluginMessage);
        return m && !m->IsClear() ? std::string(m->Text()) : std::string();
    };
    Com<apm::IUnknown> filter;
    apm::StreamFormat format = pcm.format;
    // format starts as the signal's format and is passed by pointer, so the plug-in can change it;
    // the change is stored in fileFormat.
    const bool created = library.manager()->CreateOutput(caps.get(), filter.out(), &format, 0);
    result.fileFormat = format;
    if (!created || !filter) {
        result.message = message();
        return result;
    }
    auto file = queryAs<apm::IOutputFile>(filter.get(), apm::IID_IOutputFile);
    auto writer = queryAs<apm::IDataWriter>(filter.get(), apm::IID_IDataWriter);
    auto control = queryAs<apm::IStreamControl>(filter.get(), apm::IID_IStreamControl);
    if (!file || !writer || !control)
        return result;
    if (!file->CreateFile(path.c_str())) {
        result.message = message();
        return result;
    }
    if (!control->Start(0)) {
        result.message = message();
        return result;
    }
    // Chunks are cut by bytes, not frames, so a chunk may end inside a frame. For 80,000 bytes at
    // 10007 per chunk: seven writes of 10007 and one of 9951.
    for (std::size_t offset = 0; offset < pcm.bytes.size(); offset += chunkBytes) {
        const auto n = static_cast<std::uint32_t>(std::min(chunkBytes, pcm.bytes.size() - offset));
        if (!writer->Write(pcm.bytes.data() + offset, n)) {
            result.message = message();
            // The stream is still stopped after a failed write so the plug-in can close the file;
            // the message is read before that Stop.
            control->Stop(0);
            return result;
        }
    }
    // The result comes from Stop, so a failure while finishing the file counts as a failed write.
    result.ok = control->Stop(0);
    if (!result.ok)
        result.message = message();
    return result;
}

struct ReadResult {
    bool ok = false;
    // Set only when OpenInput fails and hands back an error object.
    std::string error;   // the manager's text of a failed open
    // Set when an opened stream carries a message that is not clear, such as a warning about a
    // short file.
    std::string notice;  // a message of an opened file
    apm::ErrorCode code = apm::Error_None;
    Pcm pcm;
    std::int64_t totalBytes = 0;
    int itemIndex = -1;
    std::string description;
};

// Reads a whole file as FilteredInput does: OpenInput (path, 0, out, -1, 4096, 0, out
// error), the three interfaces, Start (0), then reads of readBytes each until the total.
inline ReadResult readThrough(const ManagerLibrary& library, const std::string& path, std::uint32_t readBytes = 65535)
{
    ReadResult result;
    Com<apm::IUnknown> stream;
    Com<apm::IPluginError> error;
    // The arguments follow FilteredInput: flags 0, -1 for any plug-in, 4096 for the buffer, then 0
    // and the error out-parameter.
    if (!library.manager()->OpenInput(path.c_str(), 0, stream.out(), -1, 4096, 0, error.out())) {
        if (error) {
            result.error = error->Text();
            result.code = static_cast<apm::ErrorCode>(error->Code());
        }
        return result;
    }
    auto info = queryAs<apm::IInputData>(stream.get(), apm::IID_IInputData);
    auto seeker = queryAs<apm::IFrameSeek>(stream.get(), apm::IID_IFrameSeek);
    auto control = queryAs<apm::IStreamControl>(stream.get(), apm::IID_IStreamControl);
    // The seeker is not used here, but a stream without it counts as a failure, as FilteredInput
    // needs all three.
    if (!info || !seeker || !control || !control->Start(0))
        return result;
    auto errorInfo = queryAs<apm::IPluginError>(stream.get(), apm::IID_IPluginError);
    // The message is reached through the stream's error interface; an empty errorInfo gives an
    // empty message and no notice.
    auto message = queryAs<apm::IPluginMessage>(errorInfo.get(), apm::IID_IPluginMessage);
    if (message && !message->IsClear())
        result.notice = message->Text();
    info->GetFormat(&result.pcm.format);
    result.totalBytes = info->TotalBytes();
    result.itemIndex = info->ItemIndex();
    result.description = info->Description();
    // The buffer is sized from TotalBytes() up front; a stream that delivers less leaves ok false
    // instead of shrinking it.
    result.pcm.bytes.resize(static_cast<std::size_t>(result.totalBytes));
    std::size_t done = 0;
    while (done < result.pcm.bytes.size()) {
        // Each read asks for at most readBytes and never past the remaining space; with 18006
        // bytes and readBytes 5 the last read asks for 1.
        const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(readBytes, result.pcm.bytes.size() - done));
        std::uint32_t got = 0;
        // A read that succeeds with 0 bytes would never advance done, so it ends the loop as a
        // failure.
        if (!info->Read(result.pcm.bytes.data() + done, want, &got) || got == 0)
            return result; // short: ok stays false
        done += got;
    }
    // At the end a read reports failure and delivers nothing.
    std::uint8_t extra[16];
    // Starts at 99 so the check below proves Read set it to 0 instead of leaving it alone.
    std::uint32_t got = 99;
    EXPECT_FALSE(info->Read(extra, sizeof extra, &got));
    EXPECT_EQ(got, 0u);
    control->Stop(0);
    result.ok = true;
    return result;
}

// Runs a program and waits for it; its exit code (-1 when it could not start).
inline int run(const std::vector<std::string>& argv, bool quiet = true)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        // Only when quiet: the child's output and errors go to /dev/null so test logs stay
        // readable.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks the program up on PATH; a non-zero return means the child never ran.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the exit status is not lost.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool haveSox()
{
    // sox is probed once per process and the answer reused by later calls.
    static const bool present = run({"sox", "--version"}) == 0;
    return present;
}

// sox is needed for fixtures made by another program (Debian packages sox, libsox-fmt-all).
#define REQUIRE_SOX()                                                                                    \
    do {                                                                                                 \
        if (!::quen::test::haveSox())                                                                    \
            FAIL() << "sox is not installed: install the Debian packages sox and libsox-fmt-all";        \
    } while (0)

// Reads until read returns 0 or -1, so an error part-way gives the bytes so far, and a file that
// cannot be opened gives an empty vector.
inline std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    std::uint8_t buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    ::close(fd);
    return bytes;
}

inline bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Creates or truncates with mode 0644; an empty vector leaves an empty file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A single write call: ok only when it wrote every byte at once, with no retry of a short
    // write.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

inline bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Runs body in a forked child (as the user "nobody" when asRoot is false and we are root,
// so that permissions apply); the child's exit code: 0 when every check in it held.
inline int inChild(const std::function<int()>& body, bool dropRoot)
{
    // The child ends with _exit, so it runs no atexit handlers or static destructors of the test
    // process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (dropRoot && ::geteuid() == 0) {
            // The group is changed first, because after setuid gives up root the process may no
            // longer change its group; 90 marks this step failing.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(90);
        }
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives 100 plus the signal number, so it cannot be mistaken for 0
    // or for the body's small codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Worst absolute difference and signal-to-error ratio in dB of two equally long signals
// after shifting b by lag frames.
struct Comparison {
    // Largest absolute difference over all compared samples, in full-scale units.
    double maxError = 0;
    double snrDb = 0;
};
// Only as many frames as both sides have are compared, and the channel count comes from a. With
// lag 3, a[f] is matched with b[f + 3]; with lag -3, f starts at 3 so b's index never goes below
// 0.
inline Comparison compare(const Pcm& a, const Pcm& b, std::int64_t lag = 0)
{
    Comparison result;
    const std::uint32_t channels = a.format.channels;
    const std::int64_t frames = std::min(a.frames(), b.frames() - std::max<std::int64_t>(lag, 0));
    double signal = 0, error = 0;
    for (std::int64_t f = std::max<std::int64_t>(0, -lag); f < frames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c) {
            const double x = a.sample(static_cast<std::size_t>(f * channels + c));
            const double y = b.sample(static_cast<std::size_t>((f + lag) * channels + c));
            signal += x * x;
            error += (x - y) * (x - y);
            result.maxError = std::max(result.maxError, std::fabs(x - y));
        }
    // Identical signals have no error and report 200 dB instead of dividing by zero.
    result.snrDb = error > 0 ? 10 * std::log10(signal / error) : 200;
    return result;
}

} // namespace quen::test
