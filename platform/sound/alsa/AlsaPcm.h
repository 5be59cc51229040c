#pragma once
// Opening an ALSA PCM for one of our devices: interleaved samples in the caller's format
// (the rate exactly), periods of about 10 ms and a buffer of about four, blocking reads and
// writes. Refusals come back as the device calls' results.

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

#include "platform/sound/Sound.h"

namespace quen::sound {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct PcmSetup {
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_uframes_t bufferFrames = 0;
    bool canPause = false;
};

// Allocated for a busy device, BadDevice for a name ALSA does not know, BadFormat for a
// format the device refuses, Error otherwise.
Result OpenPcm(const std::string& name, snd_pcm_stream_t stream, const PcmFormat& format, PcmHandle& pcm,
    PcmSetup& setup);

// ALSA's library prints its own errors to stderr (e.g. for every probe of "default" on a
// machine without a card); ours come back as results instead. Done once per process.
void SilenceAlsaErrors();

} // namespace quen::sound
