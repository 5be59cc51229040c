#pragma once
// One registry hive: a tree of keys (backslash paths, letter case ignored as the system's
// registry does) holding named values that are 32-bit integers or texts. Stored in one
// SQLite database (WAL, busy timeout) so threads and processes read and write it safely.
//
// Reads are served from a cache that is dropped whenever another connection has committed
// (SQLite's data version), so the editor may read profile values while painting.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quen::registry {

// The system's value type numbers.
enum class ValueType : std::uint32_t { String = 1, Integer = 4 };

using Value = std::variant<std::uint32_t, std::string>;

struct NamedValue {
    std::string name;
    Value value;
};

class Hive {
public:
    // Opens or creates the database at path. A corrupt database is moved aside (its name
    // gains ".corrupt-" and a timestamp) and a fresh one started; an unreadable one is left
    // alone and the hive runs empty in memory. Either way one warning goes to stderr.
    explicit Hive(std::string path);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::string& path() const { return m_path; }
    // False while the hive runs in memory because its file could not be used.
    bool isPersistent() const { return m_persistent; }

    bool keyExists(const std::string& keyPath);
    bool createKey(const std::string& keyPath);
    // Deletes the key with all its sub-keys and values.
    bool deleteKey(const std::string& keyPath);

    std::optional<Value> readValue(const std::string& keyPath, const std::string& name);
    // Creates the key when it is missing.
    bool writeValue(const std::string& keyPath, const std::string& name, const Value& value);
    bool deleteValue(const std::string& keyPath, const std::string& name);

    std::vector<std::string> subKeys(const std::string& keyPath);
    std::vector<NamedValue> values(const std::string& keyPath);

private:
    struct CacheEntry {
        bool present = false;
        Value value;
    };

    enum class OpenOutcome { Ok, Corrupt, Unusable };
    void openDatabase();
    OpenOutcome tryOpen(const std::string& file);
    void closeDatabase();
    bool moveAside();
    void warnOnce(const std::string& text);
    void noteFailure(int resultCode);

    // With m_mutex held.
    void dropCacheIfChanged();
    std::optional<std::int64_t> findKeyId(const std::vector<std::string>& parts);
    std::optional<std::int64_t> createKeyChain(const std::vector<std::string>& parts);
    bool beginWrite();
    bool commit();
    void rollback();
    sqlite3_stmt* prepared(const char* sql);

    std::string m_path;
    bool m_persistent = true;
    bool m_warned = false;
    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements; // by SQL literal
    std::int64_t m_dataVersion = -1;
    std::unordered_map<std::string, std::int64_t> m_keyIds;         // lower-case path -> id
    std::unordered_map<std::string, CacheEntry> m_valueCache;        // id + '\0' + lower name
    std::mutex m_mutex;
};

// The parts of a backslash path, empty parts dropped ("A\\B\\" -> {"A", "B"}).
std::vector<std::string> splitKeyPath(const std::string& keyPath);

} // namespace quen::registry
