// Editing in the wave view through its commands: random sequences of cut, copy, paste,
// delete, trim, undo and redo compared sample by sample with a plain array, the history's
// rules (a new command empties the redo list, repeated drags make one step), the menu texts,
// and the clipboard shared by every window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/edit/InternalClipboard.h"
#include "platform/winsys/core/Clipboard.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace quen::ui {
namespace {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;
namespace res = resources;

// Every sample tells its frame and channel.
float valueAt(std::int64_t frame, int channel)
{
    return static_cast<float>(frame) * 1e-5f + (channel ? 0.5f : 0.0f);
}

class ViewEditingTest : public test::RegistryFixture {
protected:
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }
    void SetUp() override
    {
        static const bool registered = registerClass({"QuenEditingTestHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        (void)registered;
        m_host = createWindow("QuenEditingTestHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 841, 200);
        ASSERT_TRUE(view.Create(m_host, 59648));
        edit::CInternalClipboard::Instance().Empty();
    }
    void TearDown() override
    {
        destroyWindow(m_host);
        edit::CInternalClipboard::Instance().Empty();
    }
    void open(FramePos length) { view.AdoptSource(std::make_shared<test::FakeStream>(length, 2, valueAt)); }
    void command(std::uint32_t id) { sendMessage(view.Handle(), WM_COMMAND, id, 0); }
    std::vector<float> samples()
    {
        std::vector<float> out;
        const FramePos length = view.Geometry().DocumentLength();
        EXPECT_TRUE(view.Document()->ReadSamples({0, length}, out));
        return out;
    }

    CWaveView view;

private:
    WindowHandle m_host;
};

struct Model {
    std::vector<float> samples; // interleaved stereo
    FrameRange selection;
};

TEST_F(ViewEditingTest, RandomEditsMatchAPlainArray)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 4; ++round) {
        open(3000);
        edit::CInternalClipboard::Instance().Empty();
        Model now;
        for (std::int64_t f = 0; f < 3000; ++f)
            now.samples.insert(now.samples.end(), {valueAt(f, 0), valueAt(f, 1)});
        std::vector<float> clip;
        std::vector<Model> undo;
        std::vector<Model> redo;
        auto frames = [](const Model& m) { return static_cast<FramePos>(m.samples.size() / 2); };
        auto change = [&](Model next) {
            undo.push_back(now);
            redo.clear();
            now = std::move(next);
        };
        for (int i = 0; i < 60; ++i) {
            const int op = static_cast<int>(random() % 8);
            SCOPED_TRACE(testing::Message() << "step " << i << ", op " << op);
            const FramePos length = frames(now);
            if (op == 0) { // select
                FramePos a = length ? FramePos(random() % (length + 1)) : 0;
                FramePos b = length ? FramePos(random() % (length + 1)) : 0;
                now.selection = {std::min(a, b), std::max(a, b)};
                view.SetSelection(now.selection);
                continue;
            }
            const FrameRange s = now.selection;
            const auto from = now.samples.begin() + 2 * s.start;
            const auto to = now.samples.begin() + 2 * s.end;
            switch (op) {
            case 1: // cut
                command(res::ID_EDIT_CUT);
                if (s.end > s.start) {
                    clip.assign(from, to);
                    Model next{now.samples, {s.start, s.start}};
                    next.samples.erase(next.samples.begin() + 2 * s.start, next.samples.begin() + 2 * s.end);
                    change(next);
                }
                break;
            case 2: // copy
                command(res::ID_EDIT_COPY);
                if (s.end > s.start)
                    clip.assign(from, to);
                break;
            case 3: // paste
                command(res::ID_EDIT_PASTE);
                if (!clip.empty()) {
                    Model next{now.samples, {s.start, s.start + FramePos(clip.size() / 2)}};
                    next.samples.insert(next.samples.begin() + 2 * s.start, clip.begin(), clip.end());
                    change(next);
                }
                break;
            case 4: // delete
                command(res::ID_EDIT_DELETE);
                if (s.end > s.start) {
                    Model next{now.samples, {s.start, s.start}};
                    next.samples.erase(next.samples.begin() + 2 * s.start, next.samples.begin() + 2 * s.end);
                    change(next);
                }
                break;
            case 5: // trim
                command(res::ID_EDIT_TRIM);
                if (s.end > s.start)
                    change(Model{std::vector<float>(from, to), {0, s.end - s.start}});
                break;
            case 6: // undo
                command(res::ID_EDIT_UNDO);
                if (!undo.empty()) {
                    redo.push_back(now);
                    now = undo.back();
                    undo.pop_back();
                }
                break;
            case 7: // redo
                command(res::ID_EDIT_REDO);
                if (!redo.empty()) {
                    undo.push_back(now);
                    now = redo.back();
                    redo.pop_back();
                }
                break;
            }
            ASSERT_EQ(view.Geometry().DocumentLength(), frames(now));
            ASSERT_EQ(samples(), now.samples);
            ASSERT_EQ(view.Selection(), now.selection);
        }
        // Everything undone, then everything redone.
        const std::size_t steps = undo.size();
        for (std::size_t i = 0; i < steps; ++i)
            command(res::ID_EDIT_UNDO);
        ASSERT_EQ(samples(), undo.empty() ? now.samples : undo.front().samples);
        for (std::size_t i = 0; i < steps; ++i)
            command(res::ID_EDIT_REDO);
        ASSERT_EQ(samples(), now.samples);
        ASSERT_EQ(view.History()->RedoList().size(), redo.size());
        ASSERT_EQ(view.History()->UndoList().size(), undo.size());
    }
}

TEST_F(ViewEditingTest, HistoryRulesAndMenuTexts)
{
    open(1000);
    const auto text = [&](std::uint32_t id) { return view.EditCommandState(id).text; };
    const std::string cutName = framework::AfxLoadString(res::IDS_STEP_CUT);
    EXPECT_FALSE(view.EditCommandState(res::ID_EDIT_UNDO).enabled);

    view.SetSelection({0, 0});
    command(res::ID_EDIT_CUT); // an empty selection opens no step
    EXPECT_FALSE(view.History()->CanUndo());
    EXPECT_FALSE(view.EditCommandState(res::ID_EDIT_CUT).enabled);

    view.SetSelection({100, 200});
    command(res::ID_EDIT_CUT);
    EXPECT_EQ(view.Geometry().DocumentLength(), 900);
    EXPECT_NE(text(res::ID_EDIT_UNDO).find(cutName), std::string::npos) << text(res::ID_EDIT_UNDO);
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(view.Geometry().DocumentLength(), 1000);
    EXPECT_EQ(view.Selection(), (FrameRange{100, 200}));
    EXPECT_NE(text(res::ID_EDIT_REDO).find(cutName), std::string::npos);
    // A new command after an undo empties the redo list.
    view.SetSelection({0, 10});
    command(res::ID_EDIT_DELETE);
    EXPECT_FALSE(view.History()->CanRedo());

    // Repeated drags of one kind make one step; its undo restores the state before the first.
    view.SetSelection({300, 400});
    command(res::ID_EDIT_CUT); // a splice between two pieces
    const std::vector<float> beforeDrags = samples();
    const std::string shift = framework::AfxLoadString(res::IDS_STEP_SPLICE_SHIFT);
    const std::size_t before = view.History()->UndoList().size();
    const auto pieces = view.EditState()->pieces.size();
    ASSERT_EQ(pieces, 2u);
    for (int i = 0; i < 3; ++i) {
        view.OpenStep(shift, nullptr, true);
        ASSERT_TRUE(view.EditState()->MoveSplice(0, 5));
        view.DocumentChanged(view.Geometry().View(), view.Selection());
    }
    EXPECT_EQ(view.History()->UndoList().size(), before + 1);
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(view.EditState()->pieces.size(), pieces);
    EXPECT_EQ(samples(), beforeDrags);
}

TEST_F(ViewEditingTest, PasteSelectsThePastedSectionAndChecksTheFormat)
{
    open(1000);
    view.SetSelection({10, 60});
    command(res::ID_EDIT_COPY);
    EXPECT_TRUE(view.EditCommandState(res::ID_EDIT_PASTE).enabled);
    view.SetSelection({500, 500});
    const FramePos viewEnd = view.Geometry().View().end;
    command(res::ID_EDIT_PASTE);
    EXPECT_EQ(view.Selection(), (FrameRange{500, 550}));
    EXPECT_EQ(view.Geometry().DocumentLength(), 1050);
    EXPECT_EQ(view.Geometry().View().end, viewEnd + 50);
    std::vector<float> pasted;
    ASSERT_TRUE(view.Document()->ReadSamples({500, 501}, pasted));
    EXPECT_EQ(pasted[0], valueAt(10, 0));

    // Another window's document of another format refuses the clipboard with message 162.
    view.AdoptSource(std::make_shared<test::FakeStream>(1000, 1, valueAt));
    command(res::ID_EDIT_PASTE);
    EXPECT_EQ(view.LastEditMessage(), framework::AfxLoadString(res::IDS_CLIPBOARD_FORMAT_MISMATCH));
    EXPECT_EQ(view.Geometry().DocumentLength(), 1000);
    EXPECT_FALSE(view.History()->CanUndo());

    // Emptied (as when any editor thread ends): nothing to paste.
    edit::CInternalClipboard::Instance().Empty();
    EXPECT_FALSE(view.EditCommandState(res::ID_EDIT_PASTE).enabled);
}

TEST_F(ViewEditingTest, SelectionGoesToTheSystemClipboardAsAWaveImage)
{
    open(5000);
    view.EditState()->format = audio::WaveFormat::Pcm(44100, 16, 2); // a 16-bit recording
    view.SetSelection({1000, 2000});
    command(res::ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD);
    ASSERT_TRUE(isClipboardFormatAvailable(CF_WAVE));
    ASSERT_TRUE(openClipboard({}));
    const auto image = getClipboardData(CF_WAVE);
    closeClipboard();
    ASSERT_TRUE(image.has_value());
    // 1,000 frames of 16-bit stereo after a 46-byte header with an 18-byte format chunk.
    ASSERT_EQ(image->size(), 4046u);
    EXPECT_EQ(std::string(image->begin(), image->begin() + 4), "RIFF");
    EXPECT_EQ(std::string(image->begin() + 38, image->begin() + 42), "data");
    // Frame 1000, channel 1: 1000 × 1e-5 + 0.5 at 16 bits (noise shaping off).
    const auto sample = std::int16_t((*image)[46 + 2] | (*image)[46 + 3] << 8);
    EXPECT_NEAR(sample, std::lround(valueAt(1000, 1) * 32767.0), 1);
}

} // namespace
} // namespace quen::ui
