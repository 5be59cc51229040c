// What a store file survives: a machine that loses any part of the writes made since the
// last sync (modelled from the file as it stood at each sync the store made), thousands of
// commits without unbounded growth, and saving over an existing document.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

#include "editor/audio/TempStore.h"
#include "platform/base/FileSystem.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/audio/FakeDirectory.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::audio;
using test::Bytes;
using test::FakeDirectory;

namespace {

constexpr std::size_t kSector = 512;

// splitmix64, for inputs that a logged seed reproduces.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

std::uint64_t seedFrom(const char* variable)
{
    const char* value = std::getenv(variable);
    const std::uint64_t seed = value && *value ? std::strtoull(value, nullptr, 10) : std::random_device{}();
    std::cout << variable << "=" << seed << std::endl;
    return seed;
}

std::string describe(const FakeDirectory& content, FrameRange first, FrameRange second)
{
    std::ostringstream text;
    std::uint64_t values = 1469598103934665603ull;
    for (auto v : content.values)
        values = (values ^ v) * 1099511628211ull;
    text << first.start << "-" << first.end << " " << second.start << "-" << second.end << " v" << content.values.size()
         << "/" << values << " b";
    for (std::size_t i = 0; i < content.blocks.size(); ++i) {
        text << content.blocks[i].offset << "+" << content.blocks[i].length << "=";
        std::uint64_t bytes = 1469598103934665603ull;
        if (i < content.blockBytes.size())
            for (auto byte : content.blockBytes[i])
                bytes = (bytes ^ byte) * 1099511628211ull;
        text << bytes << ",";
    }
    for (const auto* list : {&content.undo, &content.redo}) {
        text << " h";
        for (const auto& step : *list)
            text << step.header.name << ":" << step.pieces.size() << ":" << (step.pieces.empty() ? 0 : step.pieces.back()) << ",";
    }
    return text.str();
}

// What Load makes of a file's bytes: the document, or "refused" ("no header" for a file the
// lost-file scan deletes).
std::string loadImage(const test::TempFolder& dir, const Bytes& image)
{
    const std::string path = dir / "image.qwf"; // copied by the load: the image stays as it is
    test::writeAll(path, image);
    if (CTempStore::LacksHeader(path))
        return "no header";
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    FakeDirectory content;
    FrameRange first, second;
    if (!store.Load(path, content, first, second))
        return "refused";
    return describe(content, first, second);
}

// The disk after a crash between two syncs: the length of either, and each sector as it
// was at the first or as it is at the second (bytes past a file's end read as zeros).
Bytes mixImages(const Bytes& before, const Bytes& after, Random& random)
{
    const std::size_t length = random.below(2) ? after.size() : before.size();
    Bytes mixed(length, 0);
    for (std::size_t at = 0; at < length; at += kSector) {
        const Bytes& from = random.below(2) ? after : before;
        for (std::size_t i = at; i < std::min(length, at + kSector); ++i)
            mixed[i] = i < from.size() ? from[i] : 0;
    }
    return mixed;
}

Bytes randomBytes(Random& random, std::size_t n)
{
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random.next());
    return bytes;
}

// One edit of the stand-in document: new blocks (at most 64 bytes, so that the load checks
// all of each), other values, history steps of any size coming and going.
void edit(CTempStore& store, FakeDirectory& content, Random& random)
{
    for (std::size_t n = random.below(3); n > 0; --n) {
        const Bytes data = randomBytes(random, 1 + random.below(64));
        auto block = store.InsertBlock(static_cast<std::uint32_t>(data.size()));
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(block->Write(data.data(), static_cast<std::uint32_t>(data.size())));
        content.blocks.push_back({static_cast<std::uint32_t>(block->GetBlockOffset()), static_cast<std::uint32_t>(data.size())});
        content.blockBytes.push_back(data); // what reading the block back must give
    }
    content.values.resize(random.below(3000));
    for (auto& v : content.values)
        v = static_cast<std::uint32_t>(random.next());
    if (random.below(3) == 0 && !content.undo.empty())
        content.undo.erase(content.undo.begin(), content.undo.begin() + static_cast<std::ptrdiff_t>(random.below(content.undo.size()) + 1));
    for (std::size_t n = random.below(3); n > 0; --n)
        content.undo.push_back({{"step", {1, 2}, {3, 4}, -1}, randomBytes(random, random.below(6000))});
}

} // namespace

