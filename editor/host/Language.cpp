#include "editor/host/Language.h"

#include "editor/resources/Resources.h"
#include "platform/registry/Profile.h"

namespace quen::host {

std::string currentLanguage()
{
    return resources::LanguageSetting();
}

void storeLanguage(const std::string& language)
{
    registry::Profile().writeString("General", "Language", language);
}

std::string loadString(std::uint32_t id)
{
    return resources::loadString(id, currentLanguage());
}

} // namespace quen::host
