// The effects' settings windows as the host dialog uses them: quen-effects.wpl loaded with
// dlopen, methods 121 and 122 called through the component protocol, the window made inside
// a dialog of the test's own and driven by control ids on the headless window system.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/effects/src/SettingsWindow.h"
#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "tests/components/effects/EffectsClient.h"

namespace quen::effects::test {
namespace {

using namespace quen::winsys;

// The headless backend, whatever the environment says (chosen at the first window call).
const bool kHeadless = (::setenv("QUEN_WINSYS", "headless", 1), true);

// Window handles travel through the protocol's void* fields. The value is passed through
// uintptr_t, and asWindow undoes asData, so a handle survives the round trip.
void* asData(WindowHandle window) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.value)); }
WindowHandle asWindow(void* data) { return WindowHandle(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data))); }

// Each test gets the loaded library and a host dialog to act as the settings windows' parent, and
// TearDown destroys that dialog.
class SettingsWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checking kHeadless first guarantees that setenv has run before the first window call
        // creates the dialog.
        ASSERT_TRUE(kHeadless);
        ASSERT_TRUE(library.loaded()) << dlerror();
        // The host is a 480 by 320 popup with a caption and no owner, standing in for the dialog
        // that the host application shows.
        DialogResource host;
        host.id = 134;
        host.caption = "Host";
        host.rect = {0, 0, 480, 320};
        host.style = style::Popup | style::Caption;
        parent = createDialogIndirect(host, WindowHandle{});
        ASSERT_TRUE(isWindow(parent));
    }
    void TearDown() override { destroyWindow(parent); }

    EffectRef make(const std::string& name) { return EffectRef(library, kProcessingKey, effectIndex(name)); }

    // Method 121 into the given parent; the settings window comes back (null when none).
    static std::int32_t createWindowIn(EffectRef& effect, void* dialog, WindowHandle& window)
    {
        void* out = &window; // anything but null, to see that the method writes it
        // The request carries the parent and the address of out, through which the effect returns
        // the new window.
        QpSettingsWindowData request{dialog, &out, {0, 0}};
        const std::int32_t result = effect.call(QP_CREATE_SETTINGS_WINDOW, request);
        // A null written through out becomes a false handle, which the tests below rely on.
        window = asWindow(out);
        return result;
    }
    WindowHandle settingsOf(EffectRef& effect)
    {
        WindowHandle window;
        // For tests that need a window to exist: both the call and the window are expected to
        // succeed.
        EXPECT_EQ(createWindowIn(effect, asData(parent), window), CC_OK);
        EXPECT_TRUE(isWindow(window));
        return window;
    }

    // One sample of 0.5 through the effect (mono, a one-frame section).
    static float processHalf(EffectRef& effect)
    {
        // With one mono sample in a one-frame section, the returned value is 0.5 times the gain in
        // effect.
        std::vector<float> samples{0.5f};
        EXPECT_EQ(effect.setFormat(44100, 1), CC_OK);
        EXPECT_EQ(effect.setSection(1), CC_OK);
        EXPECT_EQ(effect.process(samples, 1, 1), CC_OK);
        return samples[0];
    }
    // For example, 6 dB gives 0.5 × 10^0.3 ≈ 0.998, and -12 dB gives about 0.126.
    static float amplified(double db) { return static_cast<float>(0.5 * std::pow(10.0, db / 20.0)); }

    static std::vector<std::uint8_t> savedState(EffectRef& effect)
    {
        // The effect saves into an in-memory stream, and its bytes come back for comparison or for
        // loading later.
        MemoryStream stream;
        CcComponentRef ref = stream.ref();
        EXPECT_EQ(effect.call(QP_SAVE_STATE, ref), CC_OK);
        return stream.bytes();
    }

    EffectsLibrary library;
    WindowHandle parent;
};

