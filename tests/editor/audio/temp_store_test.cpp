#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "editor/audio/TempStore.h"
#include "platform/base/File.h"
#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/audio/FakeDirectory.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::audio;
using platform::File;
using test::Bytes;
using test::FakeDirectory;

namespace {

Bytes pattern(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// A store with two blocks and a directory with history, saved; returns the file's bytes.
struct SavedStore {
    Bytes bytes;
    FakeDirectory content;
};

FakeDirectory sampleContent()
{
    FakeDirectory content;
    content.values = {7, 8, 9};
    content.undo.push_back({{"Вырезать", {1, 2}, {3, 4}, -1}, {0xA1, 0xA2}});
    content.undo.push_back({{"Paste", {5, 6}, {7, 8}, 2}, {}});
    content.redo.push_back({{"", {-1, 0x7FFFFFFF}, {0, 0}, 0}, {0xC1}});
    return content;
}

SavedStore makeSavedStore(const test::TempFolder& dir)
{
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    EXPECT_TRUE(store.Open());
    auto a = store.InsertBlock(10);
    const Bytes da = pattern(10, 1);
    EXPECT_TRUE(a->Write(da.data(), 10));
    auto b = store.InsertBlock(5);
    const Bytes db = pattern(5, 100);
    EXPECT_TRUE(b->Write(db.data(), 5));
    FakeDirectory content = sampleContent();
    content.blocks = {{34, 10}, {44, 5}};
    EXPECT_TRUE(store.WriteDirectory(content, {11, 22}, {33, 44}));
    SavedStore saved{test::readAll(store.GetPath()), content};
    return saved;
}

// A header for hand-made files.
Bytes header(std::uint16_t version, std::uint32_t start, std::uint32_t end, std::uint32_t recorded)
{
    Bytes b = {'R', 'A', 'F', 'F', static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8)};
    test::put32(b, start);
    test::put32(b, end);
    test::put32(b, recorded);
    for (int i = 0; i < 4; ++i)
        test::put32(b, 0);
    return b;
}

std::string storeName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

class NameSource {
public:
    explicit NameSource(std::vector<unsigned> numbers)
    {
        auto shared = std::make_shared<std::vector<unsigned>>(std::move(numbers));
        auto index = std::make_shared<std::size_t>(0);
        CTempStore::SetNameSourceForTests([shared, index] {
            const unsigned n = (*shared)[std::min(*index, shared->size() - 1)];
            ++*index;
            return n;
        });
    }
    ~NameSource() { CTempStore::SetNameSourceForTests({}); }
};

} // namespace

TEST(TempStore, FreshStoreIsAnEmptyLockedFileWithThePatternName)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    EXPECT_FALSE(store.IsOpen());
    ASSERT_TRUE(store.Open());
    EXPECT_TRUE(store.IsOpen());
    EXPECT_TRUE(store.IsTemporary());
    EXPECT_EQ(store.DataStart(), 34u);
    EXPECT_EQ(store.DataEnd(), 34u);
    EXPECT_EQ(store.DirectoryOffset(), 34u);
    const std::string path = store.GetPath();
    EXPECT_EQ(path.substr(0, dir.path().size()), dir.path());
    EXPECT_TRUE(std::regex_match(storeName(path), std::regex("~zpt_temp[0-9]{1,4}\\.qcg")));
    EXPECT_TRUE(test::exists(path));
    // Another holder cannot take it while the store is open.
    EXPECT_THROW(File(path, File::Read | File::Exclusive), platform::FileError);
}

TEST(TempStore, FirstBlockStartsAtThirtyFourAndBlocksFollowBackToBack)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    auto a = store.InsertBlock(100);
    auto b = store.InsertBlock(7);
    EXPECT_EQ(a->GetBlockOffset(), 34);
    EXPECT_EQ(b->GetBlockOffset(), 134);
    EXPECT_EQ(a->GetSize(), 100);
    EXPECT_EQ(store.DataEnd(), 141u);
    // Fixed size: a write across the end is clamped.
    const Bytes data = pattern(10, 3);
    ASSERT_TRUE(b->Write(data.data(), 10));
    EXPECT_EQ(b->GetPosition(), 7);
}

