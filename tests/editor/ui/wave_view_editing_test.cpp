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
#include "editor/ui/edit/ClipboardWave.h"
#include "editor/ui/edit/InternalClipboard.h"
#include "platform/winsys/headless/Headless.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Clipboard.h"
#include "platform/winsys/core/Input.h"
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
    // Channel 1 adds 0.5 and each frame adds 1e-5, so misplaced, swapped or duplicated data shows
    // in any comparison; frame 1000 gives 0.01 on channel 0 and 0.51 on channel 1.
    return static_cast<float>(frame) * 1e-5f + (channel ? 0.5f : 0.0f);
}

class ViewEditingTest : public test::RegistryFixture {
protected:
    // Set once for the suite, before SetUp creates any window.
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }
    void SetUp() override
    {
        // A static local, so the class is registered once per process even though SetUp runs for
        // each test.
        static const bool registered = registerClass({"QuenEditingTestHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        (void)registered;
        m_host = createWindow("QuenEditingTestHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 841, 200);
        ASSERT_TRUE(view.Create(m_host, 59648));
        // The internal clipboard is one shared instance, so it is emptied on both sides of each
        // test to keep copies from leaking between tests.
        edit::CInternalClipboard::Instance().Empty();
    }
    void TearDown() override
    {
        // Cleared before the host window goes, because an installed opener may capture a test's
        // locals by reference, as the random-edit test does.
        CWaveView::SetSourceOpener({});
        destroyWindow(m_host);
        edit::CInternalClipboard::Instance().Empty();
    }
    // Opens a stereo document whose samples come from valueAt.
    void open(FramePos length) { view.AdoptSource(std::make_shared<test::FakeStream>(length, 2, valueAt)); }
    // Menu commands reach the view as WM_COMMAND with the command id in the first parameter.
    void command(std::uint32_t id) { sendMessage(view.Handle(), WM_COMMAND, id, 0); }
    std::vector<float> samples()
    {
        std::vector<float> out;
        // Reads the whole document, interleaved, over the length the geometry reports.
        const FramePos length = view.Geometry().DocumentLength();
        EXPECT_TRUE(view.Document()->ReadSamples({0, length}, out));
        return out;
    }

    CWaveView view;

private:
    WindowHandle m_host;
};

// The reference the view is compared with: the document's samples and the selection expected after
// each command.
struct Model {
    std::vector<float> samples; // interleaved stereo
    FrameRange selection;
};

TEST_F(ViewEditingTest, RandomEditsMatchAPlainArray)
{
    // A fresh seed each run, printed through SCOPED_TRACE so a failing sequence can be replayed by
    // fixing the seed here.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // The model's undo and redo lists start empty each round, so the checks at the end of a round
    // expect open() to give the view an empty history too.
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
        // Mirrors the history rule under test: a new step saves the current state and empties the
        // redo list.
        auto change = [&](Model next) {
            undo.push_back(now);
            redo.clear();
            now = std::move(next);
        };
        // The file that insert-file reads: 37 frames whose samples say they were inserted.
        const auto insertedValue = [](std::int64_t frame, int channel) { return 0.25f + valueAt(frame, channel); };
        // Returns the same stream for any name; the 0.25 offset keeps inserted frames apart from
        // the document's own.
        CWaveView::SetSourceOpener([&](CWaveView&, const std::string&) {
            return std::make_shared<test::FakeStream>(37, 2, insertedValue);
        });
        for (int i = 0; i < 60; ++i) {
            const int op = static_cast<int>(random() % 9);
            SCOPED_TRACE(testing::Message() << "step " << i << ", op " << op);
            const FramePos length = frames(now);
            if (op == 0) { // select
                // The ends range over 0..length inclusive, so empty selections and selections at
                // the document end both occur.
                FramePos a = length ? FramePos(random() % (length + 1)) : 0;
                FramePos b = length ? FramePos(random() % (length + 1)) : 0;
                now.selection = {std::min(a, b), std::max(a, b)};
                // Selecting opens no step, and the comparison below is skipped for it.
                view.SetSelection(now.selection);
                continue;
            }
            const FrameRange s = now.selection;
            // from and to point into now.samples at two floats per frame, so each case must use
            // them before change() replaces now.
            const auto from = now.samples.begin() + 2 * s.start;
            const auto to = now.samples.begin() + 2 * s.end;
            switch (op) {
            case 1: // cut
                // Every command is sent, but the model changes only when the selection is
                // non-empty, so an empty cut, delete or trim must leave the view and its history
                // alone.
                command(res::ID_EDIT_CUT);
                if (s.end > s.start) {
                    clip.assign(from, to);
                    // A cut leaves the cursor where the selection started.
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
                    // Paste inserts at the selection's start without removing the selection, then
                    // selects the pasted frames. With {10, 20} and 5 clipped frames, the selection
                    // becomes {10, 15} and the old frames 10..20 move to 15..25.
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
                // Trim keeps only the selection, which then spans the whole document; the Model is
                // built from from and to before change() moves now.
                if (s.end > s.start)
                    change(Model{std::vector<float>(from, to), {0, s.end - s.start}});
                break;
            case 6: // undo
                command(res::ID_EDIT_UNDO);
                // Undo and redo restore the selection along with the samples.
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
            case 8: { // insert a file at the cursor (the selection's start); it is selected
                // The model keeps every existing frame; the 37 new ones go in before the
                // selection's start frame.
                ASSERT_TRUE(view.InsertFile("inserted.wav"));
                std::vector<float> file;
                for (std::int64_t f = 0; f < 37; ++f)
                    file.insert(file.end(), {insertedValue(f, 0), insertedValue(f, 1)});
                Model next{now.samples, {s.start, s.start + 37}};
                next.samples.insert(next.samples.begin() + 2 * s.start, file.begin(), file.end());
                change(next);
                break;
            }
            }
            // After every operation the length, each sample and the selection must match the
            // model.
            ASSERT_EQ(view.Geometry().DocumentLength(), frames(now));
            ASSERT_EQ(samples(), now.samples);
            ASSERT_EQ(view.Selection(), now.selection);
        }
        // Everything undone, then everything redone.
        const std::size_t steps = undo.size();
        // Undoing as many times as there are steps must reach the first saved state, undo.front();
        // with no steps the document stays unchanged.
        for (std::size_t i = 0; i < steps; ++i)
            command(res::ID_EDIT_UNDO);
        ASSERT_EQ(samples(), undo.empty() ? now.samples : undo.front().samples);
        for (std::size_t i = 0; i < steps; ++i)
            command(res::ID_EDIT_REDO);
        ASSERT_EQ(samples(), now.samples);
        // After all undos and redos, both history lists are back to their lengths at the end of
        // the round.
        ASSERT_EQ(view.History()->RedoList().size(), redo.size());
        ASSERT_EQ(view.History()->UndoList().size(), undo.size());
    }
}

TEST_F(ViewEditingTest, HistoryRulesAndMenuTexts)
{
    open(1000);
    const auto text = [&](std::uint32_t id) { return view.EditCommandState(id).text; };
    const std::string cutName = framework::AfxLoadString(res::IDS_STEP_CUT);
    // A freshly opened document has nothing to undo.
    EXPECT_FALSE(view.EditCommandState(res::ID_EDIT_UNDO).enabled);

    view.SetSelection({0, 0});
    command(res::ID_EDIT_CUT); // an empty selection opens no step
    EXPECT_FALSE(view.History()->CanUndo());
    // The menu also disables cut for an empty selection.
    EXPECT_FALSE(view.EditCommandState(res::ID_EDIT_CUT).enabled);

    view.SetSelection({100, 200});
    command(res::ID_EDIT_CUT);
    // 1000 frames less the 100 cut.
    EXPECT_EQ(view.Geometry().DocumentLength(), 900);
    // The undo menu text includes the step's name.
    EXPECT_NE(text(res::ID_EDIT_UNDO).find(cutName), std::string::npos) << text(res::ID_EDIT_UNDO);
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(view.Geometry().DocumentLength(), 1000);
    // Undo brings back the selection along with the frames.
    EXPECT_EQ(view.Selection(), (FrameRange{100, 200}));
    EXPECT_NE(text(res::ID_EDIT_REDO).find(cutName), std::string::npos);
    // A new command after an undo empties the redo list.
    view.SetSelection({0, 10});
    command(res::ID_EDIT_DELETE);
    // The delete removed the undone cut from the redo list.
    EXPECT_FALSE(view.History()->CanRedo());

    // Repeated drags of one kind make one step; its undo restores the state before the first.
    view.SetSelection({300, 400});
    command(res::ID_EDIT_CUT); // a splice between two pieces
    const std::vector<float> beforeDrags = samples();
    const std::string shift = framework::AfxLoadString(res::IDS_STEP_SPLICE_SHIFT);
    const std::size_t before = view.History()->UndoList().size();
    const auto pieces = view.EditState()->pieces.size();
    // The cut at 300..400 left two pieces joined at 300.
    ASSERT_EQ(pieces, 2u);
    for (int i = 0; i < 3; ++i) {
        // Each round opens a step with the same name and true as its last argument, calls
        // MoveSplice(0, 5), and reports the change with the view and selection unchanged.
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
    // Copies the 50 frames 10..60.
    view.SetSelection({10, 60});
    command(res::ID_EDIT_COPY);
    EXPECT_TRUE(view.EditCommandState(res::ID_EDIT_PASTE).enabled);
    view.SetSelection({500, 500});
    const FramePos viewEnd = view.Geometry().View().end;
    command(res::ID_EDIT_PASTE);
    // The 50 pasted frames at the cursor become the selection, the length grows to 1050, and the
    // view's end moves by the same 50 frames.
    EXPECT_EQ(view.Selection(), (FrameRange{500, 550}));
    EXPECT_EQ(view.Geometry().DocumentLength(), 1050);
    EXPECT_EQ(view.Geometry().View().end, viewEnd + 50);
    std::vector<float> pasted;
    ASSERT_TRUE(view.Document()->ReadSamples({500, 501}, pasted));
    // The first pasted sample is frame 10's channel 0 value.
    EXPECT_EQ(pasted[0], valueAt(10, 0));

    // Another window's document of another format refuses the clipboard with message 162.
    view.AdoptSource(std::make_shared<test::FakeStream>(1000, 1, valueAt));
    command(res::ID_EDIT_PASTE);
    EXPECT_EQ(view.LastEditMessage(), framework::AfxLoadString(res::IDS_CLIPBOARD_FORMAT_MISMATCH));
    EXPECT_EQ(view.Geometry().DocumentLength(), 1000);
    // The history is empty after the new document, and the refused paste added no step.
    EXPECT_FALSE(view.History()->CanUndo());

    // Emptied (as when any editor thread ends): nothing to paste.
    edit::CInternalClipboard::Instance().Empty();
    EXPECT_FALSE(view.EditCommandState(res::ID_EDIT_PASTE).enabled);
}

TEST_F(ViewEditingTest, SelectionGoesToTheSystemClipboardAsAWaveImage)
{
    open(5000);
    // The fake stream's format is overwritten so the copy is written at 16 bits.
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

// A RIFF WAVE image: the format chunk as given (16 or 40 bytes), then data.
std::vector<std::uint8_t> waveImage(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
    const std::vector<std::uint8_t>& data, bool extensible = false, std::uint32_t claimedData = 0)
{
    // Builds the image little-endian, since u16 and u32 write their low byte first.
    std::vector<std::uint8_t> out;
    auto u16 = [&](std::uint32_t v) { out.push_back(std::uint8_t(v)); out.push_back(std::uint8_t(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    auto id = [&](const char* four) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(four[i]));
    };
    // A plain format chunk is 16 bytes; the extensible one adds a 2-byte size field and a 22-byte
    // extension.
    const std::uint32_t fmtSize = extensible ? 40 : 16;
    id("RIFF");
    // The RIFF size counts WAVE, the format chunk with its 8-byte header, and the data chunk with
    // its own: for 48 bytes of 16-bit stereo that is 4 + 24 + 56 = 84.
    u32(4 + 8 + fmtSize + 8 + static_cast<std::uint32_t>(data.size()));
    id("WAVE");
    id("fmt ");
    u32(fmtSize);
    // 0xFFFE marks the extensible layout, which carries the real tag in its sub-format.
    u16(extensible ? 0xFFFE : tag);
    u16(channels);
    u32(rate);
    // Byte rate and block align come from rate, channels and bits: 44100 × 2 × 16 / 8 = 176400,
    // and 4.
    u32(rate * channels * bits / 8);
    u16(channels * bits / 8);
    u16(bits);
    if (extensible) {
        u16(22);
        u16(bits);
        // The channel mask: 3 for two channels, 4 otherwise.
        u32(channels == 2 ? 3 : 4);
        // The sub-format GUID: the tag, then the standard tail.
        u16(tag);
        for (const std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            out.push_back(b);
    }
    id("data");
    // claimedData, when not 0, replaces the real size, so a header can claim more data than
    // follows.
    u32(claimedData ? claimedData : static_cast<std::uint32_t>(data.size()));
    for (const std::uint8_t b : data)
        out.push_back(b);
    return out;
}

TEST(ClipboardWave, ReadsWhatOtherProgramsPutThereAndRefusesTheRest)
{
    // 48 bytes of sample data, shared by every case.
    const std::vector<std::uint8_t> four(48, 0x11);
    std::vector<std::uint8_t> cut = waveImage(1, 2, 44100, 16, four);
    // Cut to 30 bytes, which ends inside the 36 bytes that reach the end of the format chunk.
    cut.resize(30);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        bool readable;
        std::uint16_t tag = 0;
        std::uint16_t bits = 0;
        std::size_t bytes = 0;
    };
    // The readable cases expect the tag from the sub-format for extensible images, and only the 48
    // bytes actually present even where the header claims 1 MiB.
    const Case cases[] = {
        {"16-bit stereo", waveImage(1, 2, 44100, 16, four), true, 1, 16, 48},
        {"8-bit mono", waveImage(1, 1, 8000, 8, four), true, 1, 8, 48},
        {"24-bit extensible", waveImage(1, 2, 48000, 24, four, true), true, 1, 24, 48},
        {"float", waveImage(3, 2, 44100, 32, four), true, 3, 32, 48},
        {"float extensible", waveImage(3, 1, 44100, 32, four, true), true, 3, 32, 48},
        {"data claims more than is there", waveImage(1, 2, 44100, 16, four, false, 1 << 20), true, 1, 16, 48},
        {"ADPCM", waveImage(2, 2, 44100, 4, four), false},
        {"50,000 channels", waveImage(1, 50000, 44100, 16, four), false},
        {"12 bits", waveImage(1, 2, 44100, 12, four), false},
        {"no audio", waveImage(1, 2, 44100, 16, {}), false},
        {"cut in its header", cut, false},
        {"text", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const auto wave = edit::ParseClipboardWave(c.image, why);
        ASSERT_EQ(wave.has_value(), c.readable) << why;
        if (!wave) {
            // Every refusal must give a reason.
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(wave->format.formatTag, c.tag);
        EXPECT_EQ(wave->format.bitsPerSample, c.bits);
        EXPECT_EQ(wave->samples.size(), c.bytes);
    }
}

TEST_F(ViewEditingTest, PastesWaveDataFromTheSystemClipboard)
{
    open(1000);
    // Set to 16-bit stereo, so the clipboard data has the document's format.
    view.EditState()->format = audio::WaveFormat::Pcm(44100, 16, 2);
    // 100 frames of another program's 16-bit stereo: frame f holds f × 100 on the left, −f × 100 on the right.
    std::vector<std::uint8_t> data;
    for (int f = 0; f < 100; ++f)
        for (const int v : {f * 100, -f * 100}) {
            data.push_back(std::uint8_t(v & 0xFF));
            data.push_back(std::uint8_t((v >> 8) & 0xFF));
        }
    // Replaces whatever the system clipboard holds with one wave image.
    auto put = [&](const std::vector<std::uint8_t>& image) {
        ASSERT_TRUE(openClipboard({}));
        emptyClipboard();
        setClipboardData(CF_WAVE, image);
        closeClipboard();
    };
    put(waveImage(1, 2, 44100, 16, data));
    EXPECT_TRUE(view.EditCommandState(res::ID_EDIT_PASTE).enabled);
    view.SetSelection({500, 500});
    command(res::ID_EDIT_PASTE);
    ASSERT_EQ(view.Geometry().DocumentLength(), 1100);
    EXPECT_EQ(view.Selection(), (FrameRange{500, 600}));
    std::vector<float> pasted;
    ASSERT_TRUE(view.Document()->ReadSamples({500, 600}, pasted));
    // Frame 7 of the pasted data is 700 on the left and −700 on the right, read back divided by
    // 32767.
    EXPECT_FLOAT_EQ(pasted[2 * 7], 700.0f / 32767.0f);
    EXPECT_FLOAT_EQ(pasted[2 * 7 + 1], -700.0f / 32767.0f);
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(view.Geometry().DocumentLength(), 1000);

    // Damaged data: a clear message, nothing changes.
    put(waveImage(2, 2, 44100, 4, data));
    command(res::ID_EDIT_PASTE);
    // rfind at position 0 checks that the message begins with the not-readable text.
    EXPECT_EQ(view.LastEditMessage().rfind(framework::AfxLoadString(res::IDS_CLIPBOARD_NOT_READABLE), 0), 0u)
        << view.LastEditMessage();
    EXPECT_EQ(view.Geometry().DocumentLength(), 1000);
    EXPECT_TRUE(view.History()->CanRedo()) << "the failed paste opened no step: the redo list is as it was";

    // Both clipboards hold audio: dialog 170 asks; choosing the system's pastes its 100 frames.
    put(waveImage(1, 2, 44100, 16, data));
    view.SetSelection({0, 10});
    // Copies 10 frames to the internal clipboard so that both clipboards hold audio.
    command(res::ID_EDIT_COPY);
    // Answers the dialog by checking the system radio button and pressing OK; loops without a
    // window are ignored.
    headless::setModalResponder([](const ModalLoop& loop) {
        if (!loop.window)
            return;
        checkRadioButton(loop.window, res::IDC_PASTE_SYSTEM, res::IDC_PASTE_INTERNAL, res::IDC_PASTE_SYSTEM);
        sendMessage(loop.window, WM_COMMAND, IDOK, 0);
    });
    view.SetSelection({0, 0});
    command(res::ID_EDIT_PASTE);
    // Removed at once so later modal loops are not answered by it.
    headless::setModalResponder(std::function<void(const ModalLoop&)>{});
    EXPECT_EQ(view.Geometry().DocumentLength(), 1100);
}

TEST_F(ViewEditingTest, DraggingASpliceTwiceMakesOneStepThatUndoesBoth)
{
    open(1000);
    view.SetSelection({300, 400});
    command(res::ID_EDIT_CUT); // a splice at 300 between two pieces
    const std::vector<float> before = samples();
    const std::size_t steps = view.History()->UndoList().size();
    // The splice's column, and a row in the middle of the data area.
    const int x = view.Geometry().SampleToX(300);
    const int y = (view.DataArea().top + view.DataArea().bottom) / 2;
    // Injected input is queued, so the queue is pumped until empty before the result is checked.
    auto drag = [&](int from, int to) {
        ASSERT_TRUE(injectMouse(view.Handle(), WM_LBUTTONDOWN, {from, y}));
        ASSERT_TRUE(injectMouse(view.Handle(), WM_MOUSEMOVE, {to, y}));
        ASSERT_TRUE(injectMouse(view.Handle(), WM_LBUTTONUP, {to, y}));
        Message msg;
        while (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
            translateMessage(msg);
            dispatchMessage(msg);
        }
    };
    drag(x, x + 16);
    const auto moved = samples();
    EXPECT_NE(moved, before) << "the splice moved";
    EXPECT_EQ(moved.size(), before.size()) << "the document keeps its length";
    EXPECT_EQ(view.Selection(), (FrameRange{300, 300})) << "a splice drag selects nothing";
    // Starts the second drag at the splice's new column, found from the frame the first drag ended
    // on.
    const int x2 = view.Geometry().SampleToX(300 + (view.Geometry().XToSample(x + 16) - 300));
    drag(x2, x2 + 8);
    // Both drags merge into one step named after the splice shift.
    EXPECT_EQ(view.History()->UndoList().size(), steps + 1) << "one step for both drags";
    EXPECT_EQ(view.History()->UndoName(), framework::AfxLoadString(res::IDS_STEP_SPLICE_SHIFT));
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(samples(), before);
}

TEST_F(ViewEditingTest, TrackDividersAreInsertedDraggedRemovedAndSelectTheirTracks)
{
    open(1000);
    const auto dividers = [&] {
        std::vector<FramePos> out;
        // Track dividers are the document's labels; only their positions are compared.
        for (const audio::CLabel& label : view.EditState()->labels)
            out.push_back(label.position);
        return out;
    };
    const int y = (view.DataArea().top + view.DataArea().bottom) / 2;
    auto pump = [] {
        Message msg;
        while (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
            translateMessage(msg);
            dispatchMessage(msg);
        }
    };
    // Moves with the button held go straight to the view, which has the capture: they may
    // leave the window.
    auto drag = [&](Point from, std::vector<Point> to) {
        ASSERT_TRUE(injectMouse(view.Handle(), WM_LBUTTONDOWN, from));
        pump();
        for (Point p : to)
            sendMessage(view.Handle(), WM_MOUSEMOVE, MK_LBUTTON, makeLParam(p.x, p.y));
        // The release goes to the last point unless it lies at row 200 or below; in that case it
        // goes where the drag began.
        ASSERT_TRUE(injectMouse(view.Handle(), WM_LBUTTONUP, to.back().y < 200 ? to.back() : from));
        pump();
    };

    // At the cursor, one step each; not twice at one place, not at the document's ends.
    view.SetSelection({400, 400});
    command(res::ID_EDIT_INSERT_TRACK_DIVIDER);
    view.SetSelection({700, 700});
    command(res::ID_EDIT_INSERT_TRACK_DIVIDER);
    // Checked with the cursor still on 700, then at 0.
    EXPECT_FALSE(view.EditCommandState(res::ID_EDIT_INSERT_TRACK_DIVIDER).enabled);
    view.SetSelection({0, 0});
    EXPECT_FALSE(view.EditCommandState(res::ID_EDIT_INSERT_TRACK_DIVIDER).enabled);
    EXPECT_EQ(dividers(), (std::vector<FramePos>{400, 700}));
    // Each insertion is its own step.
    EXPECT_EQ(view.History()->UndoList().size(), 2u);

    // Drawn: the divider's column in its colour.
    MemoryDC dc(view.DataArea().right + 1, view.DataArea().bottom + 1);
    view.PaintTo(dc, getClientRect(view.Handle()));
    const int x400 = view.Geometry().SampleToX(400);
    EXPECT_EQ(dc.getPixel(x400, y), view.Display().palette.divider);

    // The second track's number selects it.
    const auto labels = view::WaveDisplay::TrackLabels(*view.Document(), view.Geometry(), view.DataArea());
    // Two dividers make three tracks; clicking labels[1], the second track, is expected to select
    // 400..700.
    ASSERT_EQ(labels.size(), 3u);
    const Rect box = labels[1].box;
    ASSERT_TRUE(injectMouse(view.Handle(), WM_LBUTTONDOWN, {box.left + 2, box.top + 2}));
    ASSERT_TRUE(injectMouse(view.Handle(), WM_LBUTTONUP, {box.left + 2, box.top + 2}));
    pump();
    EXPECT_EQ(view.Selection(), (FrameRange{400, 700}));

    // Dragged along twice: one step, undone at once.
    const std::size_t steps = view.History()->UndoList().size();
    // A 20-pixel drag to the right, then a second drag of 10 more pixels from where the divider
    // landed.
    drag({x400, y}, {{x400 + 20, y}});
    const FramePos movedTo = dividers()[0];
    EXPECT_GT(movedTo, 400);
    const int x2 = view.Geometry().SampleToX(movedTo);
    drag({x2, y}, {{x2 + 10, y}});
    EXPECT_GT(dividers()[0], movedTo);
    EXPECT_EQ(view.History()->UndoList().size(), steps + 1);
    EXPECT_EQ(view.History()->UndoName(), framework::AfxLoadString(res::IDS_STEP_TRACK_DIVIDER_MOVED));
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(dividers(), (std::vector<FramePos>{400, 700}));

    // Dragged more than 10 pixels below the data area: gone.
    const int x700 = view.Geometry().SampleToX(700);
    // The last move goes 11 rows below the data area's bottom, past the 10-pixel distance.
    drag({x700, y}, {{x700 + 5, y}, {x700 + 5, view.DataArea().bottom + 11}});
    EXPECT_EQ(dividers(), (std::vector<FramePos>{400}));
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(dividers(), (std::vector<FramePos>{400, 700}));
    // Cutting across a divider takes it along; undo brings it back.
    view.SetSelection({300, 500});
    command(res::ID_EDIT_CUT);
    // 400 lies inside the cut 300..500 and goes with it; 700 shifts back by the 200 cut frames to
    // 500.
    EXPECT_EQ(dividers(), (std::vector<FramePos>{500}));
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(dividers(), (std::vector<FramePos>{400, 700}));
}

} // namespace
} // namespace quen::ui
