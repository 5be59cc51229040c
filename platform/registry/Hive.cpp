#include "platform/registry/Hive.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"

namespace quen::registry {

namespace {

constexpr int BusyTimeoutMs = 10000;
constexpr std::int64_t RootKeyId = 0;

const char* const SchemaSql =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  ival INTEGER,"
    "  sval TEXT,"
    "  PRIMARY KEY(key, name)) WITHOUT ROWID;";

std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string joinedLower(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts) {
        out += lowered(part);
        out += '\\';
    }
    return out;
}

std::string cacheKey(std::int64_t keyId, const std::string& name)
{
    return std::to_string(keyId) + '\0' + lowered(name);
}

bool isCorruption(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Resets a prepared statement when the scope ends, so it never holds a read lock.
class StatementScope {
public:
    explicit StatementScope(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~StatementScope()
    {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    sqlite3_stmt* m_stmt;
};

void bindText(sqlite3_stmt* stmt, int index, const std::string& text)
{
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

std::optional<Value> valueFromRow(sqlite3_stmt* stmt, int typeColumn)
{
    const auto type = static_cast<ValueType>(sqlite3_column_int64(stmt, typeColumn));
    std::optional<Value> value; // a type this version does not know reads as missing
    if (type == ValueType::Integer)
        value.emplace(std::in_place_index<0>, static_cast<std::uint32_t>(sqlite3_column_int64(stmt, typeColumn + 1)));
    else if (type == ValueType::String)
        value.emplace(std::in_place_index<1>, columnText(stmt, typeColumn + 2));
    return value;
}

} // namespace

std::vector<std::string> splitKeyPath(const std::string& keyPath)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : keyPath) {
        if (c == '\\') {
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

Hive::Hive(std::string path) : m_path(std::move(path))
{
    openDatabase();
}

Hive::~Hive()
{
    closeDatabase();
}

void Hive::warnOnce(const std::string& text)
{
    if (m_warned)
        return;
    m_warned = true;
    std::fprintf(stderr, "quen registry: %s\n", text.c_str());
}

void Hive::openDatabase()
{
    const OpenOutcome first = tryOpen(m_path);
    if (first == OpenOutcome::Ok)
        return;
    closeDatabase();
    if (first == OpenOutcome::Corrupt && moveAside() && tryOpen(m_path) == OpenOutcome::Ok)
        return;
    closeDatabase();
    if (first != OpenOutcome::Corrupt)
        warnOnce("the registry file \"" + m_path + "\" cannot be used; its settings read as"
            " defaults and changes last only until the program ends");
    m_persistent = false;
    if (tryOpen(":memory:") != OpenOutcome::Ok)
        closeDatabase(); // every operation then answers with its default
}

Hive::OpenOutcome Hive::tryOpen(const std::string& file)
{
    const bool inMemory = file == ":memory:";
    if (!inMemory) {
        // Only a regular file (or none yet) is a hive: opening a FIFO would wait for ever.
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return OpenOutcome::Unusable;
        try {
            platform::createDirectory(platform::folderOf(file));
        } catch (const std::exception&) {
            // the open below fails and says so
        }
    }
    if (sqlite3_open_v2(file.c_str(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
        return OpenOutcome::Unusable;
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    const char* const setup[] = {
        inMemory ? "PRAGMA journal_mode=MEMORY" : "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        SchemaSql,
    };
    for (const char* sql : setup) {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return isCorruption(rc) ? OpenOutcome::Corrupt : OpenOutcome::Unusable;
    }
    // Damage in pages the statements above did not touch shows here, once per process.
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK)
        return isCorruption(sqlite3_errcode(m_db)) ? OpenOutcome::Corrupt : OpenOutcome::Unusable;
    const int step = sqlite3_step(check);
    const bool healthy = step == SQLITE_ROW && columnText(check, 0) == "ok";
    sqlite3_finalize(check);
    if (healthy)
        return OpenOutcome::Ok;
    return step == SQLITE_ROW || isCorruption(step) ? OpenOutcome::Corrupt : OpenOutcome::Unusable;
}

bool Hive::moveAside()
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string aside = m_path + ".corrupt-" + stamp;
    for (int n = 2; platform::fileInfo(aside); ++n)
        aside = m_path + ".corrupt-" + stamp + "-" + std::to_string(n);
    if (::rename(m_path.c_str(), aside.c_str()) != 0) {
        warnOnce("the registry file \"" + m_path + "\" is damaged and cannot be moved aside;"
            " its settings read as defaults");
        return false;
    }
    // The write-ahead log belongs to the damaged file; keep it beside it.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = m_path + suffix;
        if (platform::fileInfo(from))
            ::rename(from.c_str(), (aside + suffix).c_str());
    }
    warnOnce("the registry file \"" + m_path + "\" is damaged; it was kept as \"" + aside
        + "\" and a new one started");
    return true;
}

void Hive::closeDatabase()
{
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_keyIds.clear();
    m_valueCache.clear();
    m_dataVersion = -1;
}
void Hive::noteFailure(int resultCode)
{
    if (isCorruption(resultCode))
        warnOnce("the registry file \"" + m_path + "\" is damaged; its settings read as defaults");
}

sqlite3_stmt* Hive::prepared(const char* sql)
{
    if (!m_db)
        return nullptr;
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        noteFailure(rc);
        return nullptr;
    }
    m_statements.emplace(sql, stmt);
    return stmt;
}

void Hive::dropCacheIfChanged()
{
    sqlite3_stmt* stmt = prepared("PRAGMA data_version");
    if (!stmt)
        return;
    StatementScope scope(stmt);
    if (sqlite3_step(stmt) != SQLITE_ROW)
        return;
    const std::int64_t version = sqlite3_column_int64(stmt, 0);
    if (version != m_dataVersion) {
        m_keyIds.clear();
        m_valueCache.clear();
        m_dataVersion = version;
    }
}

std::optional<std::int64_t> Hive::findKeyId(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return RootKeyId;
    const std::string path = joinedLower(parts);
    if (auto cached = m_keyIds.find(path); cached != m_keyIds.end()) {
        if (cached->second < 0)
            return std::nullopt;
        return cached->second;
    }
    sqlite3_stmt* stmt = prepared("SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    if (!stmt)
        return std::nullopt;
    std::int64_t id = RootKeyId;
    for (const auto& part : parts) {
        StatementScope scope(stmt);
        sqlite3_bind_int64(stmt, 1, id);
        bindText(stmt, 2, part);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) {
            noteFailure(rc);
            id = -1; // remembered as missing until the hive changes
            break;
        }
        id = sqlite3_column_int64(stmt, 0);
    }
    m_keyIds[path] = id;
    if (id < 0)
        return std::nullopt;
    return id;
}

std::optional<std::int64_t> Hive::createKeyChain(const std::vector<std::string>& parts)
{
    sqlite3_stmt* find = prepared("SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    sqlite3_stmt* insert = prepared("INSERT INTO keys(parent, name) VALUES(?1, ?2)");
    if (!find || !insert)
        return std::nullopt;
    std::int64_t id = RootKeyId;
    for (const auto& part : parts) {
        {
            StatementScope scope(find);
            sqlite3_bind_int64(find, 1, id);
            bindText(find, 2, part);
            const int rc = sqlite3_step(find);
            if (rc == SQLITE_ROW) {
                id = sqlite3_column_int64(find, 0);
                continue;
            }
            if (rc != SQLITE_DONE) {
                noteFailure(rc);
                return std::nullopt;
            }
        }
        StatementScope scope(insert);
        sqlite3_bind_int64(insert, 1, id);
        bindText(insert, 2, part);
        const int rc = sqlite3_step(insert);
        if (rc != SQLITE_DONE) {
            noteFailure(rc);
            return std::nullopt;
        }
        id = sqlite3_last_insert_rowid(m_db);
    }
    // Paths remembered as missing may exist now.
    m_keyIds.clear();
    return id;
}

bool Hive::beginWrite()
{
    if (!m_db)
        return false;
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    noteFailure(rc);
    return rc == SQLITE_OK;
}

bool Hive::commit()
{
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return true;
    noteFailure(rc);
    rollback();
    return false;
}

void Hive::rollback()
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // What the cache learnt inside the transaction may not be true any more.
    m_keyIds.clear();
    m_valueCache.clear();
}

bool Hive::keyExists(const std::string& keyPath)
{
    std::lock_guard lock(m_mutex);
    dropCacheIfChanged();
    return findKeyId(splitKeyPath(keyPath)).has_value();
}

bool Hive::createKey(const std::string& keyPath)
{
    std::lock_guard lock(m_mutex);
    if (!beginWrite())
        return false;
    if (!createKeyChain(splitKeyPath(keyPath))) {
        rollback();
        return false;
    }
    return commit();
}

bool Hive::deleteKey(const std::string& keyPath)
{
    std::lock_guard lock(m_mutex);
    const auto parts = splitKeyPath(keyPath);
    if (parts.empty() || !beginWrite())
        return false; // the root itself is never deleted
    m_keyIds.clear();
    const auto id = findKeyId(parts);
    if (!id) {
        rollback();
        return false;
    }
    static const char* const sql[] = {
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
        " DELETE FROM vals WHERE key IN sub",
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
        " DELETE FROM keys WHERE id IN sub",
    };
    for (const char* text : sql) {
        sqlite3_stmt* stmt = prepared(text);
        if (!stmt) {
            rollback();
            return false;
        }
        StatementScope scope(stmt);
        sqlite3_bind_int64(stmt, 1, *id);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            noteFailure(rc);
            rollback();
            return false;
        }
    }
    m_keyIds.clear();
    m_valueCache.clear();
    return commit();
}

std::optional<Value> Hive::readValue(const std::string& keyPath, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    dropCacheIfChanged();
    const auto id = findKeyId(splitKeyPath(keyPath));
    if (!id)
        return std::nullopt;
    const std::string key = cacheKey(*id, name);
    if (auto cached = m_valueCache.find(key); cached != m_valueCache.end()) {
        if (!cached->second.present)
            return std::nullopt;
        return cached->second.value;
    }
    sqlite3_stmt* stmt = prepared("SELECT type, ival, sval FROM vals WHERE key = ?1 AND name = ?2");
    if (!stmt)
        return std::nullopt;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, *id);
    bindText(stmt, 2, name);
    const int rc = sqlite3_step(stmt);
    std::optional<Value> value;
    if (rc == SQLITE_ROW)
        value = valueFromRow(stmt, 0);
    else if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return std::nullopt; // not remembered: the failure may pass
    }
    CacheEntry& entry = m_valueCache[key];
    entry.present = value.has_value();
    if (value)
        entry.value = *value;
    return value;
}

bool Hive::writeValue(const std::string& keyPath, const std::string& name, const Value& value)
{
    std::lock_guard lock(m_mutex);
    if (!beginWrite())
        return false;
    const auto id = createKeyChain(splitKeyPath(keyPath));
    sqlite3_stmt* stmt = prepared(
        "INSERT INTO vals(key, name, type, ival, sval) VALUES(?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, ival = excluded.ival,"
        " sval = excluded.sval");
    if (!id || !stmt) {
        rollback();
        return false;
    }
    {
        StatementScope scope(stmt);
        sqlite3_bind_int64(stmt, 1, *id);
        bindText(stmt, 2, name);
        if (const auto* number = std::get_if<std::uint32_t>(&value)) {
            sqlite3_bind_int64(stmt, 3, static_cast<std::int64_t>(ValueType::Integer));
            sqlite3_bind_int64(stmt, 4, *number);
        } else {
            sqlite3_bind_int64(stmt, 3, static_cast<std::int64_t>(ValueType::String));
            bindText(stmt, 5, std::get<std::string>(value));
        }
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            noteFailure(rc);
            rollback();
            return false;
        }
    }
    if (!commit())
        return false;
    CacheEntry& entry = m_valueCache[cacheKey(*id, name)];
    entry.present = true;
    entry.value = value;
    return true;
}