TEST(TempStore, SavedFileIsByteExact)
{
    test::TempFolder dir;
    const SavedStore saved = makeSavedStore(dir);
    const Bytes& f = saved.bytes;
    const Bytes head = {'R', 'A', 'F', 'F', 0x01, 0x00, 0x22, 0x00, 0x00, 0x00};
    ASSERT_GE(f.size(), 34u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), f.begin()));
    EXPECT_EQ(test::le32(f, 10), 49u); // data end = directory offset
    EXPECT_EQ(test::le32(f, 14), 49u); // recorded end
    EXPECT_EQ(test::le32(f, 18), 11u);
    EXPECT_EQ(test::le32(f, 22), 22u);
    EXPECT_EQ(test::le32(f, 26), 33u);
    EXPECT_EQ(test::le32(f, 30), 44u);
    const Bytes da = pattern(10, 1);
    const Bytes db = pattern(5, 100);
    EXPECT_TRUE(std::equal(da.begin(), da.end(), f.begin() + 34));
    EXPECT_TRUE(std::equal(db.begin(), db.end(), f.begin() + 44));

    // The directory as any program following the file format writes it.
    Bytes dirBytes;
    test::put32(dirBytes, 3);
    for (std::uint32_t v : {7u, 8u, 9u})
        test::put32(dirBytes, v);
    test::put32(dirBytes, 2);
    for (std::uint32_t v : {34u, 10u, 44u, 5u})
        test::put32(dirBytes, v);
    auto entry = [&](const std::string& name, std::vector<std::int32_t> ints, const Bytes& pieces) {
        test::put32(dirBytes, static_cast<std::uint32_t>(name.size()));
        dirBytes.insert(dirBytes.end(), name.begin(), name.end());
        for (auto i : ints)
            test::put32(dirBytes, static_cast<std::uint32_t>(i));
        test::put32(dirBytes, static_cast<std::uint32_t>(pieces.size()));
        dirBytes.insert(dirBytes.end(), pieces.begin(), pieces.end());
    };
    test::put32(dirBytes, 2);
    entry("Вырезать", {1, 2, 3, 4, -1}, {0xA1, 0xA2});
    entry("Paste", {5, 6, 7, 8, 2}, {});
    test::put32(dirBytes, 1);
    entry("", {-1, 0x7FFFFFFF, 0, 0, 0}, {0xC1});
    ASSERT_EQ(f.size(), 49 + dirBytes.size());
    EXPECT_TRUE(std::equal(dirBytes.begin(), dirBytes.end(), f.begin() + 49));
    EXPECT_EQ(saved.content.lastWriteSections, 0xFFFFu);
    EXPECT_EQ(saved.content.lastPieceSections, 4u);
}

TEST(TempStore, DestructionDeletesATemporaryStoreButNotAnAttachedFile)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    std::string path;
    {
        CTempStore store(folder);
        ASSERT_TRUE(store.Open());
        path = store.GetPath();
    }
    EXPECT_FALSE(test::exists(path));
    {
        CTempStore store(folder);
        ASSERT_TRUE(store.Attach(std::make_unique<File>(dir / "mine.qwf", File::Create)));
        EXPECT_FALSE(store.IsTemporary());
        auto block = store.InsertBlock(4);
        EXPECT_EQ(block->GetBlockOffset(), 34);
        // Open on an attached store only starts the offsets again.
        ASSERT_TRUE(store.Open());
        EXPECT_FALSE(store.IsTemporary());
        EXPECT_EQ(store.GetPath(), dir / "mine.qwf");
    }
    EXPECT_TRUE(test::exists(dir / "mine.qwf"));
}

