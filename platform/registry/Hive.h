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

// How a hive's file keeps its transactions. A write-ahead log lets readers and a writer of
// several processes go on at once (the user's hive); a rollback journal leaves no companion
// files beside the hive between writes, so an installed hive in a folder nobody but its
// installer may write is read as it is (the machine's hive).
enum class Journal { WriteAhead, Rollback };

class Hive {
public:
    // Opens or creates the database at path. A corrupt database is moved aside (its name
    // gains ".corrupt-" and a timestamp) and a fresh one started; an unreadable one is left
    // alone and the hive runs empty in memory. Either way one warning goes to stderr.
    // A hive the process may not write (the file or its folder) is opened read-only: reads
    // work, writes are refused with one warning.
    //
    // No call waits long for another process: a value written or deleted while another
    // connection holds the hive's write lock is kept by this object (its reads see it) and
    // written with the next write that gets through, or when the hive closes (then waiting
    // up to two seconds, and warning once if even that fails).
    explicit Hive(std::string path, Journal journal = Journal::WriteAhead);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::string& path() const { return m_path; }
    // False while the hive runs in memory because its file could not be used.
    bool isPersistent() const { return m_persistent; }
    bool isReadOnly() const { return m_readOnly; }
    // Writes the changes kept while the hive was locked, waiting up to waitMs for the lock;
    // true when none is left.
    bool flush(int waitMs);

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

    enum class OpenOutcome { Ok, Corrupt, Unusable, Busy };
    // A value written (or, without a value, deleted) while the hive was locked.
    struct PendingWrite {
        std::string keyPath;
        std::string lowerKey; // joined lower-case parts, as the key cache has them
        std::string name;
        std::optional<Value> value;
    };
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
    // With m_mutex held. Begins a write, waiting at most waitMs for another connection's
    // lock; Busy when it is still held.
    int tryBeginWrite(int waitMs);
    // Within a write transaction.
    bool putValue(const std::vector<std::string>& parts, const std::string& name, const Value& value);
    bool removeValue(const std::vector<std::string>& parts, const std::string& name, bool* removed);
    // With m_mutex held: writes the kept changes if the lock is free within waitMs.
    bool flushPending(int waitMs);
    // With m_mutex held: a write that found the hive locked is kept.
    void keep(const std::string& keyPath, const std::string& name, std::optional<Value> value);
    // The newest kept change of a value, if any.
    const PendingWrite* pendingFor(const std::string& lowerKey, const std::string& name) const;
    bool refusedAsReadOnly();
    bool commit();
    void rollback();
    sqlite3_stmt* prepared(const char* sql);

    std::string m_path;
    Journal m_journal;
    bool m_persistent = true;
    bool m_readOnly = false;
    std::vector<PendingWrite> m_pending;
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
