#include "editor/devices/WaveInRecorder.h"

#include <algorithm>
#include <cstring>

namespace quen::devices {

CWaveInRecorder::CWaveInRecorder(sound::Driver* driver, const sound::PcmFormat& format, int device,
    std::uint32_t framesPerBuffer, std::uint16_t bufferCount)
    : m_driver(driver), m_format(format), m_deviceId(device), m_framesPerBuffer(framesPerBuffer),
      m_bufferBytes(framesPerBuffer * format.BlockAlign()), m_bufferCount(std::max<std::uint16_t>(bufferCount, 2))
{
}

CWaveInRecorder::~CWaveInRecorder()
{
    Close();
}

int CWaveInRecorder::Open()
{
    if (m_device)
        return Ok;
    if (m_bufferBytes == 0)
        return OpenFailed;
    sound::Driver& driver = m_driver ? *m_driver : sound::CurrentDriver();
    std::unique_ptr<sound::WaveIn> in;
    const sound::Result opened = driver.OpenInput(m_deviceId, m_format,
        [this](sound::WaveBuffer& buffer) { OnFilled(buffer); }, in);
    if (opened != sound::Result::Ok || !in)
        return OpenFailed;
    m_data.assign(m_bufferCount, std::vector<std::uint8_t>(m_bufferBytes, 0));
    m_headers.assign(m_bufferCount, sound::WaveBuffer{});
    m_consumed = 0;
    m_completed.store(0, std::memory_order_release);
    m_filled.reset();
    m_device = std::move(in);
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        m_headers[i].data = m_data[i].data();
        m_headers[i].length = m_bufferBytes;
        if (m_device->AddBuffer(m_headers[i]) != sound::Result::Ok) {
            Close();
            return OpenFailed;
        }
    }
    if (m_device->Start() != sound::Result::Ok) {
        Close();
        return StartFailed;
    }
    return Ok;
}

void CWaveInRecorder::OnFilled(sound::WaveBuffer&)
{
    m_completed.fetch_add(1, std::memory_order_acq_rel);
    m_filled.set();
}

int CWaveInRecorder::Read(std::uint8_t* destination, std::uint32_t waitMs)
{
    if (!m_device)
        return NotOpen;
    // Every buffer the device handed back is read, the last one before a stop included.
    while (m_completed.load(std::memory_order_acquire) - m_consumed < 1) {
        if (!m_filled.wait(waitMs))
            return TimedOut;
    }
    sound::WaveBuffer& header = m_headers[static_cast<std::size_t>(m_consumed % m_bufferCount)];
    std::memcpy(destination, header.data, m_bufferBytes);
    header.done = false;
    header.recorded = 0;
    ++m_consumed;
    return m_device->AddBuffer(header) == sound::Result::Ok ? Ok : OpenFailed;
}

void CWaveInRecorder::Close()
{
    if (!m_device)
        return;
    m_device->Reset();
    m_device.reset();
    m_headers.clear();
    m_data.clear();
}

} // namespace quen::devices
