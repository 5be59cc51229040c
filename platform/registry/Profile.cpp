#include "platform/registry/Profile.h"

#include "platform/registry/Registry.h"

namespace quen::registry {

namespace {

Hive& userHive() { return Registry::current().hive(HiveId::CurrentUser); }

} // namespace

Profile::Profile(std::string company, std::string application)
    : m_root("Software\\" + company + "\\" + application + "\\")
{
}

int Profile::getInt(const std::string& section, const std::string& entry, int defaultValue) const
{
    const auto value = userHive().readValue(sectionKey(section), entry);
    const auto* number = value ? std::get_if<std::uint32_t>(&*value) : nullptr;
    return number ? static_cast<int>(*number) : defaultValue;
}

std::string Profile::getString(const std::string& section, const std::string& entry,
    const std::string& defaultValue) const
{
    const auto value = userHive().readValue(sectionKey(section), entry);
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text ? *text : defaultValue;
}

bool Profile::writeInt(const std::string& section, const std::string& entry, int value) const
{
    return userHive().writeValue(sectionKey(section), entry, Value(static_cast<std::uint32_t>(value)));
}

bool Profile::writeString(const std::string& section, const std::string& entry, const std::string& value) const
{
    return userHive().writeValue(sectionKey(section), entry, Value(value));
}

} // namespace quen::registry
