#pragma once
// The process's registry: the user hive and the machine hive, opened on first use.
//
// Places: $QUEN_REGISTRY_DIR/{user,machine}-registry.db when that variable is set;
// otherwise the user hive under $XDG_CONFIG_HOME/quen-wave-editor/ and the machine hive
// in etc/quen-wave-editor/ beside the platform library's lib/ folder (the install prefix,
// or the build tree).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Hive.h"

namespace quen::registry {

enum class HiveId { CurrentUser, LocalMachine };

class Registry {
public:
    static Registry& current();

    Hive& hive(HiveId id);
    // Closes both hives; the next use opens them again from the environment. Lets a test
    // point the registry at a fresh folder.
    void reopen();

    static std::string userHivePath();
    static std::string machineHivePath();

private:
    Registry() = default;
    std::mutex m_mutex;
    std::unique_ptr<Hive> m_user;
    std::unique_ptr<Hive> m_machine;
};

// An open key of a hive, named by its backslash path.
class RegistryKey {
public:
    // The key, or nothing when it does not exist (and create is false or creation failed).
    static std::optional<RegistryKey> open(HiveId hive, const std::string& path, bool create = false);

    const std::string& path() const { return m_path; }

    // A value of the other type, or a missing value, reads as the default.
    std::uint32_t readInt(const std::string& name, std::uint32_t defaultValue) const;
    std::string readString(const std::string& name, const std::string& defaultValue) const;
    std::optional<Value> read(const std::string& name) const;
    bool writeInt(const std::string& name, std::uint32_t value) const;
    bool writeString(const std::string& name, const std::string& value) const;
    bool deleteValue(const std::string& name) const;

    std::vector<std::string> subKeys() const;
    std::vector<NamedValue> values() const;
    std::optional<RegistryKey> subKey(const std::string& name, bool create = false) const;
    bool deleteSubKey(const std::string& name) const;

private:
    RegistryKey(Hive& hive, std::string path) : m_hive(&hive), m_path(std::move(path)) {}
    Hive* m_hive;
    std::string m_path;
};

} // namespace quen::registry
