// Opening the editor's own documents: a document written into a store file (saved under a
// document name, or a store file itself) opens in an editor window through weOpenFile and
// renders the frames it was saved with; a damaged one is refused with message 141.

#include <gtest/gtest.h>

#include "editor/audio/BaseIO.h"
#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/Renderer.h"
#include "editor/host/DocumentOpener.h"
#include "editor/host/WEThread.h"
#include "editor/ui/MainFrame.h"
#include "editor/ui/view/EditStateDocument.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;

namespace {

using audio::CEditState;
using audio::FrameRange;

std::shared_ptr<host::CWEThread> onlyThread()
{
    std::shared_ptr<host::CWEThread> found;
    host::EditorThreadList::instance().ForEach([&](host::CWEThread& thread) {
        found = thread.shared_from_this();
        return false;
    });
    return found;
}

class StoreDocumentOpen : public test::HostFixture {
protected:
    void SetUp() override
    {
        ui::CWaveView::SetDocumentOpener(&host::OpenDocumentIntoView);
        sources.peakFolder = dir().path();
        sources.tempFolder = dir().path();
    }

    // A 16-bit stereo staircase moved into store.
    std::shared_ptr<audio::CPCMAudio> StoreSource(audio::CTempStore& store, std::int32_t frames, int seed)
    {
        test::Bytes pcm;
        for (std::int32_t i = 0; i < frames * 2; ++i)
            test::put16(pcm, static_cast<std::int16_t>(seed * 1000 + i * 7));
        const std::string path = dir() / ("source" + std::to_string(seed) + ".raw");
        test::writeAll(path, pcm);
        auto io = audio::FileIO::Open(path, platform::File::Read, 0);
        io->format = audio::WaveFormat::Pcm(44100, 16, 2);
        io->deleteOnClose = true;
        auto source = audio::CPCMAudio::Create(sources);
        EXPECT_TRUE(source->Attach(std::move(io)));
        EXPECT_TRUE(source->MoveIntoStore(store));
        return source;
    }

    // Writes a document of two sources, a cut and a cross-fade into a store and saves a
    // copy at path; the frames it renders.
    std::vector<float> SaveDocument(const std::string& path)
    {
        audio::FixedTempFolder folder(dir().path());
        audio::CTempStore store(folder);
        EXPECT_TRUE(store.Open());
        CEditState state;
        state.format = audio::WaveFormat::Pcm(44100, 16, 2);
        state.AddSource(StoreSource(store, 3000, 1));
        state.AddSource(StoreSource(store, 2000, 2));
        state.pieces.emplace_back(state.sources[0].get(), FrameRange{100, 1100});
        state.pieces.emplace_back(state.sources[1].get(), FrameRange{0, 1500});
        state.pieces.emplace_back(state.sources[0].get(), FrameRange{2000, 2900});
        EXPECT_EQ(state.SetCrossFade(0, 40), 40);
        state.DeleteRange({1500, 1600}, true);
        length = static_cast<audio::FramePos>(state.Length());
        const auto frames = audio::RenderRange(state, {0, length}, 1000);
        audio::CEditStepList undo, redo;
        audio::EditServices services;
        services.sources = sources;
        audio::CDocumentDirectory directory(state, undo, redo, services, &store);
        EXPECT_TRUE(store.WriteDirectory(directory, {0, length}, {10, 20}));
        EXPECT_TRUE(store.SaveCopy(path));
        return frames;
    }

    audio::SourceServices sources;
    audio::FramePos length = 0;
};

TEST_F(StoreDocumentOpen, ASavedDocumentOpensInAWindowAndRendersTheSameFrames)
{
    // A document name is kept as the document's path; a store file leaves it empty.
    for (const auto& [name, keepsPath] : {std::pair{"mix.qwf", true}, std::pair{"LOST.QCG", false}}) {
        const std::string path = dir() / name;
        const auto expected = SaveDocument(path);
        ASSERT_GT(length, 0);
        ASSERT_EQ(weOpenFile(path.c_str(), nullptr), 0) << name;
        const auto thread = onlyThread();
        ASSERT_TRUE(thread);

        std::vector<float> rendered;
        std::vector<float> read;
        FrameRange selection;
        bool isEditState = false;
        winsys::runOnWindowThread(thread->ViewWindow(), [&] {
            ui::CWaveView& view = thread->Frame()->View();
            auto* document = dynamic_cast<ui::view::EditStateDocument*>(view.Document());
            isEditState = document != nullptr;
            if (!document)
                return;
            rendered = audio::RenderRange(document->State(), {0, length}, 777);
            document->ReadSamples({0, length}, read);
            selection = view.Selection();
        });
        ASSERT_TRUE(isEditState) << name;
        EXPECT_TRUE(rendered == expected) << name;
        EXPECT_TRUE(read == expected) << name;
        EXPECT_EQ(selection, (FrameRange{10, 20})) << "the store's selection, " << name;
        EXPECT_EQ(weQueryFileOpened(path.c_str()), keepsPath ? 1 : 0) << name;

        weShutdown();
        ASSERT_TRUE(waitUntilNoWindowRuns());
    }
}

TEST_F(StoreDocumentOpen, ADamagedStoreFileIsRefused)
{
    std::mutex mutex;
    std::vector<std::string> boxes;
    winsys::headless::setModalResponder([&](const winsys::ModalLoop& loop) {
        {
            std::lock_guard lock(mutex);
            boxes.push_back(loop.description);
        }
        loop.defaultAnswer();
    });
    for (const char* name : {"broken.qwf", "broken.qcg"}) {
        test::writeAll(dir() / name, test::Bytes{'R', 'A', 'F', 'F', 1, 0, 34});
        EXPECT_EQ(weOpenFile((dir() / name).c_str(), nullptr), 5) << name;
        EXPECT_TRUE(waitUntilNoWindowRuns()) << name;
    }
    winsys::headless::setModalResponder(std::function<void(const winsys::ModalLoop&)>{});
    // Message 141 with the path, once per file.
    std::lock_guard lock(mutex);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("An error occurred while reading the file " + (dir() / "broken.qwf")), std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[1].find(dir() / "broken.qcg"), std::string::npos) << boxes[1];
}

} // namespace