TEST_F(SettingsWindows, OnlyEffectsWithParametersHaveAWindow)
{
    const struct {
        const char* name;
        std::int32_t hasSettings;
    } cases[] = {{"Amplify", 1}, {"Fade in", 1}, {"Fade out", 1}, {"Echo", 1}, {"Invert", 0},
        {"Swap channels", 0}, {"Silence", 0}, {"Remove DC offset", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRef effect = make(c.name);
        ASSERT_TRUE(effect.valid());
        std::int32_t value = -1;
        ASSERT_EQ(effect.call(QP_HAS_SETTINGS, value), CC_OK);
        EXPECT_EQ(value, c.hasSettings);
        WindowHandle window;
        EXPECT_EQ(createWindowIn(effect, asData(parent), window), CC_OK);
        // A window exists exactly when the effect reports that it has settings.
        EXPECT_EQ(static_cast<bool>(window), c.hasSettings != 0);
        // At most one child can exist here, because the previous iteration's effect left scope and
        // took its window with it.
        EXPECT_EQ(getChildWindows(parent).size(), c.hasSettings ? 1u : 0u);
    }
    EXPECT_TRUE(getChildWindows(parent).empty()) << "each window went with its effect";
}

TEST_F(SettingsWindows, WindowIsAChildOfTheDialogShowingTheCurrentValues)
{
    EffectRef echo = make("Echo");
    ASSERT_EQ(echo.selectPreset(2), CC_OK); // "Long": 700 ms, 0.5, 0.5
    const WindowHandle window = settingsOf(echo);
    EXPECT_EQ(getParent(window), parent);
    const auto styleBits = static_cast<std::uint32_t>(getWindowLongPtr(window, GWL_STYLE));
    // The style must be both a child and visible, so the window shows inside the dialog without
    // any further call.
    EXPECT_EQ(styleBits & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(getWindowText(getDlgItem(window, settingsLabelId(0))), "Delay (ms):");
    // Values show without trailing zeros, so 700 appears as "700" and not "700.0".
    EXPECT_EQ(getDlgItemText(window, settingsValueId(0)), "700");
    EXPECT_EQ(getDlgItemText(window, settingsValueId(1)), "0.5");
    EXPECT_EQ(getDlgItemText(window, settingsValueId(2)), "0.5");
    EXPECT_EQ(getWindowText(getDlgItem(window, settingsLabelId(2))), "Mix:");
    // Every row's spin is there, and the window is tall enough for the last row.
    const Rect client = getClientRect(window);
    for (int i = 0; i < 3; ++i) {
        const WindowHandle spin = getDlgItem(window, settingsSpinId(i));
        ASSERT_TRUE(isWindow(spin)) << i;
        // WindowHandle{} as the source maps the edit's screen rectangle into the settings window's
        // client coordinates, so it can be compared with the client rect.
        const Rect row = mapWindowRect(WindowHandle{}, window, getWindowRect(getDlgItem(window, settingsValueId(i))));
        EXPECT_LE(row.bottom, client.bottom) << i;
        EXPECT_LE(row.right, client.right) << i;
    }
    // Echo has three rows, so a fourth value id names no window.
    EXPECT_FALSE(isWindow(getDlgItem(window, settingsValueId(3))));
}

TEST_F(SettingsWindows, TypedGainIsHeardAtOnceAndBadTextIsNotTaken)
{
    EffectRef amplify = make("Amplify");
    const WindowHandle window = settingsOf(amplify);
    const int edit = settingsValueId(0);
    EXPECT_EQ(getDlgItemText(window, edit), "0");

    // Setting the edit text alone changes what the effect applies, with no other message needed.
    ASSERT_TRUE(setDlgItemText(window, edit, "6"));
    EXPECT_FLOAT_EQ(processHalf(amplify), amplified(6.0));
    // Surrounding spaces are trimmed and a comma is taken as the decimal point, giving -3.5 dB.
    ASSERT_TRUE(setDlgItemText(window, edit, " -3,5 "));
    EXPECT_FLOAT_EQ(processHalf(amplify), amplified(-3.5));
    ASSERT_TRUE(setDlgItemText(window, edit, "+6"));
    EXPECT_FLOAT_EQ(processHalf(amplify), amplified(6.0));

    // Out of range (-96 ... 48 dB), no number, or more than a number: the gain stays.
    for (const char* text : {"48.5", "-97", "abc", "", "6dB", "+-3", "1e3", "nan", "inf", "-", "."}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(setDlgItemText(window, edit, text));
        EXPECT_FLOAT_EQ(processHalf(amplify), amplified(6.0));
    }
    // Leaving the edit puts the value in effect back in place of the text not taken.
    sendMessage(window, WM_COMMAND, makeWParam(edit, EN_KILLFOCUS), getDlgItem(window, edit).lParam());
    EXPECT_EQ(getDlgItemText(window, edit), "6");
    // The upper bound itself is taken.
    ASSERT_TRUE(setDlgItemText(window, edit, "48"));
    EXPECT_FLOAT_EQ(processHalf(amplify), amplified(48.0));
}

TEST_F(SettingsWindows, SpinStepsTheValueWithinItsRange)
{
    EffectRef amplify = make("Amplify");
    const WindowHandle window = settingsOf(amplify);
    // Up and Down in the edit press the spin's arrows.
    const auto press = [&](int times, bool up = true) {
        for (int i = 0; i < times; ++i)
            sendMessage(getDlgItem(window, settingsValueId(0)), WM_KEYDOWN, static_cast<WParam>(up ? VK_UP : VK_DOWN), 0);
    };
    press(1);
    EXPECT_EQ(getDlgItemText(window, settingsValueId(0)), "0.5");
    EXPECT_FLOAT_EQ(processHalf(amplify), amplified(0.5));
    // From 47.8, one step up lands on the next grid point, 48, which is also the maximum, so it is
    // not 48.3.
    ASSERT_TRUE(setDlgItemText(window, settingsValueId(0), "47.8"));
    press(1);
    EXPECT_EQ(getDlgItemText(window, settingsValueId(0)), "48") << "onto the grid and no further than the maximum";
    press(5);
    EXPECT_EQ(getDlgItemText(window, settingsValueId(0)), "48");
    EXPECT_FLOAT_EQ(processHalf(amplify), amplified(48.0));
    // Three steps down from 48 pass 47.5 and 47 and land on 46.5.
    press(3, false);
    EXPECT_EQ(getDlgItemText(window, settingsValueId(0)), "46.5");
    EXPECT_FLOAT_EQ(processHalf(amplify), amplified(46.5));
}

TEST_F(SettingsWindows, CurveIsChosenFromADropDownList)
{
    EffectRef fade = make("Fade out");
    const WindowHandle window = settingsOf(fade);
    const int list = settingsValueId(0);
    // The curve list holds two entries with the first selected, and a list row has no spin.
    ASSERT_EQ(sendDlgItemMessage(window, list, CB_GETCOUNT), 2);
    EXPECT_EQ(sendDlgItemMessage(window, list, CB_GETCURSEL), 0);
    EXPECT_FALSE(isWindow(getDlgItem(window, settingsSpinId(0))));

    // A second instance set by preset 1 serves as the reference. Choosing item 1 and sending the
    // CBN_SELCHANGE that the list would send must give byte-identical saved states.
    EffectRef logarithmic = make("Fade out");
    ASSERT_EQ(logarithmic.selectPreset(1), CC_OK);
    sendDlgItemMessage(window, list, CB_SETCURSEL, 1);
    sendMessage(window, WM_COMMAND, makeWParam(list, CBN_SELCHANGE), getDlgItem(window, list).lParam());
    EXPECT_EQ(savedState(fade), savedState(logarithmic));
}

TEST_F(SettingsWindows, PresetsAndLoadedStatesShowInTheWindow)
{
    EffectRef amplify = make("Amplify");
    const WindowHandle window = settingsOf(amplify);
    const int edit = settingsValueId(0);
    ASSERT_EQ(amplify.selectPreset(0), CC_OK);
    // Selecting a preset rewrites the edit's text.
    EXPECT_EQ(getDlgItemText(window, edit), "6");
    // The 6 dB state is kept here for reloading after the next preset.
    MemoryStream stream(savedState(amplify));

    ASSERT_EQ(amplify.selectPreset(4), CC_OK);
    EXPECT_EQ(getDlgItemText(window, edit), "-12");
    EXPECT_FLOAT_EQ(processHalf(amplify), amplified(-12.0)) << "showing a value does not set it again";

    CcComponentRef ref = stream.ref();
    // Loading the saved state shows its value in the window again.
    ASSERT_EQ(amplify.call(QP_LOAD_STATE, ref), CC_OK);
    EXPECT_EQ(getDlgItemText(window, edit), "6");

    // A damaged state puts the effect back to its defaults, and the window says so.
    MemoryStream damaged({1, 2, 3});
    ref = damaged.ref();
    // Three bytes are not a state, so the effect returns to its default of 0 dB, and the edit
    // shows it.
    EXPECT_EQ(amplify.call(QP_LOAD_STATE, ref), QP_BAD_DATA);
    EXPECT_EQ(getDlgItemText(window, edit), "0");
}

TEST_F(SettingsWindows, NoWindowWithoutAParentToHoldIt)
{
    // A dialog is made and destroyed at once to obtain a handle that no longer names a window.
    const WindowHandle gone = createDialogIndirect(DialogResource{}, WindowHandle{});
    ASSERT_TRUE(isWindow(gone));
    destroyWindow(gone);
    const struct {
        const char* what;
        void* dialog;
    } cases[] = {{"null", nullptr}, {"destroyed window", asData(gone)},
        {"made-up handle", reinterpret_cast<void*>(std::uintptr_t{0x7777000000000042})}};
    EffectRef echo = make("Echo");
    const WindowHandle kept = settingsOf(echo);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowHandle window;
        // Each parent is refused. Because createWindowIn starts out as non-null, a false window
        // here proves the method wrote a null.
        EXPECT_EQ(createWindowIn(echo, c.dialog, window), QP_BAD_DATA);
        EXPECT_FALSE(window);
    }
    // Without a place to return the window, the request is refused as well.
    QpSettingsWindowData noOut{asData(parent), nullptr, {0, 0}};
    EXPECT_EQ(echo.call(QP_CREATE_SETTINGS_WINDOW, noOut), QP_BAD_DATA);
    EXPECT_EQ(getChildWindows(parent), std::vector<WindowHandle>{kept}) << "a failed request keeps the window there is";
}

TEST_F(SettingsWindows, WindowLivesUntilTheHostOrTheEffectEndsIt)
{
    WindowHandle first;
    WindowHandle second;
    {
        EffectRef amplify = make("Amplify");
        first = settingsOf(amplify);
        // Asking again destroys the first window before the second is returned.
        second = settingsOf(amplify);
        EXPECT_FALSE(isWindow(first)) << "a second request replaces the window";
        EXPECT_EQ(getChildWindows(parent), std::vector<WindowHandle>{second});
    }
    EXPECT_FALSE(isWindow(second)) << "deleting the effect destroys its window";
    EXPECT_TRUE(getChildWindows(parent).empty());

    // The host destroys its dialog first: the effect lives on without a window.
    EffectRef echo = make("Echo");
    const WindowHandle window = settingsOf(echo);
    // Destroying the dialog takes the settings window with it.
    destroyWindow(parent);
    EXPECT_FALSE(isWindow(window));
    // The effect still selects presets and loads states with no window to update.
    EXPECT_EQ(echo.selectPreset(1), CC_OK);
    MemoryStream stream(savedState(echo));
    CcComponentRef ref = stream.ref();
    EXPECT_EQ(echo.call(QP_LOAD_STATE, ref), CC_OK);
}

} // namespace
} // namespace quen::effects::test
