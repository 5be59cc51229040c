// The generic settings window of LV2 effects as the host dialog uses it: method 121 into a
// dialog of the test's own on the headless window system, one row per control input with
// its name, unit and range; the slider, the edit and the lists set the values the effect
// saves. QUEN_LV2_SCREENSHOT=FILE writes the equaliser's window as a PNG to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "components/lv2/src/SettingsWindow.h"
#include "components/lv2/src/StateRecord.h"
#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/gdi/Bitmap.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/components/lv2/Lv2Servers.h"

namespace quen::test {
namespace {

using namespace quen::winsys;

const bool kHeadless = (::setenv("QUEN_WINSYS", "headless", 1), true);

class Lv2Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kHeadless);
        ASSERT_TRUE(lv2.loaded);
        DialogResource host;
        host.id = 134;
        host.caption = "Host";
        host.rect = {0, 0, 1400, 560};
        host.style = style::Popup | style::Caption;
        parent = createDialogIndirect(host, WindowHandle{});
        ASSERT_TRUE(isWindow(parent));
    }
    void TearDown() override { destroyWindow(parent); }

    WindowHandle Window(audio::CEffectInstance& effect)
    {
        void* out = nullptr;
        QpSettingsWindowData request{reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent.value)), &out, {0, 0}};
        effect.Component().Invoke(QP_CREATE_SETTINGS_WINDOW, request);
        return WindowHandle(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(out)));
    }
    // The value the effect saves for a port symbol.
    static float Saved(audio::CEffectInstance& effect, const std::string& symbol)
    {
        const auto state = lv2::decodeSavedState(effect.SaveSettings());
        for (const auto& [name, value] : state ? state->values : decltype(state->values){})
            if (name == symbol)
                return value;
        return std::nanf("");
    }

    Lv2Servers& lv2 = Lv2Servers::get();
    const audio::WaveFormat format = audio::WaveFormat::Pcm(48000, 16, 2);
    WindowHandle parent;
};

TEST_F(Lv2Settings, TheAmplifierRowShowsNameUnitAndRangeAndSetsTheGain)
{
    if (!lv2.has(kAmpUri))
        GTEST_SKIP() << "the swh amplifier (swh-lv2) is not installed";
    auto amp = lv2.make(kAmpUri, format);
    const WindowHandle window = Window(*amp);
    ASSERT_TRUE(isWindow(window));
    EXPECT_EQ(getDlgItemText(window, lv2::labelId(0)), "Amps gain (dB):");
    EXPECT_EQ(getDlgItemText(window, lv2::rangeId(0)), "-70 ... 70");
    EXPECT_EQ(getDlgItemText(window, lv2::valueId(0)), "0");
    EXPECT_FALSE(isWindow(getDlgItem(window, lv2::labelId(1)))) << "one control, one row";

    const WindowHandle slider = getDlgItem(window, lv2::sliderId(0));
    sendMessage(window, WM_HSCROLL, makeWParam(SB_RIGHT, 0), slider.lParam());
    EXPECT_EQ(Saved(*amp, "gain"), 70.0f);
    EXPECT_EQ(getDlgItemText(window, lv2::valueId(0)), "70");
    sendMessage(window, WM_HSCROLL, makeWParam(SB_THUMBTRACK, 250), slider.lParam());
    EXPECT_EQ(Saved(*amp, "gain"), -35.0f);
    ASSERT_TRUE(setDlgItemText(window, lv2::valueId(0), " 12,5 "));
    EXPECT_EQ(Saved(*amp, "gain"), 12.5f);
    EXPECT_EQ(sendDlgItemMessage(window, lv2::sliderId(0), SBM_GETPOS), 589);
    ASSERT_TRUE(setDlgItemText(window, lv2::valueId(0), "loud"));
    EXPECT_EQ(Saved(*amp, "gain"), 12.5f) << "no number, no change";
    ASSERT_TRUE(setDlgItemText(window, lv2::valueId(0), "500"));
    EXPECT_EQ(Saved(*amp, "gain"), 70.0f) << "held to the range";

    // Loaded settings show at once.
    amp->LoadSettings(stateSetting(kAmpUri, {{"gain", -6.0f}}));
    EXPECT_EQ(getDlgItemText(window, lv2::valueId(0)), "-6");
}

TEST_F(Lv2Settings, SlidersFollowLogarithmicRangesAndListsServeToggles)
{
    lv2::ControlPort frequency;
    frequency.minimum = 20.0f;
    frequency.maximum = 20000.0f;
    frequency.logarithmic = true;
    EXPECT_EQ(lv2::sliderPosition(frequency, 20.0f, 20000.0f, 632.456f), 500) << "the geometric middle";
    EXPECT_NEAR(lv2::sliderValue(frequency, 20.0f, 20000.0f, 500), 632.456f, 0.01f);
    EXPECT_EQ(lv2::sliderPosition(frequency, 20.0f, 20000.0f, 1.0f), 0);

    if (!lv2.has(kEqUri))
        GTEST_SKIP() << "the x42 equaliser (x42-plugins) is not installed";
    auto eq = lv2.make(kEqUri, format);
    const WindowHandle window = Window(*eq);
    ASSERT_TRUE(isWindow(window));
    // The "enable" toggle is a list of Off and On that sets the port.
    int enableRow = -1;
    for (int row = 0; isWindow(getDlgItem(window, lv2::labelId(row))); ++row)
        if (getDlgItemText(window, lv2::labelId(row)) == "Enable:")
            enableRow = row;
    ASSERT_GE(enableRow, 0);
    const WindowHandle list = getDlgItem(window, lv2::valueId(enableRow));
    ASSERT_EQ(sendMessage(list, CB_GETCOUNT), 2);
    EXPECT_EQ(sendMessage(list, CB_GETCURSEL), 1);
    sendMessage(list, CB_SETCURSEL, 0);
    sendMessage(window, WM_COMMAND, makeWParam(lv2::valueId(enableRow), CBN_SELCHANGE), list.lParam());
    EXPECT_EQ(Saved(*eq, "enable"), 0.0f);

    if (const char* path = std::getenv("QUEN_LV2_SCREENSHOT")) {
        const Rect area = getClientRect(window);
        moveWindow(parent, 0, 0, area.right + 16, area.bottom + 40);
        showWindow(parent, SW_SHOW);
        std::string error;
        EXPECT_TRUE(headless::saveWindowPng(parent, path, &error)) << error;
    }
}

} // namespace
} // namespace quen::test
