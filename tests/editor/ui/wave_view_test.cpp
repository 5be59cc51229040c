// The wave view as a window in the headless window system: commands, scroll bar messages,
// mouse and keyboard injected as messages, and the picture checked pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/spectrum/SpectrumBar.h"
#include "editor/ui/view/TimeFreqRenderer.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/Color.h"
#include "platform/winsys/headless/Headless.h"
#include "editor/ui/view/EditStateDocument.h"
#include "editor/processing/ComponentServers.h"
#include "tests/editor/devices/FakeSound.h"
#include "tests/editor/ui/FakeStream.h"
#include "tests/platform/registry/RegistryFixture.h"

namespace quen::ui {
namespace {

using namespace winsys;
using audio::FrameRange;
namespace res = resources;

constexpr int ClientWidth = 1041; // data area 40 .. 1040: 1000 pixel steps
constexpr int ClientHeight = 300;

class WaveViewTest : public test::RegistryFixture {
protected:
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }

    void SetUp() override
    {
        static const bool registered = registerClass({"QuenWaveViewTestHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        (void)registered;
        m_host = createWindow("QuenWaveViewTestHost", "", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
            ClientWidth, ClientHeight);
        ASSERT_TRUE(m_host);
        setActiveWindow(m_host);
        ASSERT_TRUE(view.Create(m_host, 59648));
    }
    void TearDown() override
    {
        if (isWindow(m_host))
            destroyWindow(m_host);
        pump();
    }

    // A stereo document: silence for its first tenth, then a loud tone.
    std::shared_ptr<test::FakeStream> open(audio::FramePos length)
    {
        auto stream = std::make_shared<test::FakeStream>(length, 2, [length](std::int64_t f, int c) {
            if (f < length / 10)
                return 0.0f;
            return (c == 0 ? 0.9f : 0.45f) * ((f / 50) % 2 == 0 ? 1.0f : -1.0f);
        });
        view.AdoptSource(stream);
        pump();
        return stream;
    }
    void command(std::uint32_t id) { sendMessage(view.Handle(), WM_COMMAND, id, 0); }
    static void pump()
    {
        Message msg;
        while (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
            translateMessage(msg);
            dispatchMessage(msg);
        }
    }
    void mouse(std::uint32_t message, int x, int y = 150)
    {
        ASSERT_TRUE(injectMouse(view.Handle(), message, {x, y}));
        pump();
    }
    void key(int vk, bool down)
    {
        ASSERT_TRUE(injectKey(vk, down));
        pump();
    }
    bool scrollBarShown() const { return isWindowVisible(view.ScrollBarHandle()); }

    CWaveView view;

private:
    WindowHandle m_host;
};

TEST_F(WaveViewTest, ZoomCommandsFollowTheirRules)
{
    open(441'000);
    EXPECT_EQ(view.Geometry().View(), (FrameRange{0, 441'000}));

    view.SetSelection({1000, 1010});
    command(res::ID_ZOOM_SELECTION);
    EXPECT_EQ(view.Geometry().View(), (FrameRange{1000, 1060}));
    command(res::ID_ZOOM_IN); // narrower than 100 frames: refused
    EXPECT_EQ(view.Geometry().View(), (FrameRange{1000, 1060}));

    view.SetSelection({440'995, 441'000});
    command(res::ID_ZOOM_SELECTION); // limited by the document end
    EXPECT_EQ(view.Geometry().View(), (FrameRange{440'995, 441'000}));

    command(res::ID_ZOOM_ALL);
    EXPECT_EQ(view.Geometry().View(), (FrameRange{0, 441'000}));
    command(res::ID_EDIT_SELECT_ALL);
    EXPECT_EQ(view.Selection(), (FrameRange{0, 441'000}));

    // The wheel zooms too: forward in around the selection start, backward out.
    view.SetSelection({64'000, 64'000});
    setFocus(view.Handle());
    EXPECT_TRUE(injectMouse(view.Handle(), WM_MOUSEWHEEL, {500, 150}, 120));
    pump();
    EXPECT_EQ(view.Geometry().View().Length(), 441'000 / 2 + 441'000 / 32);
    EXPECT_TRUE(injectMouse(view.Handle(), WM_MOUSEWHEEL, {500, 150}, -120));
    pump();
    EXPECT_GT(view.Geometry().View().Length(), 441'000 / 2 + 441'000 / 32);
}

TEST_F(WaveViewTest, ScrollBarHidesWhileEverythingIsVisible)
{
    open(441'000);
    EXPECT_FALSE(scrollBarShown());
    const int fullBottom = view.DataArea().bottom;

    view.SetSelection({10'000, 10'000});
    command(res::ID_ZOOM_IN);
    ASSERT_TRUE(scrollBarShown());
    EXPECT_EQ(view.DataArea().bottom, fullBottom - CWaveView::ScrollBarHeight);
    ScrollInfo info;
    info.mask = SIF_ALL;
    ASSERT_TRUE(getScrollInfo(view.ScrollBarHandle(), SB_CTL, info));
    EXPECT_EQ(info.max, 441'000);
    EXPECT_EQ(info.page, static_cast<std::uint32_t>(view.Geometry().ViewWidth()));
    EXPECT_EQ(info.pos, view.Geometry().View().start);

    // The bar's messages scroll, keeping the width.
    const FrameRange before = view.Geometry().View();
    sendMessage(view.Handle(), WM_HSCROLL, SB_PAGERIGHT, view.ScrollBarHandle().lParam());
    const auto start = std::min(before.end, 441'000 - before.Length());
    EXPECT_GT(start, before.start);
    EXPECT_EQ(view.Geometry().View(), (FrameRange{start, start + before.Length()}));

    command(res::ID_ZOOM_ALL);
    EXPECT_FALSE(scrollBarShown());
    EXPECT_EQ(view.DataArea().bottom, fullBottom);
}

TEST_F(WaveViewTest, AClickOrASmallDragLeavesTheCursorAtTheClickedSample)
{
    open(441'000);
    const auto clicked = view.Geometry().XToSample(400);
    for (int end : {400, 404, 395}) {
        mouse(WM_LBUTTONDOWN, 400);
        EXPECT_EQ(view.CursorShape(), IDC_SIZEWE);
        mouse(WM_MOUSEMOVE, 430);
        mouse(WM_MOUSEMOVE, end);
        mouse(WM_LBUTTONUP, end);
        EXPECT_EQ(view.Selection(), (FrameRange{clicked, clicked})) << "released at " << end;
        EXPECT_EQ(view.CursorShape(), IDC_ARROW);
    }
    // A real drag, leftwards: normalised on release.
    mouse(WM_LBUTTONDOWN, 700);
    mouse(WM_MOUSEMOVE, 300);
    mouse(WM_LBUTTONUP, 300);
    EXPECT_EQ(view.Selection(), (FrameRange{view.Geometry().XToSample(300), view.Geometry().XToSample(700)}));
    EXPECT_EQ(getCapture(), WindowHandle{});
}

TEST_F(WaveViewTest, DraggingPastTheEdgeRunsTheViewOn)
{
    open(441'000);
    view.SetViewRange({100'000, 140'000});
    mouse(WM_LBUTTONDOWN, 500);
    mouse(WM_MOUSEMOVE, ClientWidth + 30);
    EXPECT_EQ(view.Geometry().View(), (FrameRange{120'000, 160'000}));
    mouse(WM_MOUSEMOVE, 10); // over the axis, left of the data area
    EXPECT_EQ(view.Geometry().View(), (FrameRange{100'000, 140'000}));
    mouse(WM_LBUTTONUP, 10);
    EXPECT_EQ(view.Selection().start, view.Geometry().XToSample(10)); // left of the view's start
}

TEST_F(WaveViewTest, KeyboardMovesAndExtendsTheSelection)
{
    open(441'000);
    view.SetViewRange({0, 100'000}); // 100 frames per pixel step
    view.SetSelection({5000, 5000});
    setFocus(view.Handle());
    key(VK_RIGHT, true);
    key(VK_RIGHT, false);
    EXPECT_EQ(view.Selection(), (FrameRange{5100, 5100}));
    // Moving the cursor redraws the columns around its old and new place, nothing more.
    sendMessage(view.Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    Rect dirty;
    ASSERT_TRUE(getUpdateRect(view.Handle(), &dirty));
    EXPECT_LE(dirty.width(), 8);
    pump();
    EXPECT_EQ(view.Selection(), (FrameRange{5200, 5200}));
    sendMessage(view.Handle(), WM_KEYDOWN, VK_LEFT, 0);
    pump();
    key(VK_CONTROL, true);
    key(VK_LEFT, true);
    key(VK_LEFT, false);
    key(VK_CONTROL, false);
    EXPECT_EQ(view.Selection(), (FrameRange{3100, 3100}));
    key(VK_SHIFT, true);
    key(VK_RIGHT, true);
    key(VK_RIGHT, true);
    key(VK_RIGHT, false);
    key(VK_SHIFT, false);
    EXPECT_EQ(view.Selection(), (FrameRange{3100, 3300}));

    // End brings the selection end to a twentieth of the width from the left edge.
    view.SetSelection({300'000, 310'000});
    key(VK_END, true);
    EXPECT_EQ(view.Geometry().View(), (FrameRange{310'000 - 5000, 410'000 - 5000}));
    key(VK_HOME, true);
    EXPECT_EQ(view.Geometry().View(), (FrameRange{300'000 - 5000, 400'000 - 5000}));
}

TEST_F(WaveViewTest, PaintsRulerAxisWaveAndSelection)
{
    open(441'000);
    view.SetSelection({300'000, 400'000});
    const Bitmap image = headless::windowImage(view.Handle());
    ASSERT_FALSE(image.isNull());
    const view::WavePalette palette;
    EXPECT_EQ(image.getPixel(10, 8), getSysColor(syscolor::BtnShadow)); // the corner
    EXPECT_EQ(image.getPixel(2, 100), getSysColor(syscolor::BtnFace));  // the axis band
    EXPECT_EQ(image.getPixel(CWaveView::AxisWidth, CWaveView::RulerHeight - 1), getSysColor(syscolor::BtnFace)); // ruler line

    const auto& g = view.Geometry();
    const int silent = g.SampleToX(20'000);
    const int loud = g.SampleToX(200'000);
    const int selected = g.SampleToX(350'000);
    const auto lanes = view::LayoutLanes(view.DataArea().top, view.DataArea().bottom, 2);
    ASSERT_EQ(lanes.size(), 2u);
    // Silence: background away from the centre line; a loud passage fills its lane with
    // wave up to its level, and nothing beyond.
    const int high0 = lanes[0].ValueToY(0.8f);
    EXPECT_EQ(image.getPixel(silent, high0), palette.background);
    EXPECT_EQ(image.getPixel(silent, lanes[0].Centre()), palette.wave);
    EXPECT_EQ(image.getPixel(loud, high0), palette.wave);
    EXPECT_EQ(image.getPixel(loud, lanes[0].ValueToY(-0.8f)), palette.wave);
    EXPECT_EQ(image.getPixel(loud, lanes[0].ValueToY(0.97f)), palette.background);
    EXPECT_EQ(image.getPixel(selected, high0), palette.selectionWave);
    EXPECT_EQ(image.getPixel(selected, lanes[0].ValueToY(0.97f)), palette.selectionBackground);
    // The second channel is at half the level.
    EXPECT_EQ(image.getPixel(loud, lanes[1].ValueToY(0.6f)), palette.background);
    EXPECT_EQ(image.getPixel(loud, lanes[1].ValueToY(0.4f)), palette.wave);
}

TEST_F(WaveViewTest, ZoomedFarInSamplesAreConnectedPointsWithDots)
{
    open(441'000);
    view.SetViewRange({50'000, 50'100}); // 10 pixels per sample, a square wave of 50 frames
    const Bitmap image = headless::windowImage(view.Handle());
    const view::WavePalette palette;
    const auto& g = view.Geometry();
    const view::ChannelLane lane = view::LayoutLanes(view.DataArea().top, view.DataArea().bottom, 2)[0];
    // A dot on a sample, the line between two samples at the same level.
    const int x = g.SampleToX(50'010);
    const int y = lane.ValueToY(0.9f);
    EXPECT_EQ(image.getPixel(x, y), palette.wave);
    EXPECT_EQ(image.getPixel(x - 1, y - 1), palette.wave); // the dot is 3 x 3
    EXPECT_EQ(image.getPixel(x + 5, y), palette.wave);     // the line to the next sample
    EXPECT_EQ(image.getPixel(x + 5, y - 1), palette.background);
}

TEST_F(WaveViewTest, ADocumentWithoutFramesShowsTheEmptyView)
{
    open(1);
    const Bitmap image = headless::windowImage(view.Handle());
    const auto& palette = view.Display().palette;
    EXPECT_EQ(image.getPixel(10, 8), getSysColor(syscolor::BtnShadow)); // the corner
    EXPECT_EQ(image.getPixel(2, 100), getSysColor(syscolor::BtnFace));  // the axis band
    EXPECT_EQ(image.getPixel(CWaveView::AxisWidth, CWaveView::RulerHeight - 1), getSysColor(syscolor::BtnFace)); // ruler line
    // No waveform and no white: the data area is its background all over.
    for (int x = CWaveView::AxisWidth; x < ClientWidth; x += 37)
        for (int y = CWaveView::RulerHeight; y < ClientHeight; y += 23)
            ASSERT_EQ(image.getPixel(x, y), palette.background) << x << "," << y;
    mouse(WM_LBUTTONDOWN, 400);
    mouse(WM_LBUTTONUP, 400);
    EXPECT_EQ(view.Selection(), (FrameRange{0, 0}));
}

TEST_F(WaveViewTest, StatusTextDescribesThePointUnderTheButton)
{
    open(441'000);
    mouse(WM_LBUTTONDOWN, 45);
    mouse(WM_MOUSEMOVE, 46);
    EXPECT_NE(view.StatusText().find("- Inf."), std::string::npos) << view.StatusText();
    mouse(WM_MOUSEMOVE, 500);
    EXPECT_NE(view.StatusText().find("-0.9"), std::string::npos) << view.StatusText(); // 0.9 = -0.9 dB
    mouse(WM_LBUTTONUP, 500);
}

// Pumps the view's thread until done holds (timers fire in real time), at most two seconds.
template <class Done>
bool pumpUntil(Done done)
{
    for (int i = 0; i < 400 && !done(); ++i) {
        Message msg;
        while (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
            translateMessage(msg);
            dispatchMessage(msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST_F(WaveViewTest, PlaybackMovesTheCursorWithTheDeviceAndReturnsToIdle)
{
    test::FakeDriver driver;
    view.SetSoundDriver(&driver);
    open(44'100);
    view.SetSelection({1000, 1000});
    EXPECT_TRUE(view.PlaybackCommandEnabled(res::ID_PLAY_SECTION));
    EXPECT_FALSE(view.PlaybackCommandEnabled(res::ID_PLAY_STOP));
    command(res::ID_PLAY_SECTION); // from the cursor to the end
    ASSERT_TRUE(view.IsPlaying());
    EXPECT_TRUE(view.PlaybackCommandEnabled(res::ID_PLAY_STOP));
    ASSERT_TRUE(pumpUntil([&] { return driver.last.load() && driver.last.load()->QueuedCount() >= 5; }));

    // The device has played five 50 ms blocks: the cursor stands there.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(driver.last.load()->Complete());
    const int x = view.Geometry().SampleToX(1000 + 5 * 2205);
    EXPECT_TRUE(pumpUntil([&] { return view.PlayCursorX() == x; })) << view.PlayCursorX() << " != " << x;
    EXPECT_TRUE(pumpUntil([&] { return view.StatusText().rfind("Playing - 00:00:00:27", 0) == 0; }))
        << view.StatusText();
    // The cursor is drawn in its column.
    updateWindow(view.Handle());
    const Bitmap image = headless::windowImage(view.Handle());
    EXPECT_EQ(image.getPixel(x, 150), view.Display().palette.playCursor);

    // Space stops it; the next tick returns the view to idle.
    setFocus(view.Handle());
    key(VK_SPACE, true);
    key(VK_SPACE, false);
    EXPECT_TRUE(pumpUntil([&] { return !view.IsPlaying(); }));
    EXPECT_EQ(view.PlayCursorX(), -1);
    EXPECT_EQ(view.StatusText(), framework::AfxLoadString(res::IDS_STATUS_READY));
}

TEST_F(WaveViewTest, PlaybackToTheEndAndLoopToggle)
{
    test::FakeDriver driver;
    view.SetSoundDriver(&driver);
    open(10'000);
    command(res::ID_PLAY_LOOP);
    EXPECT_TRUE(view.PlaybackCommandChecked(res::ID_PLAY_LOOP));
    command(res::ID_PLAY_LOOP);
    EXPECT_FALSE(view.IsLooping());
    view.SetSelection({2000, 6000});
    command(res::ID_PLAY_SECTION);
    // 4000 frames: two blocks; once both are played the run drains and ends.
    ASSERT_TRUE(pumpUntil([&] { return driver.last.load() && driver.last.load()->QueuedCount() == 2; }));
    auto* device = driver.last.load();
    while (device->Complete()) {
    }
    EXPECT_TRUE(pumpUntil([&] { return !view.IsPlaying(); }));
    EXPECT_EQ(view.Selection(), (FrameRange{2000, 6000}));
}

TEST_F(WaveViewTest, DeviceThatCannotOpenIsToldAndTheViewStaysIdle)
{
    test::FakeDriver driver;
    driver.refuse = true;
    view.SetSoundDriver(&driver);
    open(10'000);
    command(res::ID_PLAY_ALL);
    EXPECT_TRUE(pumpUntil([&] { return !view.IsPlaying(); }));
    ASSERT_NE(view.Playback(), nullptr);
    EXPECT_TRUE(view.Playback()->OpenFailed());
    EXPECT_EQ(view.PlayCursorX(), -1);
}

TEST_F(WaveViewTest, PlaysAnEchoPieceWhileTheViewRepaintsIt)
{
    // Playback renders on its own thread with instances of its own; the paints keep
    // rendering the document's instances meanwhile (run under ThreadSanitizer).
    // The document's instances come from the process's servers, as in the editor.
    static const bool loaded = processing::CServerSet::Process().LoadServer(EFFECTS_LIBRARY);
    ASSERT_TRUE(loaded);
    auto stream = std::make_shared<test::FakeStream>(44'100, 2, test::sweep);
    audio::CEditState state;
    state.format = stream->GetSourceFormat();
    state.pieces.emplace_back(stream.get(), audio::FrameRange{0, 44'100});
    state.AddSource(stream);
    const CcClassKey echoKey{{0x51E7A004u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};
    auto echo = audio::CEffectInstance::CreateFromKey(echoKey);
    echo->SetFormat(state.format);
    state.ApplyEffect({10'000, 30'000}, echo);
    view.AdoptDocument(std::make_unique<view::EditStateDocument>(std::move(state)));

    sound::VirtualOptions options;
    options.speed = 4.0;
    auto driver = sound::MakeVirtualDriver(options);
    view.SetSoundDriver(driver.get());
    command(res::ID_PLAY_ALL);
    ASSERT_TRUE(view.IsPlaying());
    int paints = 0;
    while (view.IsPlaying() && paints < 200) {
        invalidateRect(view.Handle(), nullptr, false);
        updateWindow(view.Handle());
        ++paints;
        pumpUntil([] { return true; });
    }
    EXPECT_TRUE(pumpUntil([&] { return !view.IsPlaying(); }));
    EXPECT_GT(paints, 1);
    EXPECT_FALSE(view.Playback()->OpenFailed());
}

TEST_F(WaveViewTest, EffectMenuBypassesAndRemovesAnEffect)
{
    static const bool loaded = processing::CServerSet::Process().LoadServer(EFFECTS_LIBRARY);
    ASSERT_TRUE(loaded);
    auto stream = std::make_shared<test::FakeStream>(20'000, 2, test::sweep);
    audio::CEditState state;
    state.format = stream->GetSourceFormat();
    state.pieces.emplace_back(stream.get(), audio::FrameRange{0, 20'000});
    state.AddSource(stream);
    const CcClassKey invertKey{{0x51E7A005u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};
    auto invert = audio::CEffectInstance::CreateFromKey(invertKey);
    invert->SetFormat(state.format);
    state.ApplyEffect({5'000, 10'000}, invert);
    view.AdoptDocument(std::make_unique<view::EditStateDocument>(std::move(state)));
    auto sampleAt = [&](audio::FramePos frame) {
        std::vector<float> out;
        view.Document()->ReadSamples({frame, frame + 1}, out);
        return out.at(0);
    };
    const float plain = test::sweep(6'000, 0);
    ASSERT_FLOAT_EQ(sampleAt(6'000), -plain);

    view.SetEffectMenuPosition(6'000);
    ASSERT_EQ(view.EffectUnderMenu(), invert);
    command(res::ID_EFFECT_BYPASS); // heard and seen at once, no step
    EXPECT_TRUE(invert->bypassed);
    EXPECT_FLOAT_EQ(sampleAt(6'000), plain);
    EXPECT_FALSE(view.History()->CanUndo());
    command(res::ID_EFFECT_BYPASS);
    EXPECT_FLOAT_EQ(sampleAt(6'000), -plain);

    command(res::ID_EFFECT_REMOVE); // one step; the instance leaves the pieces
    EXPECT_EQ(view.EffectUnderMenu(), nullptr);
    EXPECT_FLOAT_EQ(sampleAt(6'000), plain);
    ASSERT_TRUE(view.History()->CanUndo());
    command(res::ID_EDIT_UNDO);
    EXPECT_FLOAT_EQ(sampleAt(6'000), -plain);
}

// Counts what the analyser draws.
class CountedCurves final : public spectrum::CSpectrumBar::CurveTarget {
public:
    void ClearCurves() override { ++clears; }
    void AddPoint(int, float, float) override {}
    std::atomic<int> clears{0};
};

TEST_F(WaveViewTest, DisplayCommandsExchangeTheDisplayWithCheckMarks)
{
    open(441'000);
    view.SetVerticalGain(4.0f);
    int resets = 0;
    view.SetDisplayChangedSink([&] { ++resets; });
    const std::uint32_t ids[] = {res::ID_VIEW_WAVEFORM, res::ID_VIEW_SPECTROGRAM, res::ID_VIEW_WAVELET};
    const view::DisplayType types[] = {view::DisplayType::Wave, view::DisplayType::Spectrogram, view::DisplayType::Wavelet};
    EXPECT_TRUE(CWaveView::HandlesCommand(res::ID_VIEW_WAVELET));
    for (int i : {1, 2, 0, 1}) {
        command(ids[i]);
        EXPECT_EQ(view.CurrentDisplay().Type(), types[i]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(view.DisplayCommandChecked(ids[j]), i == j) << i << " " << j;
    }
    EXPECT_EQ(resets, 4);
    EXPECT_FLOAT_EQ(view.Display().gain, 1.0f) << "a new display starts at a gain of 1";

    // The spectrogram paints the data area from its palette; the silent first tenth is index 0.
    updateWindow(view.Handle());
    const Bitmap image = headless::windowImage(view.Handle());
    const auto palette = view::CTimeFreqRenderer::MakePalette(false);
    EXPECT_EQ(image.getPixel(view.Geometry().SampleToX(20'000), 60), palette[0]);
    EXPECT_NE(image.getPixel(view.Geometry().SampleToX(300'000), 60), palette[0]);
    // Its status text names the frequency under the pointer.
    mouse(WM_LBUTTONDOWN, 500, 200);
    mouse(WM_MOUSEMOVE, 501, 200);
    EXPECT_NE(view.StatusText().find(" Hz"), std::string::npos) << view.StatusText();
    mouse(WM_LBUTTONUP, 501, 200);
}

TEST_F(WaveViewTest, ResolutionCommandsChooseTheFineResolutionAndAreKept)
{
    open(441'000);
    EXPECT_FALSE(view.ShowDisplayMenu({500, 100})) << "the wave display has no such menu";
    command(res::ID_VIEW_WAVELET);
    EXPECT_FALSE(view.DisplayCommandChecked(res::ID_DISPLAY_FINE));
    // An FFT size chooses the fine resolution with it; the choice is kept for the next view.
    command(res::ID_DISPLAY_FFT_FIRST + 4);
    EXPECT_TRUE(view.DisplayResolution().fine);
    EXPECT_EQ(view.DisplayResolution().fftSize, 4096);
    EXPECT_TRUE(view.DisplayCommandChecked(res::ID_DISPLAY_FFT_FIRST + 4));
    EXPECT_FALSE(view.DisplayCommandChecked(res::ID_DISPLAY_FFT_FIRST + 3));
    command(res::ID_DISPLAY_LOG_SCALE);
    command(res::ID_VIEW_SPECTROGRAM);
    auto* display = dynamic_cast<view::CTimeFreqRenderer*>(&view.CurrentDisplay());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetResolution(), view.DisplayResolution()) << "a new display takes the resolution";
    EXPECT_TRUE(display->GetResolution().logScale);
    EXPECT_EQ(CWaveView::LoadDisplayResolution(), view.DisplayResolution());
    command(res::ID_DISPLAY_FINE);
    EXPECT_FALSE(display->GetResolution().fine);
    EXPECT_EQ(display->Columns(), 320);
    EXPECT_FALSE(CWaveView::LoadDisplayResolution().fine);
}

TEST_F(WaveViewTest, TheAnalyserFollowsClicksAndPlayback)
{
    test::FakeDriver driver;
    view.SetSoundDriver(&driver);
    open(44'100);
    spectrum::CSpectrumBar analyser;
    CountedCurves curves;
    analyser.SetCurveTarget(&curves);
    bool visible = false;
    view.SetSpectrumAnalyzer(&analyser, [&] { return visible; });
    mouse(WM_LBUTTONDOWN, 500);
    mouse(WM_LBUTTONUP, 500);
    EXPECT_EQ(curves.clears, 0) << "a hidden bar is not fed";
    visible = true;
    mouse(WM_LBUTTONDOWN, 1000);
    mouse(WM_LBUTTONUP, 1000);
    EXPECT_EQ(curves.clears, 1);
    // The click fell on the loud part: the bar shows more than silence.
    EXPECT_GT(*std::max_element(analyser.Values(0).begin(), analyser.Values(0).end()), 0.0f);

    command(res::ID_PLAY_ALL);
    ASSERT_TRUE(view.IsPlaying());
    EXPECT_TRUE(pumpUntil([&] { return curves.clears >= 3; })) << curves.clears.load();
    view.StopPlayback();
    EXPECT_TRUE(pumpUntil([&] { return !view.IsPlaying(); }));
}

TEST_F(WaveViewTest, FinePicturesArriveInStripsFromAWorkerAndAreKeptPerRange)
{
    const auto stream = open(441'000);
    view::CTimeFreqRenderer::Resolution fine;
    fine.fine = true;
    fine.fftSize = 1024;
    view.SetDisplayResolution(fine);
    command(res::ID_VIEW_SPECTROGRAM);
    auto* display = dynamic_cast<view::CTimeFreqRenderer*>(&view.CurrentDisplay());
    ASSERT_NE(display, nullptr);
    // Whole pictures take a while in sanitized debug builds: up to half a minute each.
    const auto complete = [&] {
        for (int i = 0; i < 3000; ++i) {
            pump();
            updateWindow(view.Handle());
            if (display->PictureComplete())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(complete());
    const Bitmap* picture = display->Picture(0);
    ASSERT_NE(picture, nullptr);
    const Rect data = view.DataArea();
    EXPECT_EQ(picture->width(), data.width());
    EXPECT_EQ(picture->height(), (data.height() - 4) / 2);
    // The 441 Hz square wave after the silent tenth: its fundamental's row is the brightest,
    // the silence is index 0.
    const int rows = picture->height();
    const int column = data.width() / 2;
    int brightest = 0;
    for (int r = 1; r < rows; ++r)
        if (picture->row(rows - 1 - r)[column] > picture->row(rows - 1 - brightest)[column])
            brightest = r;
    EXPECT_NEAR(brightest, 441.0 / 22'050 * (rows - 1), 1.0);
    for (int y = 0; y < rows; ++y)
        ASSERT_EQ(picture->row(y)[5], 0) << y;

    // Zoomed in and back: the whole document's picture is kept, nothing is read again.
    command(res::ID_ZOOM_IN);
    ASSERT_TRUE(complete());
    const auto reads = stream->samplesRead.load();
    command(res::ID_ZOOM_ALL);
    updateWindow(view.Handle());
    EXPECT_TRUE(display->PictureComplete());
    EXPECT_EQ(stream->samplesRead.load(), reads);
    // A new document stops the worker at once.
    command(res::ID_ZOOM_IN);
    updateWindow(view.Handle());
    open(44'100);
    ASSERT_TRUE(complete());
}

} // namespace
} // namespace quen::ui
