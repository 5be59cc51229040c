#include <gtest/gtest.h>

#include "editor/audio/TempStore.h"
#include "platform/base/File.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/audio/FakeDirectory.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::audio;
using platform::File;
using test::Bytes;
using test::FakeDirectory;

namespace {

Bytes minimalStore()
{
    Bytes b = {'R', 'A', 'F', 'F', 1, 0};
    for (std::uint32_t v : {34u, 34u, 34u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        test::put32(b, v);
    return b;
}

} // namespace

TEST(LostFiles, ScanDeletesFilesWithoutAHeaderAndListsAllOthers)
{
    test::TempFolder dir;
    test::writeAll(dir / "~zpt_temp1.qcg", minimalStore());
    test::writeAll(dir / "~zpt_temp2.qcg", {});
    test::writeAll(dir / "~zpt_temp3.qcg", Bytes{'x'});  // shorter than a header
    Bytes blocksOnly(100, 0);                          // blocks written, never a directory
    test::writeAll(dir / "~zpt_temp8.qcg", blocksOnly);
    Bytes version2 = minimalStore();                   // a header, though Load refuses it
    version2[4] = 2;
    test::writeAll(dir / "~ZPT_TEMP4.QCG", version2);  // the system's find ignores case
    test::writeAll(dir / "zpt_temp5.qcg", Bytes{'z'});
    test::writeAll(dir / "~zpt_temp6.qwf", Bytes{'z'});
    test::writeAll(dir / "~zpt_temp7.qcg.bak", {});
    std::vector<std::string> list;
    CTempStore::ScanLostFiles(dir.path(), list);
    EXPECT_EQ(list, (std::vector<std::string>{dir / "~ZPT_TEMP4.QCG", dir / "~zpt_temp1.qcg"}));
    EXPECT_FALSE(test::exists(dir / "~zpt_temp2.qcg"));
    EXPECT_FALSE(test::exists(dir / "~zpt_temp3.qcg"));
    EXPECT_FALSE(test::exists(dir / "~zpt_temp8.qcg"));
    EXPECT_TRUE(test::exists(dir / "zpt_temp5.qcg"));
    EXPECT_TRUE(test::exists(dir / "~zpt_temp7.qcg.bak"));
    std::vector<std::string> none;
    CTempStore::ScanLostFiles(dir / "missing/", none);
    EXPECT_TRUE(none.empty());
}

TEST(LostFiles, ScanListsALiveEditorsStoreAndKeepsItsFreshEmptyOne)
{
    test::TempFolder dir;
    FixedTempFolder folder(dir.path());
    CTempStore fresh(folder); // a running editor that has not written a directory yet
    ASSERT_TRUE(fresh.Open());
    CTempStore busy(folder); // one that has
    ASSERT_TRUE(busy.Open());
    ASSERT_NE(fresh.InsertBlock(8), nullptr); // blocks, but no header yet
    FakeDirectory content;
    ASSERT_TRUE(busy.WriteDirectory(content, {}, {}));
    std::vector<std::string> list;
    CTempStore::ScanLostFiles(dir.path(), list);
    EXPECT_EQ(list, std::vector<std::string>{busy.GetPath()});
    EXPECT_TRUE(test::exists(fresh.GetPath()));
    // The fresh store still works and still goes away with its owner.
    auto block = fresh.InsertBlock(4);
    ASSERT_NE(block, nullptr);
    const Bytes four = {1, 2, 3, 4};
    EXPECT_TRUE(block->Write(four.data(), 4));
}

TEST(LostFiles, AnotherInstanceScansNothing)
{
    test::TempFolder dir;
    test::writeAll(dir / "~zpt_temp1.qcg", minimalStore());
    test::writeAll(dir / "~zpt_temp2.qcg", {});
    bool asked = false;
    const auto outcome = CheckForLostTempFiles(dir.path(), true,
        [&](const std::vector<std::string>&) {
            asked = true;
            return 1;
        },
        [](const std::string&) { return true; });
    EXPECT_FALSE(outcome.reopened);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(test::exists(dir / "~zpt_temp2.qcg"));
}

TEST(LostFiles, NothingFoundAsksNothing)
{
    test::TempFolder dir;
    bool asked = false;
    const auto outcome = CheckForLostTempFiles(dir.path(), false,
        [&](const std::vector<std::string>&) {
            asked = true;
            return 0;
        },
        [](const std::string&) { return true; });
    EXPECT_FALSE(outcome.reopened);
    EXPECT_FALSE(asked);
}

TEST(LostFiles, RestoreOpensEveryFoundFileInOrder)
{
    test::TempFolder dir;
    test::writeAll(dir / "~zpt_temp1.qcg", minimalStore());
    test::writeAll(dir / "~zpt_temp2.qcg", minimalStore());
    FixedTempFolder folder(dir.path());
    std::vector<std::unique_ptr<CTempStore>> documents;
    std::vector<std::string> shown;
    const auto outcome = CheckForLostTempFiles(dir.path(), false,
        [&](const std::vector<std::string>& paths) {
            shown = paths;
            return crashguard::Restore;
        },
        [&](const std::string& path) {
            // What the editor thread does: load the lost store as its document's store.
            auto store = std::make_unique<CTempStore>(folder);
            FakeDirectory content;
            FrameRange first, second;
            if (!store->Load(path, content, first, second))
                return false;
            documents.push_back(std::move(store));
            return true;
        });
    EXPECT_TRUE(outcome.reopened);
    EXPECT_EQ(shown, (std::vector<std::string>{dir / "~zpt_temp1.qcg", dir / "~zpt_temp2.qcg"}));
    EXPECT_EQ(outcome.opened, shown);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]->GetPath(), dir / "~zpt_temp1.qcg");

