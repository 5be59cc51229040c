#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/base/FileSystem.h"
#include "platform/base/Thread.h"
#include "platform/registry/Hive.h"
#include "platform/registry/Profile.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/ChildProcess.h"

using namespace quen;
using registry::HiveId;
using registry::RegistryKey;

namespace {

using RegistryTest = test::RegistryFixture;

std::string integrityOf(const std::string& file)
{
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(RegistryTest, KeysAndValuesIgnoreLetterCaseAndKeepTheirType)
{
    auto key = RegistryKey::open(HiveId::CurrentUser, "Software\\Kelvo\\Shared\\", true);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->writeString("AudioPluginManager", "/opt/quen/lib/"));
    EXPECT_TRUE(key->writeInt("Count", 7));

    auto same = RegistryKey::open(HiveId::CurrentUser, "software\\KELVO\\shared");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->readString("audiopluginmanager", "?"), "/opt/quen/lib/");
    EXPECT_EQ(same->readInt("COUNT", 0), 7u);
    // The other type, or no value, reads as the default.
    EXPECT_EQ(same->readInt("AudioPluginManager", 99), 99u);
    EXPECT_EQ(same->readString("Count", "dflt"), "dflt");
    EXPECT_EQ(same->readInt("Missing", 5), 5u);
    // A value overwritten with the other type takes the new type.
    EXPECT_TRUE(same->writeString("Count", "seven"));
    EXPECT_EQ(same->readString("Count", ""), "seven");
    EXPECT_EQ(same->readInt("Count", 1), 1u);

    EXPECT_FALSE(RegistryKey::open(HiveId::CurrentUser, "Software\\Nobody"));
    EXPECT_FALSE(RegistryKey::open(HiveId::LocalMachine, "Software\\Kelvo\\Shared"))
        << "the hives are separate";
}

TEST_F(RegistryTest, EnumeratesAndDeletesWholeSubtrees)
{
    auto servers = RegistryKey::open(HiveId::LocalMachine, "Software\\Kelvo\\Quen Wave Editor\\Servers", true);
    ASSERT_TRUE(servers);
    ASSERT_TRUE(servers->subKey("B\\Deep", true));
    ASSERT_TRUE(servers->subKey("A", true)->writeString("Path", "/x/a.wpl"));
    servers->writeInt("Version", 2);
    servers->writeString("Name", "list");

    EXPECT_EQ(servers->subKeys(), (std::vector<std::string>{"A", "B"}));
    const auto values = servers->values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "Name");
    EXPECT_EQ(std::get<std::string>(values[0].value), "list");
    EXPECT_EQ(std::get<std::uint32_t>(values[1].value), 2u);

    EXPECT_TRUE(servers->deleteValue("Name"));
    EXPECT_FALSE(servers->deleteValue("Name"));
    EXPECT_TRUE(servers->deleteSubKey("B"));
    EXPECT_FALSE(servers->subKey("B\\Deep"));
    EXPECT_EQ(servers->subKeys(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(servers->subKey("A")->readString("Path", ""), "/x/a.wpl");
}

TEST_F(RegistryTest, ValuesSurviveReopening)
{
    registry::Profile profile;
    ASSERT_TRUE(profile.writeString("General", "Language", "rus"));
    registry::Registry::current().reopen();
    EXPECT_EQ(registry::Profile().getString("General", "Language", "eng"), "rus");
}

TEST_F(RegistryTest, CachedReadsSeeAnotherConnectionsWrites)
{
    // Two hive objects on one file behave like two processes.
    registry::Hive reader(userHiveFile());
    registry::Hive writer(userHiveFile());
    ASSERT_TRUE(writer.writeValue("View", "Zoom", registry::Value(1u)));
    EXPECT_EQ(std::get<std::uint32_t>(*reader.readValue("View", "Zoom")), 1u);
    EXPECT_FALSE(reader.readValue("View", "Other"));

    ASSERT_TRUE(writer.writeValue("View", "Zoom", registry::Value(2u)));
    ASSERT_TRUE(writer.writeValue("View", "Other", registry::Value(std::string("new"))));
    EXPECT_EQ(std::get<std::uint32_t>(*reader.readValue("View", "Zoom")), 2u);
    EXPECT_EQ(std::get<std::string>(*reader.readValue("View", "Other")), "new");

    ASSERT_TRUE(writer.deleteKey("View"));
    EXPECT_FALSE(reader.readValue("View", "Zoom"));
    EXPECT_FALSE(reader.keyExists("View"));
}

TEST_F(RegistryTest, CorruptHiveGivesDefaultsWarnsOnceAndIsKeptAside)
{
    const std::string garbage(8192, '\x5A');
    {
        std::ofstream(userHiveFile(), std::ios::binary) << "SQLite format 3" << garbage;
    }
    registry::Profile profile;
    testing::internal::CaptureStderr();
    EXPECT_EQ(profile.getInt("View", "PeakDB", -3), -3);
    EXPECT_EQ(profile.getString("General", "Language", "eng"), "eng");
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("damaged"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find('\n'), warnings.size() - 1) << "one warning line: " << warnings;

    const auto aside = platform::findFiles(dir().path(), "user-registry.db.corrupt-*");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fileBytes(aside[0].path), "SQLite format 3" + garbage);

    // The fresh hive works and keeps what is written.
    EXPECT_TRUE(profile.writeInt("View", "PeakDB", 1));
    registry::Registry::current().reopen();
    EXPECT_EQ(registry::Profile().getInt("View", "PeakDB", 0), 1);
}

