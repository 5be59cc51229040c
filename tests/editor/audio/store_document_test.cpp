// A document's store over real sources: files of the user's that changed on disk after the
// store was written, and sources of other origins (memory, another document's store)
// copied into the document's own store before they are committed.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/Renderer.h"
#include "editor/audio/StoreSources.h"
#include "editor/audio/TempStore.h"
#include "tests/editor/audio/SourceTestSupport.h"

namespace quen::test {
namespace {

using audio::CEditState;
using audio::CEditStepList;
using audio::CPCMAudio;
using audio::CTempStore;
using audio::FrameRange;
using audio::WaveFormat;

class StoreDocuments : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        edit.sources = services;
        edit.showMessage = [this](const audio::AudioMessage& message) { reported.push_back(message); };
    }

    std::string StairWav(const std::string& name, std::int64_t frames)
    {
        const std::string path = files / name;
        writeWav(path, cd, staircase(frames, cd));
        return path;
    }

    // Each piece list as "source:start-end t<trim>", sources by their place in the list.
    static std::string Describe(const CEditState& state, const audio::CPieceList& pieces)
    {
        std::ostringstream text;
        for (const auto& piece : pieces)
            text << state.SourceIndex(piece.source) << ":" << piece.range.start << "-" << piece.range.end << " t"
                 << piece.tailTrim << "; ";
        return text.str();
    }

    const WaveFormat cd = WaveFormat::Pcm(44100, 16, 2);
    audio::FixedTempFolder folder{files.path()};
    audio::EditServices edit;
    std::vector<audio::AudioMessage> reported;
};

TEST_F(StoreDocuments, ASourceFileChangedSinceTheStoreWasWrittenIsReportedAndTheDocumentOpens)
{
    struct Case {
        const char* what;
        std::int64_t framesAfter; // the file's length once changed (0: left alone)
        bool touched;             // written again with the same length
    };
    const Case cases[] = {
        {"unchanged", 0, false},
        {"shortened", 2500, false},
        {"same length, newer", 4000, true},
    };
    for (const Case& c : cases) {
        const std::string wav = StairWav(std::string("song-") + std::to_string(&c - cases) + ".wav", 4000);
        const std::string document = files / "document.qwf";
        {
            CTempStore store(folder);
            ASSERT_TRUE(store.Open());
            CEditState state;
            state.format = cd;
            auto source = CPCMAudio::OpenFile(services, wav);
            ASSERT_NE(source, nullptr);
            state.AddSource(source);
            state.pieces.emplace_back(source.get(), FrameRange{0, 4000});
            CEditStepList undo(1), redo;
            undo[0].name = "Cut";
            undo[0].pieces.emplace_back(source.get(), FrameRange{1000, 4000});
            audio::CDocumentDirectory directory(state, undo, redo, edit, &store);
            ASSERT_TRUE(store.WriteDirectory(directory, {0, 4000}, {10, 20}));
            ASSERT_TRUE(store.SaveCopy(document));
        }
        ASSERT_EQ(CPCMAudio::OpenFileCount(), 0u) << c.what;
        if (c.framesAfter != 0)
            writeWav(wav, cd, staircase(c.framesAfter, cd));
        if (c.touched)
            std::filesystem::last_write_time(wav, std::filesystem::last_write_time(wav) + std::chrono::seconds(5));

        reported.clear();
        CTempStore store(folder);
        CEditState state;
        CEditStepList undo, redo;
        FrameRange view, selection;
        {
            audio::CDocumentDirectory directory(state, undo, redo, edit, &store);
            ASSERT_TRUE(store.Load(document, directory, view, selection)) << c.what;
        }
        if (c.framesAfter == 0) {
            EXPECT_TRUE(reported.empty()) << c.what;
        } else {
            ASSERT_EQ(reported.size(), 1u) << c.what;
            EXPECT_EQ(reported[0].id, 406) << c.what;
            EXPECT_EQ(reported[0].argument, wav) << c.what;
        }
        // The pieces are as saved, whatever the file holds now; what it lacks is silence.
        EXPECT_EQ(Describe(state, state.pieces), "0:0-4000 t0; ") << c.what;
        ASSERT_EQ(undo.size(), 1u);
        EXPECT_EQ(Describe(state, undo[0].pieces), "0:1000-4000 t0; ") << c.what;
        const std::int64_t holds = c.framesAfter == 0 ? 4000 : c.framesAfter;
        const std::vector<float> audio = audio::RenderRange(state, {0, 4000}, 1024);
        ASSERT_EQ(audio.size(), 8000u);
        EXPECT_EQ(firstWrongFrame(audio.data(), 0, 4000, holds, cd), -1) << c.what;
    }
}