    // A second editor that scans now sees the files, but its restore fails harmlessly and
    // its delete keeps them: they are in use.
    const auto again = CheckForLostTempFiles(dir.path(), false,
        [](const std::vector<std::string>&) { return crashguard::Restore; },
        [&](const std::string& path) {
            CTempStore store(folder);
            FakeDirectory content;
            FrameRange first, second;
            return store.Load(path, content, first, second);
        });
    EXPECT_FALSE(again.reopened);
    EXPECT_EQ(again.notOpened.size(), 2u);
    const auto remove = CheckForLostTempFiles(dir.path(), false,
        [](const std::vector<std::string>&) { return crashguard::Delete; }, {});
    EXPECT_EQ(remove.inUse.size(), 2u);
    EXPECT_TRUE(remove.deleted.empty());
    EXPECT_TRUE(test::exists(dir / "~zpt_temp1.qcg"));
    EXPECT_TRUE(test::exists(dir / "~zpt_temp2.qcg"));

    // Closing the restored documents lets their recovered files go.
    documents.clear();
    EXPECT_FALSE(test::exists(dir / "~zpt_temp1.qcg"));
}

// A lost store that cannot be read is set aside under another name, never deleted, so that
// it is not offered at every start; one a live editor holds is left where it is.
TEST(LostFiles, ADamagedStoreIsSetAsideAfterItsRestoreFails)
{
    test::TempFolder dir;
    test::Bytes damaged = minimalStore();
    damaged.resize(damaged.size() - 1);
    test::writeAll(dir / "~zpt_temp1.qcg", damaged);
    test::writeAll(dir / "~zpt_temp1.qcg.damaged", {1, 2, 3}); // an older one keeps its name
    test::writeAll(dir / "~zpt_temp2.qcg", minimalStore());
    FixedTempFolder folder(dir.path());
    CTempStore holder(folder);
    FakeDirectory held;
    FrameRange first, second;
    ASSERT_TRUE(holder.Load(dir / "~zpt_temp2.qcg", held, first, second));
    const auto outcome = CheckForLostTempFiles(dir.path(), false,
        [](const std::vector<std::string>&) { return crashguard::Restore; },
        [&](const std::string& path) {
            CTempStore store(folder);
            FakeDirectory content;
            return store.Load(path, content, first, second);
        });
    EXPECT_EQ(outcome.notOpened.size(), 2u);
    EXPECT_EQ(outcome.setAside, (std::vector<std::string>{dir / "~zpt_temp1.qcg.damaged-1"}));
    EXPECT_TRUE(test::readAll(dir / "~zpt_temp1.qcg.damaged-1") == damaged);
    EXPECT_TRUE(test::exists(dir / "~zpt_temp2.qcg")) << "the held one stays";
    std::vector<std::string> found;
    CTempStore::ScanLostFiles(dir.path(), found);
    EXPECT_EQ(found, (std::vector<std::string>{dir / "~zpt_temp2.qcg"}));
}

TEST(LostFiles, DeleteRemovesUnheldFilesAndKeepKeepsThem)
{
    test::TempFolder dir;
    test::writeAll(dir / "~zpt_temp1.qcg", minimalStore());
    test::writeAll(dir / "~zpt_temp2.qcg", minimalStore());
    bool opened = false;
    const auto keep = CheckForLostTempFiles(dir.path(), false,
        [](const std::vector<std::string>&) { return crashguard::Keep; },
        [&](const std::string&) { return opened = true; });
    EXPECT_FALSE(keep.reopened);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(test::exists(dir / "~zpt_temp1.qcg"));

    // One file is held by a live editor: it is kept, the other deleted.
    File held(dir / "~zpt_temp2.qcg", File::ReadWrite | File::Exclusive);
    const auto remove = CheckForLostTempFiles(dir.path(), false,
        [](const std::vector<std::string>&) { return crashguard::Delete; }, {});
    EXPECT_FALSE(remove.reopened);
    EXPECT_EQ(remove.deleted, std::vector<std::string>{dir / "~zpt_temp1.qcg"});
    EXPECT_EQ(remove.inUse, std::vector<std::string>{dir / "~zpt_temp2.qcg"});
    EXPECT_FALSE(test::exists(dir / "~zpt_temp1.qcg"));
    EXPECT_TRUE(test::exists(dir / "~zpt_temp2.qcg"));
}

TEST(LostFiles, CrashGuardIdsAreTheSystemsNumbers)
{
    EXPECT_EQ(crashguard::Dialog, 6036);
    EXPECT_EQ(crashguard::RestoreButton, 6040);
    EXPECT_EQ(crashguard::DeleteButton, 6041);
    EXPECT_EQ(crashguard::KeepButton, 6043);
    EXPECT_EQ(crashguard::Restore, 0);
    EXPECT_EQ(crashguard::Delete, 1);
    EXPECT_EQ(crashguard::Keep, 2);
}
