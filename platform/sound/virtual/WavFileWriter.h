#pragma once
// A PCM WAV file written as a device plays: the header goes out at creation with empty
// sizes, the samples are appended as they come and the sizes are filled in when the writer
// is destroyed. Only one writer at a time per path in this process: a second one for a
// path that is being written is not created (two devices would interleave their data).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/Sound.h"

namespace quen::sound {

class WavFileWriter {
public:
    // Null (with one line on stderr) when the file cannot be created or is already being
    // written by another device.
    static std::unique_ptr<WavFileWriter> Create(const std::string& path, const PcmFormat& format);
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Appends bytes. After a write error, or once the data would pass what a RIFF size can
    // hold, it appends nothing more (one line on stderr); playing goes on.
    void Append(const std::uint8_t* data, std::size_t length);

private:
    WavFileWriter(int fd, std::string path);
    bool WriteAll(const std::uint8_t* data, std::size_t length);
    void Finish();

    int m_fd;
    std::string m_path;
    std::uint64_t m_dataBytes = 0;
    bool m_failed = false;
};

} // namespace quen::sound
