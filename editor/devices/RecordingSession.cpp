#include "editor/devices/RecordingSession.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#include "editor/audio/PeakFiles.h"
#include "editor/audio/WaveFormat.h"
#include "editor/devices/WaveInRecorder.h"
#include "editor/devices/WaveOutPlayer.h"
#include "platform/base/FileError.h"
#include "platform/base/Paths.h"
#include "platform/base/Time.h"

namespace quen::devices {

namespace {

void put16(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v)
{
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

// A new file "audio<tick>.wav" in folder; the tick is raised while the name is taken.
std::unique_ptr<platform::File> createRawFile(const std::string& folder, std::string& path, std::string& why)
{
    std::uint32_t tick = platform::tickCount();
    for (int attempt = 0; attempt < 100000; ++attempt, ++tick) {
        const std::string name = folder + "audio" + std::to_string(tick) + ".wav";
        try {
            auto file = std::make_unique<platform::File>(name, platform::File::CreateNew | platform::File::ReadWrite);
            path = name;
            return file;
        } catch (const platform::FileError& error) {
            if (error.cause() != platform::FileError::AlreadyExists) {
                why = std::error_code(error.systemError(), std::generic_category()).message();
                return nullptr;
            }
        }
    }
    return nullptr;
}

std::mutex g_rawFilesMutex;
std::set<std::string> g_rawFiles; // every raw file this process made

} // namespace

bool CRecordingSession::IsRawFileOfThisProcess(const std::string& path)
{
    std::lock_guard lock(g_rawFilesMutex);
    return g_rawFiles.count(path) != 0;
}

std::uint32_t RecordingFramesPerBuffer(std::uint32_t rate)
{
    const std::uint64_t frames = std::uint64_t{rate} * 65 / 1000;
    return static_cast<std::uint32_t>(frames / 256 * 256 + 256);
}

CRecordingSession::CRecordingSession(Options options)
    : m_options(std::move(options)), m_framesPerBuffer(RecordingFramesPerBuffer(m_options.format.sampleRate))
{
    m_peak[0].store(0.0f);
    m_peak[1].store(0.0f);
}

CRecordingSession::~CRecordingSession()
{
    Stop();
}

bool CRecordingSession::CreateStreams(std::optional<audio::AudioMessage>* message)
{
    const sound::PcmFormat& f = m_options.format;
    const bool bitsOk = f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
    if (m_raw || !bitsOk || f.channels == 0 || f.sampleRate == 0)
        return false;
    std::string why;
    auto file = createRawFile(m_options.tempFolder, m_rawPath, why);
    if (!file) {
        if (message)
            *message = audio::AudioMessage{audio::msg::CannotCreateTempFile,
                why.empty() ? m_options.tempFolder : m_options.tempFolder + " (" + why + ")"};
        std::string ignored;
        file = createRawFile(platform::tempFolder(), m_rawPath, ignored);
        if (!file)
            return false;
    }
    {
        std::lock_guard lock(g_rawFilesMutex);
        g_rawFiles.insert(m_rawPath);
    }
    auto raw = std::make_unique<audio::FileIO>(std::move(file), kWavHeaderBytes);
    raw->format = audio::WaveFormat::Pcm(f.sampleRate, f.bitsPerSample, f.channels);
    raw->deleteOnClose = true;
    m_raw = std::move(raw);
    WriteWavHeader(0);

    const audio::CPeakFileManager peakFiles(m_options.peakFolder);
    auto peaks = peakFiles.CreatePeakFile(std::string());
    if (!peaks)
        peaks = audio::CPeakFileManager::CreateMemoryPeaks(std::string());
    if (!peaks) {
        m_raw.reset();
        return false;
    }
    peaks->format = m_raw->format;
    m_peaks = std::move(peaks);
    m_raw->Seek(0);
    m_peaks->Seek(0);
    return true;
}

void CRecordingSession::WriteWavHeader(std::int64_t frames)
{
    if (frames == m_headerFrames || !m_raw || !m_raw->GetFile())
        return;
    const sound::PcmFormat& f = m_options.format;
    const std::uint32_t data = static_cast<std::uint32_t>(frames * f.BlockAlign());
    std::uint8_t h[kWavHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, f.channels);
    put32(h + 24, f.sampleRate);
    put32(h + 28, f.sampleRate * f.BlockAlign());
    put16(h + 32, f.BlockAlign());
    put16(h + 34, f.bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    platform::File& file = *m_raw->GetFile();
    try {
        file.seek(0);
        file.write(h, sizeof h);
        m_headerFrames = frames;
    } catch (const platform::FileError&) {
        // The samples are what matters; the header is tried again with the next buffer.
    }
    m_raw->Seek(m_raw->GetPosition());
}

void CRecordingSession::Start()
{
    if (m_thread || !m_raw || !m_peaks)
        return;
    m_stop.store(false);
    m_finished.store(false);
    m_thread = std::make_unique<platform::Thread>([this] { return Run(); });
}

void CRecordingSession::Stop()
{
    m_stop.store(true, std::memory_order_release);
    m_standby.store(true, std::memory_order_release);
    m_thread.reset(); // waits for the thread
}

void CRecordingSession::ToEnd()
{
    const std::int64_t largest = m_largest.load(std::memory_order_acquire);
    if (largest > 0)
        m_seekRequest.store(largest, std::memory_order_release);
}

std::int64_t CRecordingSession::FramesRecorded() const
{
    const std::int64_t pending = m_seekRequest.load(std::memory_order_acquire);
    return pending >= 0 ? pending : m_frames.load(std::memory_order_acquire);
}

float CRecordingSession::InputPeak(int channel) const
{
    return m_peak[channel == 0 ? 0 : 1].load(std::memory_order_relaxed);
}

std::string CRecordingSession::WriteFailureText() const
{
    const int error = m_writeError.load(std::memory_order_acquire);
    return error ? std::error_code(error, std::generic_category()).message() : std::string();
}

void CRecordingSession::ApplySeek()
{
    const std::int64_t to = m_seekRequest.exchange(-1, std::memory_order_acq_rel);
    if (to < 0)
        return;
    const std::int64_t recordBytes = audio::CPeakFileManager::RecordSize(m_raw->format);
    m_raw->Seek(static_cast<std::int32_t>(to * m_raw->format.blockAlign));
    m_peaks->Seek(static_cast<std::int32_t>(to / audio::CPeakFileManager::kFramesPerPeak * recordBytes));
    m_frames.store(to, std::memory_order_release);
}

bool CRecordingSession::StoreBuffer(const std::uint8_t* raw, const float* peakRecords, std::uint32_t peakBytes)
{
    const std::uint32_t bytes = m_framesPerBuffer * m_raw->format.blockAlign;
    if (!m_raw->Write(raw, bytes)) {
        m_writeError.store(m_raw->LastError() ? m_raw->LastError() : ENOSPC, std::memory_order_release);
        // A partly written buffer is not kept: the file ends with the last whole one.
        const auto kept = static_cast<std::int32_t>(m_largest.load() * m_raw->format.blockAlign);
        try {
            m_raw->GetFile()->setLength(kWavHeaderBytes + std::int64_t{kept});
        } catch (const platform::FileError&) {
        }
        m_raw->SetFixedSize(kept);
        m_raw->Seek(static_cast<std::int32_t>(m_frames.load() * m_raw->format.blockAlign));
        return false;
    }
    if (!m_peaks->Write(peakRecords, peakBytes)) {
        m_writeError.store(m_peaks->LastError() ? m_peaks->LastError() : ENOSPC, std::memory_order_release);
        return false;
    }
    const std::int64_t frames = m_frames.load(std::memory_order_relaxed) + m_framesPerBuffer;
    m_frames.store(frames, std::memory_order_release);
    if (frames > m_largest.load(std::memory_order_relaxed))
        m_largest.store(frames, std::memory_order_release);
    WriteWavHeader(m_largest.load(std::memory_order_relaxed));
    return true;
}

std::uint32_t CRecordingSession::Run()
{
    const sound::PcmFormat& format = m_options.format;
    const int channels = format.channels;
    const std::uint32_t runs = m_framesPerBuffer / audio::CPeakFileManager::kFramesPerPeak;
    CWaveInRecorder recorder(m_options.driver, format, m_options.inputDevice, m_framesPerBuffer, kInputBuffers);
    CWaveOutPlayer monitor(m_options.driver);
    const bool monitorOpened = monitor.Open(format.sampleRate, channels, format.bitsPerSample, m_options.outputDevice,
        kMonitorBuffers);
    m_monitorOpened.store(monitorOpened, std::memory_order_release);
    std::vector<std::uint8_t> raw(recorder.BufferBytes());
    std::vector<float> samples(std::size_t{m_framesPerBuffer} * channels);
    std::vector<float> peakRecords(std::size_t{runs} * channels * 2);
    const auto peakBytes = static_cast<std::uint32_t>(peakRecords.size() * sizeof(float));

    Failure failure = Failure::None;
    if (recorder.Open() != CWaveInRecorder::Ok)
        failure = Failure::Device;
    while (failure == Failure::None && !m_stop.load(std::memory_order_acquire)) {
        if (recorder.Read(raw.data(), m_options.readWaitMs) != CWaveInRecorder::Ok) {
            failure = Failure::Device;
            break;
        }
        m_captured.fetch_add(1, std::memory_order_acq_rel);
        m_dropped.store(recorder.Overruns(), std::memory_order_release);
        // One min/max record per channel per 256 frames, as the peak files hold them; the
        // meters take the largest magnitude of each channel.
        audio::PeakBuildJob::Summarise(raw.data(), runs, m_raw->format, peakRecords.data());
        float peak[2] = {0.0f, 0.0f};
        for (std::uint32_t r = 0; r < runs; ++r)
            for (int c = 0; c < channels && c < 2; ++c) {
                const float* record = &peakRecords[(std::size_t{r} * channels + c) * 2];
                peak[c] = std::max({peak[c], std::fabs(record[0]), std::fabs(record[1])});
            }
        m_peak[0].store(peak[0], std::memory_order_relaxed);
        m_peak[1].store(channels > 1 ? peak[1] : peak[0], std::memory_order_relaxed);
        // Monitoring never holds the thread up: a block finds room in the output's ring or
        // is left out.
        if (monitorOpened && m_monitor.load(std::memory_order_acquire)
            && monitor.Queued() < kMonitorBuffers - 1) {
            audio::ConvertToFloat(raw.data(), samples.data(), samples.size(), format.bitsPerSample);
            monitor.Write(samples.data(), static_cast<std::int32_t>(m_framesPerBuffer));
        }
        ApplySeek();
        if (!m_standby.load(std::memory_order_acquire) && !StoreBuffer(raw.data(), peakRecords.data(), peakBytes))
            failure = Failure::Write;
    }
    ApplySeek();
    recorder.Close();
    monitor.Close();
    m_failure.store(static_cast<int>(failure), std::memory_order_release);
    if (failure != Failure::None)
        m_stop.store(true, std::memory_order_release);
    m_finished.store(true, std::memory_order_release);
    return 0;
}

std::shared_ptr<audio::CPCMAudio> CRecordingSession::TakeRecording(const audio::SourceServices& services)
{
    Stop();
    const std::int64_t frames = FramesRecorded();
    if (frames <= 0 || !m_raw || !m_peaks)
        return nullptr;
    m_raw->Seek(0);
    m_peaks->Seek(0);
    auto source = audio::CPCMAudio::Create(services);
    if (!source->Attach(std::move(m_raw), std::move(m_peaks)) || source->GetLength() < frames)
        return nullptr;
    return source;
}

void CRecordingSession::Discard()
{
    Stop();
    m_raw.reset();
    m_peaks.reset();
}

} // namespace quen::devices
