#include "platform/sound/alsa/AlsaPcm.h"

#include <cerrno>
#include <mutex>

namespace quen::sound {
namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
struct SwParamsFree {
    void operator()(snd_pcm_sw_params_t* params) const { snd_pcm_sw_params_free(params); }
};

snd_pcm_format_t AlsaFormat(unsigned bits)
{
    switch (bits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

Result OpenFailure(int error)
{
    switch (-error) {
    case EBUSY:
    case EAGAIN:
        return Result::Allocated;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return Result::BadDevice;
    default:
        return Result::Error;
    }
}

} // namespace

void SilenceAlsaErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(IgnoreAlsaError); });
}

Result OpenPcm(const std::string& name, snd_pcm_stream_t stream, const PcmFormat& format, PcmHandle& pcm,
    PcmSetup& setup)
{
    SilenceAlsaErrors();
    pcm.reset();
    // Opened without blocking so that a busy device answers at once instead of waiting
    // for its owner; reads and writes block.
    snd_pcm_t* raw = nullptr;
    int error = snd_pcm_open(&raw, name.c_str(), stream, SND_PCM_NONBLOCK);
    if (error < 0)
        return OpenFailure(error);
    PcmHandle handle(raw);
    if (snd_pcm_nonblock(raw, 0) < 0)
        return Result::Error;

    snd_pcm_hw_params_t* hwRaw = nullptr;
    if (snd_pcm_hw_params_malloc(&hwRaw) < 0)
        return Result::Error;
    const std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree> hw(hwRaw);
    if (snd_pcm_hw_params_any(raw, hwRaw) < 0)
        return Result::Error;
    if (snd_pcm_hw_params_set_access(raw, hwRaw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0
        || snd_pcm_hw_params_set_format(raw, hwRaw, AlsaFormat(format.bitsPerSample)) < 0
        || snd_pcm_hw_params_set_channels(raw, hwRaw, format.channels) < 0
        || snd_pcm_hw_params_set_rate(raw, hwRaw, format.sampleRate, 0) < 0)
        return Result::BadFormat;
    unsigned periodTime = 10000;
    int direction = 0;
    snd_pcm_hw_params_set_period_time_near(raw, hwRaw, &periodTime, &direction);
    snd_pcm_uframes_t period = 0;
    snd_pcm_hw_params_get_period_size(hwRaw, &period, &direction);
    snd_pcm_uframes_t buffer = period * 4;
    snd_pcm_hw_params_set_buffer_size_near(raw, hwRaw, &buffer);
    error = snd_pcm_hw_params(raw, hwRaw);
    if (error < 0)
        return error == -EBUSY ? Result::Allocated : Result::BadFormat;
    snd_pcm_hw_params_get_period_size(hwRaw, &setup.periodFrames, &direction);
    snd_pcm_hw_params_get_buffer_size(hwRaw, &setup.bufferFrames);
    setup.canPause = snd_pcm_hw_params_can_pause(hwRaw) != 0;
    if (setup.periodFrames == 0 || setup.bufferFrames < setup.periodFrames)
        return Result::Error;

    snd_pcm_sw_params_t* swRaw = nullptr;
    if (snd_pcm_sw_params_malloc(&swRaw) < 0)
        return Result::Error;
    const std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree> sw(swRaw);
    // Playback starts once the buffer is full (the output starts it itself for a shorter
    // sound); capture starts when asked.
    const snd_pcm_uframes_t start = stream == SND_PCM_STREAM_PLAYBACK ? setup.bufferFrames : 1;
    if (snd_pcm_sw_params_current(raw, swRaw) < 0 || snd_pcm_sw_params_set_start_threshold(raw, swRaw, start) < 0
        || snd_pcm_sw_params_set_avail_min(raw, swRaw, setup.periodFrames) < 0 || snd_pcm_sw_params(raw, swRaw) < 0)
        return Result::Error;
    if (snd_pcm_prepare(raw) < 0)
        return Result::Error;
    pcm = std::move(handle);
    return Result::Ok;
}

} // namespace quen::sound
