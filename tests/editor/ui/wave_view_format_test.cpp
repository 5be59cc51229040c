// The view's format commands driven headless: the conversion dialog's text exchange, the
// conversion as one step that rescales the selection and the view and undoes exactly, Stop
// and failures that leave the document as it was; the manual selection dialog's opening
// values, its arithmetic and its OK rules.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/FormatConversionDialog.h"
#include "editor/processing/ManualMarkersDialog.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/ui/WaveView.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace quen::ui {
namespace {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;
namespace res = resources;
using Outcome = platform::ProgressTask::Outcome;

float sine(std::int64_t frame, int channel)
{
    return static_cast<float>((channel ? 0.25 : 0.5) * std::sin(2 * std::numbers::pi * 1000.0 * frame / 44100));
}

// Runs the task on a worker thread and remembers the caption; can press Stop first.
class Runner : public platform::TaskRunner {
public:
    Outcome run(platform::ProgressTask& task, const std::string& text) override
    {
        caption = text;
        if (stop)
            task.requestCancel();
        return direct.run(task, text);
    }
    bool stop = false;
    std::string caption;

private:
    platform::DirectTaskRunner direct;
};

class ViewFormatTest : public test::RegistryFixture {
protected:
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }
    void SetUp() override
    {
        static const bool registered = registerClass({"QuenFormatTestHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        (void)registered;
        m_host = createWindow("QuenFormatTestHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 841, 200);
        ASSERT_TRUE(view.Create(m_host, 59648));
        CWaveView::SetFormatTaskRunner(&runner);
    }
    void TearDown() override
    {
        headless::setModalResponder(std::function<void(const ModalLoop&)>{});
        CWaveView::SetFormatTaskRunner(nullptr);
        destroyWindow(m_host);
    }
    void open(FramePos length, int channels, std::uint32_t rate = 44'100)
    {
        view.AdoptSource(std::make_shared<test::FakeStream>(length, channels, sine, rate));
    }
    std::vector<float> samples()
    {
        std::vector<float> out;
        EXPECT_TRUE(view.Document()->ReadSamples({0, view.Geometry().DocumentLength()}, out));
        return out;
    }
    // Answers the conversion dialog with answer (which may set its controls; it then
    // presses OK) and notes the message boxes shown.
    void answerConversion(std::function<void(WindowHandle)> answer)
    {
        headless::setModalResponder([this, answer](const ModalLoop& loop) {
            if (getDlgItem(loop.window, res::IDC_CONVERT_RATE)) {
                shownRate = getDlgItemText(loop.window, res::IDC_CONVERT_RATE);
                shownBits = getDlgItemText(loop.window, res::IDC_CONVERT_BITS);
                answer(loop.window);
                clickDlgButton(loop.window, IDOK);
            } else {
                messages.push_back(loop.description);
                loop.cancel();
            }
        });
    }
    std::string text(std::uint32_t id) const
    {
        return res::loadString(id, framework::CKelvoWinApp::ResourceLanguageOf(framework::AfxGetLanguage()));
    }
    void command(std::uint32_t id) { sendMessage(view.Handle(), WM_COMMAND, id, 0); }

    CWaveView view;
    Runner runner;
    std::string shownRate;
    std::string shownBits;
    std::vector<std::string> messages;
    registry::Profile profile;

private:
    WindowHandle m_host;
};

TEST_F(ViewFormatTest, DialogShowsStoredTextsAndStoresWhatItShows)
{
    struct Case {
        const char* storedRate;
        const char* storedBits;
        std::string shownRate;  // the edit field's text
        std::string shownBits;
        std::uint32_t rate;     // what the conversion then makes
        std::uint16_t bits;
    } cases[] = {
        {"22", "8", text(res::IDS_RATE_22050), text(res::IDS_BITS_8), 22'050, 8},
        {"48 000", "24", "48 000", text(res::IDS_BITS_16), 48'000, 16}, // no item begins "48 000" in English
        {"0", "16", "0", text(res::IDS_BITS_16), 1, 16},
        {"fast please", "x", "fast please", text(res::IDS_BITS_16), 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedRate);
        open(4'410, 1);
        profile.writeString("FormatConversion", "SampleRate", c.storedRate);
        profile.writeString("FormatConversion", "Resolution", c.storedBits);
        profile.writeInt("FormatConversion", "Stereo", 0);
        answerConversion([](WindowHandle) {});
        command(res::ID_EDIT_CONVERT_FORMAT);
        EXPECT_EQ(shownRate, c.shownRate);
        EXPECT_EQ(shownBits, c.shownBits);
        EXPECT_EQ(profile.getString("FormatConversion", "SampleRate", ""), c.shownRate);
        EXPECT_EQ(profile.getString("FormatConversion", "Resolution", ""), c.shownBits);
        const audio::WaveFormat format = view.Document()->Format();
        EXPECT_EQ(format.samplesPerSec, c.rate);
        EXPECT_EQ(view.EditState()->format.bitsPerSample, c.bits);
        EXPECT_EQ(view.Geometry().DocumentLength(), audio::TargetLength(4'410, 44'100, c.rate));
        EXPECT_TRUE(messages.empty());
    }
    // Even at 1 Hz the document goes on: it can be selected, cut and undone.
    view.SetSelection({0, 1});
    command(res::ID_EDIT_CUT);
    EXPECT_EQ(view.Geometry().DocumentLength(), 0);
    EXPECT_TRUE(view.StepHistory(-1));
    EXPECT_EQ(view.Geometry().DocumentLength(), 1);
}

TEST_F(ViewFormatTest, CancelInTheDialogChangesNothing)
{
    open(4'410, 2);
    headless::setModalResponder([](const ModalLoop& loop) { clickDlgButton(loop.window, IDCANCEL); });
    command(res::ID_EDIT_CONVERT_FORMAT);
    EXPECT_TRUE(view.History()->UndoList().empty());
    EXPECT_EQ(runner.caption, "") << "no task ran";
}

TEST_F(ViewFormatTest, ConversionRescalesSelectionAndViewAndUndoesExactly)
{
    struct Case {
        int channels;
        audio::ConversionTarget target;
        FrameRange selection;
        FrameRange expected;
    } cases[] = {
        {1, {44'100, 2, 16, 30}, {1'001, 30'001}, {1'001, 30'001}}, // mono to stereo, same rate
        {2, {22'050, 2, 16, 50}, {1'001, 30'001}, {500, 15'000}},   // halved, toward zero
        {2, {48'000, 1, 8, 10}, {441, 44'100}, {480, 48'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch to " << c.target.rate << " Hz " << c.target.channels << " ch");
        open(44'100, c.channels);
        const std::vector<float> before = samples();
        const audio::WaveFormat formatBefore = view.Document()->Format();
        view.SetViewRange({c.selection.start, c.selection.end});
        view.SetSelection(c.selection);
        ASSERT_TRUE(view.ConvertFormat(c.target)) << view.LastEditMessage();
        EXPECT_EQ(runner.caption, text(res::IDS_FORMAT_CONVERSION_CAPTION));
        EXPECT_EQ(view.Selection(), c.expected);
        EXPECT_EQ(view.Geometry().View(), c.expected);
        ASSERT_EQ(view.History()->UndoList().size(), 1u);
        EXPECT_EQ(view.History()->UndoList().back().name, framework::AfxLoadString(res::IDS_STEP_FORMAT_CONVERSION));
        const audio::WaveFormat converted = view.Document()->Format();
        EXPECT_EQ(converted.samplesPerSec, c.target.rate);
        EXPECT_EQ(converted.channels, c.target.channels);
        EXPECT_EQ(view.EditState()->format, audio::TargetFormat(c.target));
        // The 1 kHz tone is still there at its level (the left channel, or the average).
        const std::vector<float> after = samples();
        const double expectedPeak = c.target.channels == 1 && c.channels == 2 ? 0.375 : 0.5;
        float peak = 0;
        const std::size_t from = after.size() / 4 / c.target.channels * c.target.channels;
        for (std::size_t i = from; i < after.size() * 3 / 4; i += c.target.channels)
            peak = std::max(peak, std::abs(after[i]));
        EXPECT_NEAR(20 * std::log10(peak / expectedPeak), 0.0, c.target.bits == 8 ? 0.2 : 0.1);

        ASSERT_TRUE(view.StepHistory(-1));
        EXPECT_EQ(samples(), before) << "undo gives back the original samples exactly";
        EXPECT_EQ(view.Document()->Format(), formatBefore);
        EXPECT_EQ(view.Selection(), c.selection);
        ASSERT_TRUE(view.StepHistory(1));
        EXPECT_EQ(view.Document()->Format(), converted);
        EXPECT_EQ(samples(), after);
    }
}

TEST_F(ViewFormatTest, StopAndFailureLeaveTheDocumentAsItWas)
{
    open(44'100, 2);
    view.SetSelection({100, 200});
    const std::vector<float> before = samples();
    runner.stop = true;
    EXPECT_FALSE(view.ConvertFormat({48'000, 2, 16, 30}));
    runner.stop = false;
    EXPECT_TRUE(view.History()->UndoList().empty());
    EXPECT_EQ(samples(), before);
    EXPECT_EQ(view.Selection(), (FrameRange{100, 200}));
    EXPECT_EQ(view.Document()->Format().samplesPerSec, 44'100u);

    // Six channels have no rule to become two: message 157, nothing changed.
    open(4'410, 6);
    answerConversion([](WindowHandle dialog) { checkDlgButton(dialog, res::IDC_CONVERT_STEREO, BST_CHECKED); });
    command(res::ID_EDIT_CONVERT_FORMAT);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(framework::AfxLoadString(res::IDS_FORMAT_CONVERSION_ERROR)), std::string::npos);
    EXPECT_TRUE(view.History()->UndoList().empty());
    EXPECT_EQ(view.Document()->Format().channels, 6);
}

TEST(ManualMarkersArithmeticTest, PositionsFieldsAndFitting)
{
    using processing::TimeFields;
    EXPECT_EQ(processing::PositionOfFields({0, 1, 2, 500}, 44'100), 2'756'250);
    EXPECT_EQ(processing::FieldsOfPosition(2'756'250, 44'100), (TimeFields{0, 1, 2, 500}));
    // position × 1000 needs 64 bits here.
    EXPECT_EQ(processing::FieldsOfPosition(2'000'000'000, 48'000), (TimeFields{11, 34, 26, 666}));
    EXPECT_EQ(processing::PositionOfFields({0, 75, 0, 1500}, 1'000), 4'501'500) << "beyond the spin ranges: as typed";
    struct Case {
        std::int64_t start, end, length;
        FrameRange fitted;
    } cases[] = {
        {300, 100, 1'000, {100, 300}},               // swapped
        {0, 26'460'000, 13'230'000, {0, 13'230'000}}, // 0 to 10 min of a 5-min document: all of it
        {900, 1'100, 1'000, {800, 1'000}},           // past the end: moved left, same length
        {-50, 50, 1'000, {0, 100}},                  // before the start: moved right
        {10, 20, 1'000, {10, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processing::FitTypedRange(c.start, c.end, c.length), c.fitted) << c.start << ".." << c.end;
}

TEST_F(ViewFormatTest, ManualSelectionShowsTheSelectionAndTakesTheTypedOne)
{
    open(44'100 * 300, 2); // five minutes
    view.SetSelection({2'756'250, 44'100 * 125 + 4'410});
    std::vector<long long> shown;
    headless::setModalResponder([&](const ModalLoop& loop) {
        for (int id : {res::IDC_MARK_START_HOURS, res::IDC_MARK_START_MINUTES, res::IDC_MARK_START_SECONDS,
                 res::IDC_MARK_START_MILLISECONDS, res::IDC_MARK_END_HOURS, res::IDC_MARK_END_MINUTES,
                 res::IDC_MARK_END_SECONDS, res::IDC_MARK_END_MILLISECONDS})
            shown.push_back(getDlgItemInt(loop.window, id));
        // The end typed before the start, its seconds beyond the spin's range.
        setDlgItemInt(loop.window, res::IDC_MARK_START_MINUTES, 2);
        setDlgItemInt(loop.window, res::IDC_MARK_END_MINUTES, 0);
        setDlgItemInt(loop.window, res::IDC_MARK_END_SECONDS, 70);
        clickDlgButton(loop.window, IDOK);
    });
    command(res::ID_EDIT_MANUAL_MARKERS);
    EXPECT_EQ(shown, (std::vector<long long>{0, 1, 2, 500, 0, 2, 5, 100}));
    EXPECT_EQ(view.Selection(), (FrameRange{44'100 * 70 + 4'410, 44'100 * 122 + 22'050}));

    headless::setModalResponder([](const ModalLoop& loop) {
        setDlgItemInt(loop.window, res::IDC_MARK_START_MINUTES, 0);
        setDlgItemInt(loop.window, res::IDC_MARK_END_MINUTES, 3);
        clickDlgButton(loop.window, IDCANCEL);
    });
    command(res::ID_EDIT_MANUAL_MARKERS);
    EXPECT_EQ(view.Selection(), (FrameRange{44'100 * 70 + 4'410, 44'100 * 122 + 22'050})) << "Cancel keeps it";

    // At 22.05 kHz frame 69 723 shows as 3 s 162 ms, which counts back to 69 722: OK without
    // a change keeps the frames that were there.
    open(22'050 * 20, 1, 22'050);
    view.SetSelection({69'723, 185'955});
    headless::setModalResponder([](const ModalLoop& loop) { clickDlgButton(loop.window, IDOK); });
    command(res::ID_EDIT_MANUAL_MARKERS);
    EXPECT_EQ(view.Selection(), (FrameRange{69'723, 185'955}));

    // Without audio there is no format to count in: no dialog.
    view.AdoptDocument(nullptr);
    int loops = 0;
    headless::setModalResponder([&](const ModalLoop& loop) {
        ++loops;
        loop.cancel();
    });
    command(res::ID_EDIT_MANUAL_MARKERS);
    EXPECT_EQ(loops, 0);
}

} // namespace
} // namespace quen::ui
