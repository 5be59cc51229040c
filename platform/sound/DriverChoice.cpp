// Which driver the process uses: QUEN_SOUND names it ("alsa" or "virtual"); without it
// (or with another value) ALSA when its default device opens for playback, else the
// virtual driver. Chosen once, on first use.

#include <cstdlib>
#include <cstring>

#include "platform/sound/Sound.h"
#include "platform/sound/alsa/AlsaDriver.h"
#include "platform/sound/virtual/VirtualDriver.h"

namespace quen::sound {
namespace {

std::unique_ptr<Driver> ChooseDriver()
{
    const char* chosen = std::getenv("QUEN_SOUND");
    if (chosen != nullptr) {
        if (auto driver = MakeDriver(chosen))
            return driver;
    }
    return MakeDriver(AlsaDefaultOutputAnswers() ? "alsa" : "virtual");
}

} // namespace

Driver& CurrentDriver()
{
    static const std::unique_ptr<Driver> driver = ChooseDriver();
    return *driver;
}

std::unique_ptr<Driver> MakeDriver(const std::string& name)
{
    if (name == "virtual")
        return MakeVirtualDriverImpl(std::nullopt);
    if (name == "alsa")
        return MakeAlsaDriverImpl(std::nullopt);
    return nullptr;
}

} // namespace quen::sound