TEST_F(RegistryTest, ThreadsShareOneHive)
{
    registry::Profile profile;
    std::vector<std::unique_ptr<platform::Thread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::make_unique<platform::Thread>([t, &profile] {
            std::uint32_t wrong = 0;
            for (int i = 0; i < 50; ++i) {
                const std::string entry = "T" + std::to_string(t) + "_" + std::to_string(i);
                profile.writeInt("Threads", entry, i);
                wrong += profile.getInt("Threads", entry, -1) != i;
                profile.getString("Threads", "Missing", "");
            }
            return wrong;
        }));
    }
    for (auto& thread : threads) {
        ASSERT_TRUE(thread->wait(60000));
        EXPECT_EQ(thread->exitCode(), 0u);
    }
    EXPECT_EQ(profile.getInt("Threads", "T3_49", -1), 49);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int Count = 150;
    test::ChildProcess first({PLATFORM_TEST_CHILD, "write-profile", "A", std::to_string(Count)});
    test::ChildProcess second({PLATFORM_TEST_CHILD, "write-profile", "B", std::to_string(Count)});
    ASSERT_TRUE(first.started() && second.started());
    EXPECT_EQ(first.exitCode(), 0) << "writes failed in the first process";
    EXPECT_EQ(second.exitCode(), 0) << "writes failed in the second process";

    registry::Profile profile;
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(profile.getInt("Race", "A" + std::to_string(i), -1), i);
        EXPECT_EQ(profile.getInt("Race", "B" + std::to_string(i), -1), i);
    }
    const std::string last = profile.getString("Race", "Shared", "");
    EXPECT_TRUE(last == "A" + std::to_string(Count - 1) || last == "B" + std::to_string(Count - 1)) << last;
    registry::Registry::current().reopen();
    EXPECT_EQ(integrityOf(userHiveFile()), "ok");
}

// A FIFO where the user's hive should be is no hive: the settings read as defaults at once
// (with one warning) instead of the open waiting for a writer that never comes.
TEST_F(RegistryTest, AFifoInPlaceOfTheHiveIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(userHiveFile().c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(registry::Profile().getString("General", "Language", "eng"), "eng");
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("cannot be used"), std::string::npos) << warnings;
}

// Another program holding the hive's write lock (an editor in the middle of a write, a
// settings tool) neither stalls this one nor costs it a change: what cannot be written at
// once is kept, read back as written, and written when the lock is free again.
TEST_F(RegistryTest, ALockedHiveNeitherStallsNorLosesChanges)
{
    { registry::Hive(userHiveFile()).writeValue("View", "Kept", registry::Value(7u)); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(userHiveFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    registry::Hive hive(userHiveFile());
    const auto started = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < 20; ++i)
        EXPECT_TRUE(hive.writeValue("View", "V" + std::to_string(i), registry::Value(i)));
    EXPECT_TRUE(hive.writeValue("New\\Sub", "Name", registry::Value(std::string("x"))));
    EXPECT_TRUE(hive.deleteValue("View", "Kept"));
    const auto waited = std::chrono::steady_clock::now() - started;
    // Each write used to wait ten seconds for the lock.
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(std::get<std::uint32_t>(*hive.readValue("view", "v19")), 19u);
    EXPECT_FALSE(hive.readValue("View", "Kept"));
    EXPECT_TRUE(hive.keyExists("New"));
    EXPECT_EQ(hive.values("View").size(), 20u);

    // Still locked when the hive closes: one warning, nothing written half.
    {
        registry::Hive closing(userHiveFile());
        closing.writeValue("Lost", "Value", registry::Value(1u));
        testing::internal::CaptureStderr();
    }
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("could not be written"), std::string::npos) << warning;

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The next write takes the kept ones along, in order.
    EXPECT_TRUE(hive.writeValue("View", "After", registry::Value(1u)));
    registry::Hive reader(userHiveFile());
    EXPECT_EQ(std::get<std::uint32_t>(*reader.readValue("View", "V0")), 0u);
    EXPECT_EQ(std::get<std::string>(*reader.readValue("New\\Sub", "Name")), "x");
    EXPECT_FALSE(reader.readValue("View", "Kept"));
    EXPECT_TRUE(reader.readValue("View", "After"));
    EXPECT_FALSE(reader.readValue("Lost", "Value"));
    EXPECT_EQ(integrityOf(userHiveFile()), "ok");
}

// A hive in a place this process may not write is read as it lies (no companion files are
// made beside it) and refuses writes with one warning.
TEST_F(RegistryTest, AHiveThatCannotBeWrittenIsReadAndRefusesWrites)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser; the host's install test drops privileges";
    const std::string folder = dir() / "readonly/";
    platform::createDirectory(folder);
    for (const auto journal : {registry::Journal::WriteAhead, registry::Journal::Rollback}) {
        SCOPED_TRACE(journal == registry::Journal::Rollback ? "rollback journal" : "write-ahead log");
        const std::string file = folder + "hive.db";
        ::chmod(folder.c_str(), 0755);
        std::remove(file.c_str());
        { registry::Hive(file, journal).writeValue("General", "Language", registry::Value(std::string("rus"))); }
        ::chmod(folder.c_str(), 0555);
        registry::Hive hive(file, journal);
        testing::internal::CaptureStderr();
        EXPECT_EQ(std::get<std::string>(*hive.readValue("General", "Language")), "rus");
        EXPECT_FALSE(hive.writeValue("General", "Language", registry::Value(std::string("eng"))));
        EXPECT_FALSE(hive.writeValue("General", "Other", registry::Value(1u)));
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
        EXPECT_EQ(platform::findFiles(folder, "hive.db-*").size(), 0u);
    }
    ::chmod(folder.c_str(), 0755);
}