TEST(TempStore, WriteAndLoadRoundTripTheDirectory)
{
    test::TempFolder dir;
    const SavedStore saved = makeSavedStore(dir);
    test::writeAll(dir / "doc.qcg", saved.bytes);

    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    FakeDirectory content;
    content.values = {1}; // cleared by the load
    FrameRange first, second;
    ASSERT_TRUE(store.Load(dir / "doc.qcg", content, first, second));
    EXPECT_EQ(first, (FrameRange{11, 22}));
    EXPECT_EQ(second, (FrameRange{33, 44}));
    EXPECT_EQ(content.values, (std::vector<std::uint32_t>{7, 8, 9}));
    ASSERT_EQ(content.blocks.size(), 2u);
    EXPECT_EQ(content.blockBytes[0], pattern(10, 1));
    EXPECT_EQ(content.blockBytes[1], pattern(5, 100));
    ASSERT_EQ(content.undo.size(), 2u);
    ASSERT_EQ(content.redo.size(), 1u);
    EXPECT_EQ(content.undo[0].header.name, "Вырезать");
    EXPECT_EQ(content.undo[0].header.first, (FrameRange{1, 2}));
    EXPECT_EQ(content.undo[0].header.second, (FrameRange{3, 4}));
    EXPECT_EQ(content.undo[0].header.effectIndex, -1);
    EXPECT_EQ(content.undo[0].pieces, (Bytes{0xA1, 0xA2}));
    EXPECT_EQ(content.undo[1].header.effectIndex, 2);
    EXPECT_EQ(content.redo[0].header.first, (FrameRange{-1, 0x7FFFFFFF}));
    EXPECT_EQ(content.redo[0].pieces, (Bytes{0xC1}));
    EXPECT_EQ(content.lastReadSections, 255u);
    EXPECT_EQ(content.lastPieceSections, 4u);
    EXPECT_EQ(store.DataEnd(), 49u);

    // The loaded file stays the live store: insertions append in place, behind the audio.
    auto more = store.InsertBlock(3);
    EXPECT_EQ(more->GetBlockOffset(), 49);
    const Bytes three = {1, 2, 3};
    ASSERT_TRUE(more->Write(three.data(), 3));
    content.blocks.push_back({49, 3});
    ASSERT_TRUE(store.WriteDirectory(content, first, second));
    EXPECT_EQ(test::le32(test::readAll(dir / "doc.qcg"), 10), store.DirectoryOffset());
    ASSERT_TRUE(store.SaveCopy(dir / "again.qwf"));
    CTempStore again(folder);
    FakeDirectory back;
    ASSERT_TRUE(again.Load(dir / "again.qwf", back, first, second));
    EXPECT_EQ(back.blockBytes, (std::vector<Bytes>{pattern(10, 1), pattern(5, 100), three}));
    EXPECT_EQ(again.DataEnd(), 52u); // the copy holds no dead bytes
}

TEST(TempStore, UpperCaseExtensionIsLoadedInPlaceOtherNamesAreCopied)
{
    test::TempFolder dir;
    const SavedStore saved = makeSavedStore(dir);
    test::writeAll(dir / "LOST.QCG", saved.bytes);
    test::writeAll(dir / "song.qwf", saved.bytes);
    FixedTempFolder folder(dir.path());
    FrameRange first, second;
    {
        CTempStore store(folder);
        FakeDirectory content;
        ASSERT_TRUE(store.Load(dir / "LOST.QCG", content, first, second));
        EXPECT_EQ(store.GetPath(), dir / "LOST.QCG");
    }
    // Taken over as the recovered store: it goes with the store.
    EXPECT_FALSE(test::exists(dir / "LOST.QCG"));
    std::string copy;
    {
        CTempStore store(folder);
        FakeDirectory content;
        ASSERT_TRUE(store.Load(dir / "song.qwf", content, first, second));
        copy = store.GetPath();
        EXPECT_NE(copy, dir / "song.qwf");
        EXPECT_TRUE(std::regex_match(storeName(copy), std::regex("~zpt_temp[0-9]{1,4}\\.qcg")));
        EXPECT_EQ(test::readAll(copy), saved.bytes);
        EXPECT_EQ(content.values, (std::vector<std::uint32_t>{7, 8, 9}));
        // Appending works on the copy, never on the saved document.
        auto block = store.InsertBlock(4);
        const Bytes four = {9, 9, 9, 9};
        ASSERT_TRUE(block->Write(four.data(), 4));
        ASSERT_TRUE(store.WriteDirectory(content, first, second));
    }
    EXPECT_FALSE(test::exists(copy));
    EXPECT_EQ(test::readAll(dir / "song.qwf"), saved.bytes);
}

