#pragma once
// The document most benchmarks measure: a 16-bit stereo tone written to a raw file in the
// run's folder and attached as a source, its peaks built.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchSupport.h"
#include "editor/audio/PCMAudio.h"
#include "platform/base/File.h"

namespace quen::bench {

// Null, after a line on standard error, when the file cannot be made or attached.
inline std::shared_ptr<audio::CPCMAudio> toneSource(const std::string& folder, const std::string& name,
    std::uint32_t rate, std::int64_t frames)
{
    const std::string path = folder + name;
    {
        platform::File file(path, platform::File::Create | platform::File::ReadWrite);
        writeToneFrames(file, frames);
    }
    audio::SourceServices services;
    services.peakFolder = folder;
    services.tempFolder = folder;
    auto io = audio::FileIO::Open(path, platform::File::Read, 0);
    auto source = audio::CPCMAudio::Create(services);
    if (io)
        io->format = audio::WaveFormat::Pcm(rate, 16, 2);
    if (!io || !source->Attach(std::move(io))) {
        std::fprintf(stderr, "cannot open the source %s\n", path.c_str());
        return nullptr;
    }
    return source;
}

} // namespace quen::bench
