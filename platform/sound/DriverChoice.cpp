// Which driver the process uses, chosen once on first use: the virtual driver until ALSA
// joins.

#include <cstdlib>
#include <cstring>

#include "platform/sound/Sound.h"
#include "platform/sound/virtual/VirtualDriver.h"

namespace quen::sound {
namespace {

std::unique_ptr<Driver> ChooseDriver()
{
    return MakeDriver("virtual");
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
    return nullptr;
}

} // namespace quen::sound
