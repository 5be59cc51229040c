#pragma once
// Wave devices: outputs and inputs listed by index with their names, −1 the default device
// ("wave mapper"), and a mixer per device.
//
// An output is opened with a PCM format and a completion callback. Buffers handed to it are
// played in the order given and come back through the callback, on the driver's own thread,
// in that order; Reset and Close hand back every buffer still queued (marked done, not
// played). Its position is the number of frames played since it was opened. An input is
// opened the same way; it is given empty buffers, fills them in order and hands them back
// through the callback once Start was called.
//
// Two drivers stand behind these calls: ALSA, and a virtual device that plays into and
// records from files paced by its own clock (QUEN_VIRTUAL_OUT, QUEN_VIRTUAL_IN,
// QUEN_VIRTUAL_SPEED). QUEN_SOUND chooses ("alsa" or "virtual"); without it ALSA is used
// when one of its devices answers, else the virtual driver.
//
// A buffer belongs to the device from the call that hands it over until its callback; the
// callback must not block for long and must not call back into the device except through
// the thread-safe queries (Position, Queued).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quen::sound {

constexpr int kDefaultDevice = -1;

// Result codes of the device calls (0 = success).
enum class Result : int {
    Ok = 0,
    BadDevice = 2,      // no device with that index
    Allocated = 4,      // the device is in use and cannot be opened twice
    BadFormat = 32,     // the device does not take that format
    NotOpen = 5,        // the call needs an open device
    StillPlaying = 33,  // a buffer is still queued (Close of an input without Reset)
    Error = 1,          // any other failure of the driver
};

struct PcmFormat {
    std::uint32_t sampleRate = 44100;
    std::uint16_t channels = 2;
    std::uint16_t bitsPerSample = 16; // 8 (unsigned), 16, 24 (packed), 32; little endian
    std::uint32_t BlockAlign() const { return std::uint32_t{channels} * bitsPerSample / 8; }
};

// One buffer handed to a device. The device reads bytes [0, length) of an output buffer and
// fills bytes [0, length) of an input buffer (recorded = what it filled, a whole number of
// frames). done is set before the buffer is handed back.
struct WaveBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t recorded = 0;
    bool done = false;
    void* user = nullptr; // the caller's own
};

using BufferCallback = std::function<void(WaveBuffer& buffer)>;

struct DeviceInfo {
    std::string name;
    std::uint16_t maxChannels = 2;
};

class WaveOut {
public:
    virtual ~WaveOut() = default;
    // Queues buffer; it comes back through the callback once played (or on Reset/Close).
    virtual Result Write(WaveBuffer& buffer) = 0;
    // Frames played since open (what has left the speaker side of the device's queue).
    virtual std::int64_t Position() const = 0;
    // Hands back every queued buffer (done, through the callback, before Reset returns)
    // and sets the position back to 0.
    virtual Result Reset() = 0;
    virtual Result Pause() = 0;
    virtual Result Restart() = 0;
    // Counted underruns since open (recovered, never fatal).
    virtual std::uint32_t Underruns() const = 0;
    // Buffers handed over and not yet handed back (thread-safe).
    virtual std::size_t Queued() const = 0;
};

class WaveIn {
public:
    virtual ~WaveIn() = default;
    // Queues an empty buffer that comes back filled.
    virtual Result AddBuffer(WaveBuffer& buffer) = 0;
    virtual Result Start() = 0;
    // Stops recording and hands back every queued buffer (the one being filled with what
    // it holds) before it returns.
    virtual Result Reset() = 0;
    // Frames recorded since Start.
    virtual std::int64_t Position() const = 0;
    virtual std::uint32_t Overruns() const = 0;
    // Buffers handed over and not yet handed back (thread-safe).
    virtual std::size_t Queued() const = 0;
};

// A device's mixer. Output volume is two 16-bit halves: left in the low word, right in the
// high word, 0xFFFF full scale. The virtual output scales what it plays by its volume.
class Mixer {
public:
    virtual ~Mixer() = default;
    virtual bool GetOutputVolume(std::uint32_t& volume) const = 0;
    virtual bool SetOutputVolume(std::uint32_t volume) = 0;
    // The line that carries the wave output alone (ALSA: the card's "PCM" element), for
    // devices whose main volume does not reach what is played; false where the device has
    // no such line (its volume is then unchanged).
    virtual bool GetWaveSourceVolume(std::uint32_t& volume) const
    {
        (void)volume;
        return false;
    }
    virtual bool SetWaveSourceVolume(std::uint32_t volume)
    {
        (void)volume;
        return false;
    }
    // The input's sources (e.g. "Mic", "Line"); the selected one is index SelectedSource().
    virtual std::vector<std::string> InputSources() const = 0;
    virtual int SelectedSource() const = 0;
    virtual bool SelectSource(int index) = 0;
    // Volume of one input source, 0..0xFFFF.
    virtual bool SetSourceVolume(int index, std::uint16_t volume) = 0;
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual const char* Name() const = 0; // "alsa" or "virtual"
    virtual std::vector<DeviceInfo> Outputs() = 0;
    virtual std::vector<DeviceInfo> Inputs() = 0;
    // device is an index into Outputs(), or kDefaultDevice. On failure out stays empty.
    virtual Result OpenOutput(int device, const PcmFormat& format, BufferCallback done,
        std::unique_ptr<WaveOut>& out) = 0;
    virtual Result OpenInput(int device, const PcmFormat& format, BufferCallback filled,
        std::unique_ptr<WaveIn>& in) = 0;
    // The mixer of an output (isInput false) or input device; null when it has none.
    virtual std::unique_ptr<Mixer> OpenMixer(int device, bool isInput) = 0;
};

// The process's driver, chosen on first use as described above (thread-safe).
Driver& CurrentDriver();
// Drivers by name, for tests: "virtual" or "alsa" (null for any other name).
std::unique_ptr<Driver> MakeDriver(const std::string& name);

// The virtual driver's settings. The virtual driver of CurrentDriver() and MakeDriver reads
// them from the environment at each open; one from MakeVirtualDriver keeps those given.
struct VirtualOptions {
    double speed = 1.0;     // QUEN_VIRTUAL_SPEED: times faster than real time, above 0
    std::string outputFile; // QUEN_VIRTUAL_OUT: WAV file receiving what is played; empty: none
    std::string inputFile;  // QUEN_VIRTUAL_IN: WAV file recorded from, looped; empty: the sine
};
// The QUEN_VIRTUAL_* variables; a speed that is not a finite number above 0 counts as 1.
VirtualOptions VirtualOptionsFromEnvironment();
std::unique_ptr<Driver> MakeVirtualDriver(const VirtualOptions& options);
// An ALSA driver whose outputs and inputs are exactly these PCM names (e.g. "null"), the
// first one also the default device, instead of ALSA's device hints.
std::unique_ptr<Driver> MakeAlsaDriver(std::vector<std::string> pcmNames);

} // namespace quen::sound
