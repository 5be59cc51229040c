#include "platform/registry/Hive.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileSystem.h"
#include "platform/base/Paths.h"

namespace quen::registry {

namespace {

// How long a call may wait for another connection's lock: a moment, since the callers are
// user-interface threads. Changes that cannot wait are kept and written later.
constexpr int WriteWaitMs = 100;
// How long a closing hive waits to write what it kept.
constexpr int CloseWaitMs = 2000;
// A hive that another process is creating at the same moment is tried again for so long.
constexpr int OpenRetryMs = 3000;
constexpr int OpenRetryStepMs = 50;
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

bool isBusy(int code)
{
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// A path as the file name of an SQLite URI.
std::string uriPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte == '?' || byte == '#' || byte < 0x20 || byte >= 0x7F) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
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

Hive::Hive(std::string path, Journal journal) : m_path(std::move(path)), m_journal(journal)
{
    openDatabase();
}

Hive::~Hive()
{
    {
        std::lock_guard lock(m_mutex);
        if (!flushPending(CloseWaitMs))
            std::fprintf(stderr, "quen registry: %zu settings change(s) could not be written to \"%s\": another program"
                " kept it locked\n", m_pending.size(), m_path.c_str());
    }
    closeDatabase();
}

bool Hive::flush(int waitMs)
{
    std::lock_guard lock(m_mutex);
    return flushPending(waitMs);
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
    OpenOutcome first = tryOpen(m_path);
    // Another process creating or converting the same file holds it for a moment.
    for (int waited = 0; first == OpenOutcome::Busy && waited < OpenRetryMs; waited += OpenRetryStepMs) {
        closeDatabase();
        ::usleep(OpenRetryStepMs * 1000);
        first = tryOpen(m_path);
    }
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
    m_readOnly = false;
    if (tryOpen(":memory:") != OpenOutcome::Ok)
        closeDatabase(); // every operation then answers with its default
}

Hive::OpenOutcome Hive::tryOpen(const std::string& file)
{
    const bool inMemory = file == ":memory:";
    m_readOnly = false;
    if (!inMemory) {
        // Only a regular file (or none yet) is a hive: opening a FIFO would wait for ever.
        struct stat info {};
        const bool exists = ::stat(file.c_str(), &info) == 0;
        if (exists && !S_ISREG(info.st_mode))
            return OpenOutcome::Unusable;
        try {
            platform::createDirectory(platform::folderOf(file));
        } catch (const std::exception&) {
            // the open below fails and says so
        }
        // A hive this process may not write (an installed one, a read-only disk) is read as
        // it lies: immutable, so that no lock or companion file has to be made beside it.
        m_readOnly = exists
            && (::access(file.c_str(), W_OK) != 0 || ::access(platform::folderOf(file).c_str(), W_OK) != 0);
    }
    const std::string name = m_readOnly ? "file:" + uriPath(file) + "?immutable=1" : file;
    const int flags = m_readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX
                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr) != SQLITE_OK)
        return OpenOutcome::Unusable;
    sqlite3_busy_timeout(m_db, WriteWaitMs);
    if (!m_readOnly) {
        const char* const setup[] = {
            inMemory                            ? "PRAGMA journal_mode=MEMORY"
                : m_journal == Journal::Rollback ? "PRAGMA journal_mode=DELETE"
                                                 : "PRAGMA journal_mode=WAL",
            "PRAGMA synchronous=NORMAL",
            SchemaSql,
        };
        for (const char* sql : setup) {
            const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                return isCorruption(rc) ? OpenOutcome::Corrupt : isBusy(rc) ? OpenOutcome::Busy : OpenOutcome::Unusable;
        }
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
    if (isBusy(step))
        return OpenOutcome::Busy;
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

bool Hive::refusedAsReadOnly()
{
    if (!m_readOnly)
        return false;
    warnOnce("the registry file \"" + m_path + "\" cannot be written here; settings changes are not kept");
    return true;
}

int Hive::tryBeginWrite(int waitMs)
{
    sqlite3_busy_timeout(m_db, waitMs);
    const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, WriteWaitMs);
    if (isBusy(rc))
        return SQLITE_BUSY;
    noteFailure(rc);
    return rc;
}

bool Hive::beginWrite()
{
    if (!m_db || refusedAsReadOnly())
        return false;
    // Kept changes go first, so that the hive sees every change in the order made.
    if (!flushPending(WriteWaitMs))
        return false;
    return tryBeginWrite(WriteWaitMs) == SQLITE_OK;
}

bool Hive::flushPending(int waitMs)
{
    if (m_pending.empty())
        return true;
    if (!m_db || tryBeginWrite(waitMs) != SQLITE_OK)
        return false;
    for (const PendingWrite& change : m_pending) {
        const auto parts = splitKeyPath(change.keyPath);
        if (!(change.value ? putValue(parts, change.name, *change.value) : removeValue(parts, change.name, nullptr))) {
            rollback();
            return false;
        }
    }
    if (!commit())
        return false;
    m_pending.clear();
    return true;
}

void Hive::keep(const std::string& keyPath, const std::string& name, std::optional<Value> value)
{
    m_pending.push_back(PendingWrite{keyPath, joinedLower(splitKeyPath(keyPath)), name, std::move(value)});
}

const Hive::PendingWrite* Hive::pendingFor(const std::string& lowerKey, const std::string& name) const
{
    const std::string lowerName = lowered(name);
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
        if (it->lowerKey == lowerKey && lowered(it->name) == lowerName)
            return &*it;
    return nullptr;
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
    const auto parts = splitKeyPath(keyPath);
    if (findKeyId(parts))
        return true;
    // A kept value makes its key chain.
    const std::string lowerKey = joinedLower(parts);
    for (const PendingWrite& change : m_pending)
        if (change.value && change.lowerKey.compare(0, lowerKey.size(), lowerKey) == 0)
            return true;
    return false;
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
    const auto parts = splitKeyPath(keyPath);
    if (!m_pending.empty())
        if (const PendingWrite* change = pendingFor(joinedLower(parts), name))
            return change->value;
    const auto id = findKeyId(parts);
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

bool Hive::putValue(const std::vector<std::string>& parts, const std::string& name, const Value& value)
{
    const auto id = createKeyChain(parts);
    sqlite3_stmt* stmt = prepared(
        "INSERT INTO vals(key, name, type, ival, sval) VALUES(?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, ival = excluded.ival,"
        " sval = excluded.sval");
    if (!id || !stmt)
        return false;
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
        return false;
    }
    // A failed commit rolls back and drops the cache with it.
    CacheEntry& entry = m_valueCache[cacheKey(*id, name)];
    entry.present = true;
    entry.value = value;
    return true;
}

bool Hive::removeValue(const std::vector<std::string>& parts, const std::string& name, bool* removed)
{
    if (removed)
        *removed = false;
    m_keyIds.clear();
    const auto id = findKeyId(parts);
    if (!id)
        return true; // nothing to delete
    sqlite3_stmt* stmt = prepared("DELETE FROM vals WHERE key = ?1 AND name = ?2");
    if (!stmt)
        return false;
    StatementScope scope(stmt);
    sqlite3_bind_int64(stmt, 1, *id);
    bindText(stmt, 2, name);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return false;
    }
    if (removed)
        *removed = sqlite3_changes(m_db) > 0;
    m_valueCache[cacheKey(*id, name)] = CacheEntry{};
    return true;
}