TEST(TempStore, VersionTwoAndWrongMagicAreRefusedAndLoseNothing)
{
    test::TempFolder dir;
    SavedStore saved = makeSavedStore(dir);
    Bytes v2 = saved.bytes;
    v2[4] = 2;
    test::writeAll(dir / "v2.qcg", v2);
    Bytes magic = saved.bytes;
    magic[3] = 'X';
    test::writeAll(dir / "magic.qcg", magic);

    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    auto block = store.InsertBlock(4);
    const Bytes mine = {4, 3, 2, 1};
    ASSERT_TRUE(block->Write(mine.data(), 4));
    const std::string live = store.GetPath();
    FakeDirectory content = sampleContent();
    FrameRange first{5, 6}, second{7, 8};
    EXPECT_FALSE(store.Load(dir / "v2.qcg", content, first, second));
    EXPECT_FALSE(store.Load(dir / "magic.qcg", content, first, second));
    EXPECT_FALSE(store.Load(dir / "missing.qcg", content, first, second));
    EXPECT_FALSE(store.Load(dir / "missing.qwf", content, first, second));
    // The refused files are untouched and not deleted; the live store and the document
    // (the header was refused before anything changed) are as they were.
    EXPECT_EQ(test::readAll(dir / "v2.qcg"), v2);
    EXPECT_EQ(test::readAll(dir / "magic.qcg"), magic);
    EXPECT_EQ(store.GetPath(), live);
    EXPECT_TRUE(store.IsOpen());
    EXPECT_EQ(content.values, (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_EQ(first, (FrameRange{5, 6}));
    Bytes back(4);
    ASSERT_TRUE(block->Seek(0));
    ASSERT_TRUE(block->Read(back.data(), 4));
    EXPECT_EQ(back, mine);
    // No copy was left behind by the refused .qwf either.
    EXPECT_EQ(platform::findFiles(dir.path(), "~zpt_temp*.qcg").size(), 1u);
}

TEST(TempStore, EveryTruncationOfAStoreFileFailsCleanly)
{
    test::TempFolder dir;
    const SavedStore saved = makeSavedStore(dir);
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    const std::string live = store.GetPath();
    for (std::size_t length = 0; length < saved.bytes.size(); ++length) {
        const Bytes cut(saved.bytes.begin(), saved.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        test::writeAll(dir / "cut.qcg", cut);
        FakeDirectory content;
        FrameRange first, second;
        EXPECT_FALSE(store.Load(dir / "cut.qcg", content, first, second)) << length;
        EXPECT_EQ(test::readAll(dir / "cut.qcg"), cut) << length;
        EXPECT_EQ(store.GetPath(), live);
        EXPECT_TRUE(content.undo.empty() && content.redo.empty() && content.values.empty());
    }
}

TEST(TempStore, OffsetsCountsAndLengthsAreCheckedAgainstTheFile)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    const auto refused = [&](const Bytes& bytes) {
        test::writeAll(dir / "bad.qcg", bytes);
        CTempStore store(folder);
        FakeDirectory content;
        FrameRange first, second;
        const bool loaded = store.Load(dir / "bad.qcg", content, first, second);
        return !loaded && test::readAll(dir / "bad.qcg") == bytes;
    };
    // Directory past the end, data start below 34, end before start, recorded before end.
    Bytes past = header(1, 34, 4000, 4000);
    EXPECT_TRUE(refused(past));
    EXPECT_TRUE(refused(header(1, 33, 34, 34)));
    Bytes backwards = header(1, 40, 36, 40);
    backwards.resize(60);
    EXPECT_TRUE(refused(backwards));
    Bytes recorded = header(1, 34, 40, 38);
    recorded.resize(60);
    EXPECT_TRUE(refused(recorded));

    // Counts and lengths far beyond the file: refused without allocating them.
    Bytes huge = header(1, 34, 34, 34);
    test::put32(huge, 0);          // values
    test::put32(huge, 0);          // blocks
    test::put32(huge, 0xFFFFFFFF); // undo count
    EXPECT_TRUE(refused(huge));
    Bytes name = header(1, 34, 34, 34);
    test::put32(name, 0);
    test::put32(name, 0);
    test::put32(name, 1);          // one undo entry
    test::put32(name, 0xFFFFFFF0); // its name length
    for (int i = 0; i < 8; ++i)
        test::put32(name, 0);
    EXPECT_TRUE(refused(name));
    Bytes values = header(1, 34, 34, 34);
    test::put32(values, 0x40000000); // the record's own count
    EXPECT_TRUE(refused(values));
    // A block outside the data region.
    Bytes block = header(1, 34, 34, 34);
    test::put32(block, 0);
    test::put32(block, 1);
    test::put32(block, 30);
    test::put32(block, 8);
    test::put32(block, 0);
    test::put32(block, 0);
    EXPECT_TRUE(refused(block));

    // The smallest valid directory loads.
    Bytes minimal = header(1, 34, 34, 34);
    for (int i = 0; i < 4; ++i)
        test::put32(minimal, 0);
    test::writeAll(dir / "ok.qcg", minimal);
    CTempStore store(folder);
    FakeDirectory content;
    FrameRange first, second;
    EXPECT_TRUE(store.Load(dir / "ok.qcg", content, first, second));
}

TEST(TempStore, LoadDeletesOnlyWhatTheStoreCreatedOrRecovered)
{
    test::TempFolder dir;
    const SavedStore saved = makeSavedStore(dir);
    FixedTempFolder folder(dir.path());
    FrameRange first, second;

    // An attached file of the caller's survives a load that replaces it.
    {
        CTempStore store(folder);
        ASSERT_TRUE(store.Attach(std::make_unique<File>(dir / "attached.qwf", File::Create)));
        test::writeAll(dir / "a.qcg", saved.bytes);
        FakeDirectory content;
        ASSERT_TRUE(store.Load(dir / "a.qcg", content, first, second));
        EXPECT_TRUE(test::exists(dir / "attached.qwf"));
    }
    // A temporary store is deleted once the new one has loaded; a failed load keeps it.
    {
        CTempStore store(folder);
        ASSERT_TRUE(store.Open());
        const std::string temp = store.GetPath();
        test::writeAll(dir / "bad.qcg", Bytes{'R', 'A', 'F', 'F'});
        FakeDirectory content;
        EXPECT_FALSE(store.Load(dir / "bad.qcg", content, first, second));
        EXPECT_TRUE(test::exists(temp));
        EXPECT_EQ(store.GetPath(), temp);
        test::writeAll(dir / "b.qcg", saved.bytes);
        ASSERT_TRUE(store.Load(dir / "b.qcg", content, first, second));
        EXPECT_FALSE(test::exists(temp));
    }
}

TEST(TempStore, AFailedDirectoryReadClearsTheDocumentAndRestoresThePreviousStore)
{
    test::TempFolder dir;
    SavedStore saved = makeSavedStore(dir);
    // Cut into the history: the header is fine, the directory is not.
    saved.bytes.resize(saved.bytes.size() - 3);
    test::writeAll(dir / "cut.qcg", saved.bytes);
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    auto block = store.InsertBlock(8);
    FakeDirectory content = sampleContent();
    FrameRange first{1, 1}, second{2, 2};
    EXPECT_FALSE(store.Load(dir / "cut.qcg", content, first, second));
    EXPECT_EQ(content.clears, 2);
    EXPECT_TRUE(content.values.empty());
    EXPECT_TRUE(content.undo.empty());
    EXPECT_EQ(store.DataEnd(), 42u);
    EXPECT_EQ(first, (FrameRange{1, 1}));
    EXPECT_TRUE(test::exists(dir / "cut.qcg")); // a damaged lost file is kept for another try
    auto next = store.InsertBlock(2);
    EXPECT_EQ(next->GetBlockOffset(), 42);
}

TEST(TempStore, AnErrorRaisedWhileReadingTheHistoryFailsTheLoadAndRestoresThePreviousStore)
{
    test::TempFolder dir;
    SavedStore saved = makeSavedStore(dir);
    test::writeAll(dir / "doc.qwf", saved.bytes);
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    const std::string live = store.GetPath();
    FakeDirectory content = sampleContent();
    content.historyRaises = true;
    FrameRange first{1, 1}, second{2, 2};
    EXPECT_FALSE(store.Load(dir / "doc.qwf", content, first, second));
    EXPECT_TRUE(content.values.empty());
    EXPECT_EQ(store.GetPath(), live);
    EXPECT_EQ(first, (FrameRange{1, 1}));
    // The copy made for the load is gone: only the live store remains.
    EXPECT_EQ(platform::findFiles(dir.path(), "~zpt_temp*.qcg").size(), 1u);
}

TEST(TempStore, ABlockReachingTheLiveDirectoryMovesItAndNeverTheAudio)
{
    test::TempFolder dir;
    // A store whose recorded end lies behind its data end, as other writers leave them.
    Bytes file = header(1, 34, 40, 46);
    const Bytes audio = {1, 2, 3, 4, 5, 6};
    file.insert(file.end(), audio.begin(), audio.end());
    // The directory, at 40: one value, no blocks, no history.
    for (std::uint32_t v : {1u, 0xDEADBEEFu, 0u, 0u, 0u})
        test::put32(file, v);
    test::writeAll(dir / "t.qcg", file);
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    FakeDirectory content;
    FrameRange first, second;
    ASSERT_TRUE(store.Load(dir / "t.qcg", content, first, second));
    auto block = store.InsertBlock(5);
    EXPECT_EQ(block->GetBlockOffset(), 40);
    EXPECT_EQ(store.DataEnd(), 45u);
    EXPECT_GE(store.DirectoryOffset(), 45u);
    const Bytes five = {9, 9, 9, 9, 9};
    ASSERT_TRUE(block->Write(five.data(), 5));
    // Before the next directory, the file (as a crash would leave it) still loads as it was.
    const Bytes after = test::readAll(dir / "t.qcg");
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin() + 34));
    test::writeAll(dir / "crash.qcg", after);
    CTempStore other(folder);
    FakeDirectory back;
    ASSERT_TRUE(other.Load(dir / "crash.qcg", back, first, second));
    EXPECT_EQ(back.values, (std::vector<std::uint32_t>{0xDEADBEEFu}));
}

