#include "platform/registry/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/base/Paths.h"

namespace quen::registry {

namespace {

std::string registryDirOverride()
{
    const char* dir = std::getenv("QUEN_REGISTRY_DIR");
    return dir && *dir ? platform::withTrailingSlash(dir) : std::string();
}

// Marks this library for dladdr.
void registryAnchor() {}

std::string joinKey(const std::string& path, const std::string& name)
{
    if (path.empty())
        return name;
    return path.back() == '\\' ? path + name : path + "\\" + name;
}

} // namespace

Registry& Registry::current()
{
    // The registry is the process's own, like the system's.
    static Registry registry;
    return registry;
}

std::string Registry::userHivePath()
{
    const std::string dir = registryDirOverride();
    if (!dir.empty())
        return dir + "user-registry.db";
    return platform::configFolder() + "quen-wave-editor/user-registry.db";
}

namespace {

std::string installedMachineHivePath()
{
    const std::string libFolder = platform::folderOf(
        platform::modulePathOf(reinterpret_cast<const void*>(&registryAnchor)));
    return libFolder + "../etc/quen-wave-editor/machine-registry.db";
}

// A settings folder named by QUEN_REGISTRY_DIR that is not there yet is made, and its
// machine hive starts as a copy of the installed one (which names the components' folders):
// an empty machine hive would leave the editor without its plug-in manager.
void prepareOverrideFolder()
{
    const std::string dir = registryDirOverride();
    struct stat info {};
    if (dir.empty() || ::stat(dir.c_str(), &info) == 0)
        return;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        return; // the hives then run in memory and say so
    std::filesystem::copy_file(installedMachineHivePath(), dir + "machine-registry.db", error);
}

} // namespace

std::string Registry::machineHivePath()
{
    const std::string dir = registryDirOverride();
    if (!dir.empty())
        return dir + "machine-registry.db";
    return installedMachineHivePath();
}

Hive& Registry::hive(HiveId id)
{
    std::lock_guard lock(m_mutex);
    auto& slot = id == HiveId::CurrentUser ? m_user : m_machine;
    if (!slot && !m_user && !m_machine)
        prepareOverrideFolder();
    if (!slot)
        slot = id == HiveId::CurrentUser ? std::make_unique<Hive>(userHivePath())
                                         : std::make_unique<Hive>(machineHivePath(), Journal::Rollback);
    return *slot;
}

void Registry::reopen()
{
    std::lock_guard lock(m_mutex);
    m_user.reset();
    m_machine.reset();
}

std::optional<RegistryKey> RegistryKey::open(HiveId hiveId, const std::string& path, bool create)
{
    Hive& hive = Registry::current().hive(hiveId);
    if (create ? hive.createKey(path) : hive.keyExists(path))
        return RegistryKey(hive, path);
    return std::nullopt;
}

std::optional<Value> RegistryKey::read(const std::string& name) const
{
    return m_hive->readValue(m_path, name);
}

std::uint32_t RegistryKey::readInt(const std::string& name, std::uint32_t defaultValue) const
{
    const auto value = read(name);
    const auto* number = value ? std::get_if<std::uint32_t>(&*value) : nullptr;
    return number ? *number : defaultValue;
}

std::string RegistryKey::readString(const std::string& name, const std::string& defaultValue) const
{
    const auto value = read(name);
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text ? *text : defaultValue;
}

bool RegistryKey::writeInt(const std::string& name, std::uint32_t value) const
{
    return m_hive->writeValue(m_path, name, Value(value));
}

bool RegistryKey::writeString(const std::string& name, const std::string& value) const
{
    return m_hive->writeValue(m_path, name, Value(value));
}

bool RegistryKey::deleteValue(const std::string& name) const
{
    return m_hive->deleteValue(m_path, name);
}

std::vector<std::string> RegistryKey::subKeys() const { return m_hive->subKeys(m_path); }
std::vector<NamedValue> RegistryKey::values() const { return m_hive->values(m_path); }

std::optional<RegistryKey> RegistryKey::subKey(const std::string& name, bool create) const
{
    const std::string path = joinKey(m_path, name);
    if (create ? m_hive->createKey(path) : m_hive->keyExists(path))
        return RegistryKey(*m_hive, path);
    return std::nullopt;
}

bool RegistryKey::deleteSubKey(const std::string& name) const
{
    return m_hive->deleteKey(joinKey(m_path, name));
}

} // namespace quen::registry