bool Hive::writeValue(const std::string& keyPath, const std::string& name, const Value& value)
{
    std::lock_guard lock(m_mutex);
    if (!m_db || refusedAsReadOnly())
        return false;
    // While another program holds the hive, the change is kept (see the class comment).
    if (!flushPending(0)) {
        keep(keyPath, name, value);
        return true;
    }
    const int rc = tryBeginWrite(WriteWaitMs);
    if (rc == SQLITE_BUSY) {
        keep(keyPath, name, value);
        return true;
    }
    if (rc != SQLITE_OK)
        return false;
    if (!putValue(splitKeyPath(keyPath), name, value)) {
        rollback();
        return false;
    }
    return commit();
}

bool Hive::deleteValue(const std::string& keyPath, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (!m_db || refusedAsReadOnly())
        return false;
    if (!flushPending(0)) {
        keep(keyPath, name, std::nullopt);
        return true;
    }
    const int rc = tryBeginWrite(WriteWaitMs);
    if (rc == SQLITE_BUSY) {
        keep(keyPath, name, std::nullopt);
        return true;
    }
    if (rc != SQLITE_OK)
        return false;
    bool removed = false;
    if (!removeValue(splitKeyPath(keyPath), name, &removed)) {
        rollback();
        return false;
    }
    return commit() && removed;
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
    if (id && stmt) {
        StatementScope scope(stmt);
        sqlite3_bind_int64(stmt, 1, *id);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (auto value = valueFromRow(stmt, 1))
                found.push_back(NamedValue{columnText(stmt, 0), std::move(*value)});
        }
    }
    // The changes kept while the hive was locked, in the order made.
    const std::string lowerKey = joinedLower(splitKeyPath(keyPath));
    for (const PendingWrite& change : m_pending) {
        if (change.lowerKey != lowerKey)
            continue;
        auto same = std::find_if(found.begin(), found.end(),
            [&](const NamedValue& v) { return lowered(v.name) == lowered(change.name); });
        if (change.value && same != found.end())
            same->value = *change.value;
        else if (change.value)
            found.push_back(NamedValue{change.name, *change.value});
        else if (same != found.end())
            found.erase(same);
    }
    return found;
}

} // namespace quen::registry