TEST(TempStore, BlocksOutsideTheDataAndOffsetsPastThirtyTwoBitsAreRefused)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    EXPECT_EQ(store.InsertBlock(4), nullptr); // not open
    ASSERT_TRUE(store.Open());
    ASSERT_NE(store.InsertBlock(100), nullptr);
    EXPECT_NE(store.OpenBlock(34, 100), nullptr);
    EXPECT_NE(store.OpenBlock(134, 0), nullptr);
    EXPECT_EQ(store.OpenBlock(33, 10), nullptr);
    EXPECT_EQ(store.OpenBlock(100, 35), nullptr);
    EXPECT_EQ(store.OpenBlock(0xFFFFFFF0u, 0x20), nullptr);
    EXPECT_EQ(store.InsertBlock(0x80000000u), nullptr); // a block is at most 2 GiB − 1
    ASSERT_NE(store.InsertBlock(0x7FFFFFFF), nullptr);
    EXPECT_EQ(store.InsertBlock(0x7FFFFFFF), nullptr); // the offsets would pass 32 bits
    ASSERT_NE(store.InsertBlock(0xFFFFFFFFu - store.DataEnd()), nullptr);
    EXPECT_EQ(store.DataEnd(), 0xFFFFFFFFu);
    EXPECT_EQ(store.InsertBlock(1), nullptr);
    EXPECT_NE(store.InsertBlock(0), nullptr);
}