TEST_F(StoreDocuments, SourcesFromMemoryAndAnotherStoreAreCopiedInAndTheUsersFilesAreNot)
{
    const std::string wav = StairWav("song.wav", 3000);
    const std::string document = files / "document.qwf";
    CTempStore mine(folder);
    ASSERT_TRUE(mine.Open());
    std::string before;
    std::vector<float> audioBefore;
    {
        auto other = std::make_unique<CTempStore>(folder);
        ASSERT_TRUE(other->Open());
        CEditState state;
        state.format = cd;
        auto user = CPCMAudio::OpenFile(services, wav);
        // The system clipboard's samples, as a paste makes them: memory of its own.
        auto samples = std::make_shared<Bytes>(staircase(2000, cd));
        auto stream = std::make_unique<audio::MemoryIO>();
        stream->AttachMemory(samples->data(), samples->size(), &cd, [samples] {});
        auto memory = CPCMAudio::Create(services);
        ASSERT_TRUE(memory->Attach(std::move(stream)));
        // A recording of another document, in that document's store.
        const std::string raw = files / "recorded.raw";
        writeAll(raw, staircase(1500, cd));
        auto io = audio::FileIO::Open(raw, platform::File::Read, 0);
        io->format = cd;
        io->deleteOnClose = true;
        auto foreign = CPCMAudio::Create(services);
        ASSERT_TRUE(foreign->Attach(std::move(io)));
        ASSERT_TRUE(foreign->MoveIntoStore(*other));
        for (const auto& source : {user, memory, foreign})
            state.AddSource(source);
        state.pieces.emplace_back(user.get(), FrameRange{0, 1000});
        state.pieces.emplace_back(memory.get(), FrameRange{0, 2000});
        state.pieces.emplace_back(foreign.get(), FrameRange{500, 1500});
        CEditStepList undo(1), redo(1);
        undo[0].name = "Paste";
        undo[0].pieces = {{memory.get(), {100, 200}}, {foreign.get(), {0, 10}}};
        redo[0].name = "Undo me";
        redo[0].pieces = {{user.get(), {0, 10}}};
        audio::CDocumentDirectory directory(state, undo, redo, edit, &mine);
        EXPECT_FALSE(mine.WriteDirectory(directory, {}, {})) << "memory and another store cannot be named";
        audioBefore = audio::RenderRange(state, {0, 4000}, 1024);
        before = Describe(state, state.pieces) + "| " + Describe(state, undo[0].pieces) + "| "
            + Describe(state, redo[0].pieces);

        ASSERT_TRUE(audio::KeepSourcesIn(state, undo, redo, mine));
        ASSERT_EQ(state.sources.size(), 3u);
        EXPECT_EQ(state.sources[0], user);
        EXPECT_NE(state.sources[1], memory);
        EXPECT_NE(state.sources[2], foreign);
        for (int i : {1, 2}) {
            auto* copy = dynamic_cast<CPCMAudio*>(state.sources[static_cast<std::size_t>(i)].get());
            ASSERT_NE(copy, nullptr);
            EXPECT_TRUE(copy->IsInStore(mine));
        }
        // The old sources are untouched: the other document still reads its own store.
        EXPECT_TRUE(foreign->IsInStore(*other));
        const auto still = foreign->GetSamples({0, 1500});
        EXPECT_EQ(firstWrongFrame(still.samples.data(), 0, 1500, 1500, cd), -1);
        EXPECT_EQ(Describe(state, state.pieces) + "| " + Describe(state, undo[0].pieces) + "| "
                + Describe(state, redo[0].pieces),
            before);
        EXPECT_EQ(audio::RenderRange(state, {0, 4000}, 1024), audioBefore);

        // Done once: a second call copies nothing.
        const auto end = mine.DataEnd();
        const auto sources = state.sources;
        ASSERT_TRUE(audio::KeepSourcesIn(state, undo, redo, mine));
        EXPECT_EQ(state.sources, sources);
        EXPECT_EQ(mine.DataEnd(), end);

        ASSERT_TRUE(mine.WriteDirectory(directory, {0, 4000}, {1, 2}));
        ASSERT_TRUE(mine.SaveCopy(document));
    }
    // The other document and the clipboard are gone; the saved one holds all it needs.
    CTempStore store(folder);
    CEditState state;
    CEditStepList undo, redo;
    FrameRange view, selection;
    {
        audio::CDocumentDirectory directory(state, undo, redo, edit, &store);
        ASSERT_TRUE(store.Load(document, directory, view, selection));
    }
    ASSERT_EQ(undo.size(), 1u);
    ASSERT_EQ(redo.size(), 1u);
    EXPECT_EQ(Describe(state, state.pieces) + "| " + Describe(state, undo[0].pieces) + "| " + Describe(state, redo[0].pieces),
        before);
    EXPECT_EQ(audio::RenderRange(state, {0, 4000}, 1024), audioBefore);
    EXPECT_TRUE(reported.empty());
}

TEST_F(StoreDocuments, ASourceWhosePeaksAreStillBeingBuiltIsNotCopiedAndNothingChanges)
{
    CTempStore mine(folder);
    ASSERT_TRUE(mine.Open());
    const std::string raw = files / "recorded.raw";
    writeAll(raw, staircase(3000, cd));
    auto io = audio::FileIO::Open(raw, platform::File::Read, 0);
    io->format = cd;
    io->deleteOnClose = true;
    auto building = CPCMAudio::Create(services);
    std::unique_ptr<platform::ProgressTask> job;
    ASSERT_TRUE(building->AttachDeferred(std::move(io), job));
    ASSERT_NE(job, nullptr);
    CEditState state;
    state.AddSource(building);
    state.pieces.emplace_back(building.get(), FrameRange{0, 3000});
    CEditStepList undo, redo;
    EXPECT_FALSE(audio::KeepSourcesIn(state, undo, redo, mine));
    EXPECT_EQ(state.sources[0], building);
    EXPECT_EQ(state.pieces[0].source, building.get());
    job->run();
    EXPECT_TRUE(audio::KeepSourcesIn(state, undo, redo, mine));
    EXPECT_NE(state.pieces[0].source, building.get());
}

} // namespace
} // namespace quen::test