bool Hive::deleteValue(const std::string& keyPath, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (!beginWrite())
        return false;
    m_keyIds.clear();
    const auto id = findKeyId(splitKeyPath(keyPath));
    sqlite3_stmt* stmt = prepared("DELETE FROM vals WHERE key = ?1 AND name = ?2");
    if (!id || !stmt) {
        rollback();
        return false;
    }
    bool removed = false;
    {
        StatementScope scope(stmt);
        sqlite3_bind_int64(stmt, 1, *id);
        bindText(stmt, 2, name);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            noteFailure(rc);
            rollback();
            return false;
        }
        removed = sqlite3_changes(m_db) > 0;
    }
    if (!commit())
        return false;
    m_valueCache[cacheKey(*id, name)] = CacheEntry{};
    return removed;
}

std::vector<std::string> Hive::subKeys(const std::string& keyPath)
{
    std::lock_guard lock(m_mutex);
    dropCacheIfChanged();
    std::vector<std::string> names;
    const auto id = findKeyId(splitKeyPath(keyPath));
    sqlite3_stmt* stmt = prepared("SELECT name FROM keys WHERE parent = ?1 ORDER BY name");
    if (!id || !stmt)
        return names;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, *id);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.push_back(columnText(stmt, 0));
    return names;
}

std::vector<NamedValue> Hive::values(const std::string& keyPath)
{
    std::lock_guard lock(m_mutex);
    dropCacheIfChanged();
    std::vector<NamedValue> found;
    const auto id = findKeyId(splitKeyPath(keyPath));
    sqlite3_stmt* stmt = prepared("SELECT name, type, ival, sval FROM vals WHERE key = ?1 ORDER BY name");
    if (!id || !stmt)
        return found;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, *id);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (auto value = valueFromRow(stmt, 1))
            found.push_back(NamedValue{columnText(stmt, 0), std::move(*value)});
    }
    return found;
}

} // namespace quen::registry