namespace {

// A source that counts the largest single read.
class CountingSource : public BaseIO {
public:
    explicit CountingSource(Bytes data) : m_data(std::move(data)) {}
    std::int32_t GetSize() override { return static_cast<std::int32_t>(m_data.size()); }
    bool Seek(std::int32_t p) override
    {
        m_pos = p;
        return true;
    }
    bool Write(const void*, std::uint32_t) override { return false; }
    bool Read(void* buffer, std::uint32_t n) override
    {
        largest = std::max(largest, n);
        std::memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += static_cast<std::int32_t>(n);
        return true;
    }
    std::string GetClassName() const override { return "Counting"; }
    std::uint32_t largest = 0;

private:
    Bytes m_data;
    std::int32_t m_pos = 0;
};

} // namespace

TEST(TempStore, CopyIntoStoreMovesAtMost65535BytesPerCall)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    const Bytes data = pattern(200000, 5);
    CountingSource source(data);
    source.format = WaveFormat::Pcm(44100, 16, 2);
    auto block = store.CopyIntoStore(source);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(source.largest, 65535u);
    EXPECT_EQ(block->GetSize(), 200000);
    EXPECT_EQ(block->format, source.format);
    Bytes back(200000);
    ASSERT_TRUE(block->Read(back.data(), 200000));
    EXPECT_EQ(back, data);
    CountingSource empty({});
    auto none = store.CopyIntoStore(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetSize(), 0);
}