TEST(StoreDurability, LostUnsyncedWritesLeaveTheStateOfTheSyncBeforeOrAfter)
{
    Random random{seedFrom("QUEN_STORE_LOST_WRITES_SEED")};
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    const std::string path = store.GetPath();
    // The file as it stands at every sync of the store, then at the end.
    std::vector<Bytes> synced{test::readAll(path)};
    CTempStore::SetSyncObserverForTests([&](const std::string& synced_path) {
        if (synced_path == path)
            synced.push_back(test::readAll(path));
    });
    FakeDirectory content;
    for (int step = 0; step < 40 && !HasFatalFailure(); ++step) {
        edit(store, content, random);
        ASSERT_TRUE(store.WriteDirectory(content, {step, step + 1}, {0, step})) << step;
    }
    edit(store, content, random); // blocks written after the last commit
    CTempStore::SetSyncObserverForTests({});
    synced.push_back(test::readAll(path));

    int checked = 0;
    std::string before = loadImage(dir, synced[0]);
    ASSERT_EQ(before, "no header");
    for (std::size_t k = 0; k + 1 < synced.size(); ++k) {
        const std::string after = loadImage(dir, synced[k + 1]);
        ASSERT_NE(after, "refused") << "the file as synced, sync " << k + 1;
        for (int trial = 0; trial < 12; ++trial) {
            const std::string crashed = loadImage(dir, mixImages(synced[k], synced[k + 1], random));
            ASSERT_TRUE(crashed == before || crashed == after)
                << "between syncs " << k << " and " << k + 1 << ", trial " << trial << ":\n" << crashed;
            ++checked;
        }
        before = after;
    }
    EXPECT_NE(before, "no header");
    std::cout << checked << " crash images over " << synced.size() << " syncs" << std::endl;
}

TEST(StoreDurability, ThousandsOfCommitsKeepTheDeadSpaceBelowAboutTwoDirectories)
{
    Random random{seedFrom("QUEN_STORE_GROWTH_SEED")};
    std::unique_ptr<test::ScopedEnv> memoryFolder;
    if (platform::directoryExists("/dev/shm"))
        memoryFolder = std::make_unique<test::ScopedEnv>("TMPDIR", "/dev/shm");
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    FakeDirectory content;
    std::int64_t previous = 0;
    for (int step = 0; step < 2000; ++step) {
        edit(store, content, random);
        if (content.blocks.size() > 200) { // the document lets go of old audio now and then
            content.blocks.erase(content.blocks.begin(), content.blocks.begin() + 100);
            content.blockBytes.erase(content.blockBytes.begin(), content.blockBytes.begin() + 100);
        }
        ASSERT_TRUE(store.WriteDirectory(content, {}, {}));
        const std::int64_t directory = store.DirectoryEnd() - store.DirectoryOffset();
        const std::int64_t length = platform::fileInfo(store.GetPath())->size;
        // Dead bytes: before the directory less than it and the one before it, behind it at
        // most twice its size.
        ASSERT_LE(store.DirectoryOffset() - store.DataEnd(), directory + previous) << step;
        ASSERT_LE(length - store.DirectoryEnd(), 2 * directory) << step;
        previous = directory;
    }
    FakeDirectory back;
    FrameRange first, second;
    ASSERT_TRUE(store.SaveCopy(dir / "saved.qwf"));
    CTempStore again(folder);
    ASSERT_TRUE(again.Load(dir / "saved.qwf", back, first, second));
    EXPECT_EQ(describe(back, first, second), describe(content, {}, {}));
}

TEST(StoreDurability, SaveCopyReplacesATargetWholeAndLeavesAHeldOneAlone)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    Random random{7};
    FakeDirectory content;
    for (int step = 0; step < 5; ++step) {
        edit(store, content, random);
        ASSERT_TRUE(store.WriteDirectory(content, {1, 2}, {3, 4}));
    }
    // The live file holds dead bytes between its audio and its directory; the copy does not.
    const Bytes old = {'o', 'l', 'd'};
    test::writeAll(dir / "song.qwf", old);
    ASSERT_TRUE(store.SaveCopy(dir / "song.qwf"));
    const Bytes saved = test::readAll(dir / "song.qwf");
    EXPECT_EQ(saved.size(), store.DataEnd() + (store.DirectoryEnd() - store.DirectoryOffset()));
    EXPECT_EQ(test::le32(saved, 10), store.DataEnd());
    EXPECT_EQ(loadImage(dir, saved), describe(content, {1, 2}, {3, 4}));
    // Nothing but the two files is left in the folder (no half-made copy).
    EXPECT_EQ(platform::findFiles(dir.path(), "*").size(), 3u); // the store, song.qwf, image.qwf

    // A document another store holds is not replaced.
    CTempStore holder(folder);
    FakeDirectory held;
    FrameRange first, second;
    test::writeAll(dir / "held.qcg", saved);
    ASSERT_TRUE(holder.Load(dir / "held.qcg", held, first, second));
    edit(store, content, random);
    ASSERT_TRUE(store.WriteDirectory(content, {}, {}));
    EXPECT_FALSE(store.SaveCopy(dir / "held.qcg"));
    EXPECT_EQ(test::readAll(dir / "held.qcg"), saved);
}