TEST(TempStore, SaveCopyCopiesTheWholeFileAndRefusesTheLiveStore)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore store(folder);
    ASSERT_TRUE(store.Open());
    auto block = store.InsertBlock(100000);
    const Bytes data = pattern(100000, 9);
    ASSERT_TRUE(block->Write(data.data(), 100000));
    FakeDirectory content = sampleContent();
    ASSERT_TRUE(store.WriteDirectory(content, {}, {}));
    const Bytes before = test::readAll(store.GetPath());
    ASSERT_TRUE(store.SaveCopy(dir / "copy.qwf"));
    EXPECT_EQ(test::readAll(dir / "copy.qwf"), before);
    EXPECT_FALSE(store.SaveCopy(store.GetPath()));
    EXPECT_EQ(test::readAll(store.GetPath()), before);
    EXPECT_FALSE(store.SaveCopy(dir / "no/such/folder.qwf"));
    EXPECT_TRUE(store.IsOpen());
}

TEST(TempStore, NamesThatExistAreDrawnAgainAndNeverTruncated)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    NameSource numbers({7, 7, 7, 10007, 8});
    CTempStore first(folder);
    ASSERT_TRUE(first.Open());
    EXPECT_EQ(storeName(first.GetPath()), "~zpt_temp7.qcg");
    auto block = first.InsertBlock(4);
    const Bytes data = {1, 2, 3, 4};
    ASSERT_TRUE(block->Write(data.data(), 4));
    CTempStore second(folder);
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(storeName(second.GetPath()), "~zpt_temp8.qcg");
    EXPECT_EQ(test::readAll(first.GetPath()).size(), 38u);
}

TEST(TempStore, StoresStartedAtOnceGetDistinctFilesWithoutTouchingRand)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    std::srand(1234);
    const int expected = std::rand();
    std::srand(1234);

    std::mutex mutex;
    std::set<std::string> names;
    int failures = 0;
    auto worker = [&] {
        std::vector<std::unique_ptr<CTempStore>> stores;
        FixedTempFolder own(dir.path());
        for (int i = 0; i < 100; ++i) {
            auto store = std::make_unique<CTempStore>(own);
            if (!store->Open()) {
                std::lock_guard<std::mutex> guard(mutex);
                ++failures;
                continue;
            }
            std::lock_guard<std::mutex> guard(mutex);
            names.insert(store->GetPath());
            stores.push_back(std::move(store));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(std::rand(), expected); // the process-wide generator was neither seeded nor drawn
}

TEST(TempStore, UnusableFolderFallsBackToTheSystemTemporaryFolderWithMessage186)
{
    test::TempFolder dir;
    test::TempFolder system;
    test::ScopedEnv tmpdir("TMPDIR", system.path());
    FixedTempFolder folder(dir / "missing/");
    CTempStore store(folder);
    std::optional<AudioMessage> message;
    ASSERT_TRUE(store.Open(&message));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->id, 186);
    EXPECT_EQ(message->argument, dir / "missing/" + std::string(" (No such file or directory)"));
    EXPECT_EQ(folder.Get(), system.path());
    EXPECT_EQ(store.GetPath().substr(0, system.path().size()), system.path());
}

TEST(TempStore, TwoStoresRecoveringOneFileLeaveItToTheFirst)
{
    test::TempFolder dir;
    const SavedStore saved = makeSavedStore(dir);
    test::writeAll(dir / "~zpt_temp42.qcg", saved.bytes);
    FixedTempFolder folder(dir.path());
    FrameRange first, second;
    CTempStore a(folder);
    CTempStore b(folder);
    FakeDirectory ca, cb;
    ASSERT_TRUE(a.Load(dir / "~zpt_temp42.qcg", ca, first, second));
    EXPECT_FALSE(b.Load(dir / "~zpt_temp42.qcg", cb, first, second));
    EXPECT_FALSE(b.IsOpen());
    // The first keeps working on it; nothing of it was cut or deleted by the second.
    auto block = a.InsertBlock(2);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(a.WriteDirectory(ca, first, second));
    EXPECT_TRUE(test::exists(dir / "~zpt_temp42.qcg"));
    EXPECT_EQ(ca.values, (std::vector<std::uint32_t>{7, 8, 9}));
}

TEST(TempStore, RacingRecoveriesOpenTheFileExactlyOnce)
{
    test::TempFolder dir;
    const SavedStore saved = makeSavedStore(dir);
    FixedTempFolder folder(dir.path());
    for (int round = 0; round < 20; ++round) {
        test::writeAll(dir / "~zpt_temp43.qcg", saved.bytes);
        auto a = std::make_unique<CTempStore>(folder);
        auto b = std::make_unique<CTempStore>(folder);
        FakeDirectory ca, cb;
        FrameRange f1, s1, f2, s2;
        bool okA = false, okB = false;
        std::thread ta([&] { okA = a->Load(dir / "~zpt_temp43.qcg", ca, f1, s1); });
        std::thread tb([&] { okB = b->Load(dir / "~zpt_temp43.qcg", cb, f2, s2); });
        ta.join();
        tb.join();
        // One of them has it (the other failed at its lock), or, when the first had
        // already finished and let go, neither both at once.
        EXPECT_NE(okA, okB) << round;
        const Bytes now = test::readAll(dir / "~zpt_temp43.qcg");
        EXPECT_EQ(now, saved.bytes);
    }
}

TEST(TempStore, ALiveStoreCannotBeLoadedByAnother)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore live(folder);
    ASSERT_TRUE(live.Open());
    auto block = live.InsertBlock(4);
    FakeDirectory content;
    ASSERT_TRUE(live.WriteDirectory(content, {}, {}));
    const Bytes before = test::readAll(live.GetPath());
    CTempStore other(folder);
    FakeDirectory otherContent;
    FrameRange first, second;
    EXPECT_FALSE(other.Load(live.GetPath(), otherContent, first, second));
    EXPECT_FALSE(live.Load(live.GetPath(), otherContent, first, second)); // nor by itself
    EXPECT_EQ(test::readAll(live.GetPath()), before);
    EXPECT_TRUE(live.IsOpen());
}

TEST(TempStore, LargeDirectoriesCrossTheReadAndWriteBuffers)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    FakeDirectory content;
    for (std::uint32_t i = 0; i < 50000; ++i)
        content.values.push_back(i * 2654435761u);
    const std::string longName(70000, 'n');
    content.undo.push_back({{longName, {1, 2}, {3, 4}, 5}, Bytes(100000, 0x5A)});
    content.redo.push_back({{"r", {6, 7}, {8, 9}, -1}, Bytes(3, 1)});
    std::string path;
    {
        CTempStore store(folder);
        ASSERT_TRUE(store.Attach(std::make_unique<File>(dir / "big.qcg", File::Create)));
        auto block = store.InsertBlock(70000);
        const Bytes data = pattern(70000, 2);
        ASSERT_TRUE(block->Write(data.data(), 70000));
        content.blocks = {{34, 70000}};
        ASSERT_TRUE(store.WriteDirectory(content, {1, 2}, {3, 4}));
    }
    CTempStore store(folder);
    FakeDirectory back;
    FrameRange first, second;
    ASSERT_TRUE(store.Load(dir / "big.qcg", back, first, second));
    EXPECT_EQ(back.values, content.values);
    ASSERT_EQ(back.undo.size(), 1u);
    EXPECT_EQ(back.undo[0].header.name, longName);
    EXPECT_EQ(back.undo[0].pieces, content.undo[0].pieces);
    EXPECT_EQ(back.redo[0].pieces, content.redo[0].pieces);
    const Bytes data = pattern(70000, 2);
    EXPECT_EQ(back.blockBytes[0], Bytes(data.begin(), data.begin() + 64));
}
