// Running processing plug-ins through the wave view's commands with the real effects server:
// the host dialog (settings window, factory and file presets, add and delete, Cancel),
// plug-ins without settings, a length-changing plug-in, re-tuning an applied instance, and
// the preview following the settings while it plays.

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>

#include "editor/processing/PluginPresets.h"
#include "tests/editor/devices/FakeSound.h"
#include "tests/editor/processing/PluginViewFixture.h"

namespace quen::test {
namespace {

using audio::FramePos;
using audio::FrameRange;

// Stereo signal of amplitude 0.2 with an offset of −0.05 on channel 0 and +0.05 on channel 1. The
// channels differ, every value lies within ±0.25, and doubling stays within ±0.5.
float ramp(std::int64_t frame, int channel)
{
    return 0.2f * std::sin(0.01f * static_cast<float>(frame)) + (channel ? 0.05f : -0.05f);
}

// The whole file as bytes; a stream that fails to open gives an empty vector.
std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Amplify's class key, which names its preset files.
const CcClassKey kAmplifyKey{{0x51E7A001u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}};

TEST_F(PluginViewTest, AmplifyThroughItsDialogDoublesTheSelectionInOneStep)
{
    open(20000, ramp);
    view.SetSelection({5000, 15000});
    const std::vector<float> before = samples({0, 20000});
    script = [&](WindowHandle dialog) {
        EXPECT_EQ(getWindowText(dialog), "Amplify");
        // The menu entry's factory preset is in effect; another factory preset replaces it.
        EXPECT_EQ(std::stod(parameter(dialog, 0)), 6.0);
        // Choosing a factory preset loads its state into the settings, here −3 dB.
        choosePreset(dialog, "-3 dB");
        EXPECT_EQ(std::stod(parameter(dialog, 0)), -3.0);
        // 6.02 dB is a gain of 10^(6.02/20) ≈ 1.99986, so a doubled sample of at most 0.25 is off
        // by under 4e-5, inside the 1e-4 tolerance.
        setParameter(dialog, 0, "6.02");
        click(dialog, IDOK);
        return true;
    };
    command(commandOf("Amplify", 0));
    EXPECT_EQ(dialogsShown, 1);
    ASSERT_EQ(view.History()->UndoList().size(), 1u);
    EXPECT_EQ(view.History()->UndoName(), "Amplify");
    // The selection keeps its bounds because Amplify does not change the length.
    EXPECT_EQ(view.Selection(), (FrameRange{5000, 15000}));
    const std::vector<float> after = samples({0, 20000});
    ASSERT_EQ(after.size(), before.size());
    // Sample i belongs to frame i / 2; only frames inside [5000, 15000) are doubled.
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::int64_t frame = static_cast<std::int64_t>(i / 2);
        const float expected = frame >= 5000 && frame < 15000 ? 2.0f * before[i] : before[i];
        ASSERT_NEAR(after[i], expected, 1e-4f) << "frame " << frame;
    }
}

TEST_F(PluginViewTest, NormalizeReadsItsSelectionThroughTheHostObject)
{
    // −12 dB is a factor of about 0.251. Channel 0 peaks there, and channel 1, at half the
    // amplitude, peaks about 6 dB lower.
    const float level = std::pow(10.0f, -12.0f / 20.0f);
    open(50000, [&](std::int64_t frame, int channel) {
        return (channel ? 0.5f : 1.0f) * level * std::sin(0.003f * static_cast<float>(frame));
    });
    view.SetSelection({10000, 40000});
    script = [&](WindowHandle dialog) {
        click(dialog, IDOK);
        return true;
    };
    // The dialog is accepted with its starting settings, which bring the selection's peak to −1
    // dB.
    command(commandOf("Normalize"));
    const std::vector<float> after = samples({10000, 40000});
    float peak = 0.0f;
    for (const float value : after)
        peak = std::max(peak, std::fabs(value));
    // The peak is taken over both channels, so it is channel 0 that reaches −1 dB.
    EXPECT_NEAR(20.0f * std::log10(peak), -1.0f, 0.01f);
    // A channel-0 sample before the selection stays within the original level.
    EXPECT_LT(std::fabs(samples({0, 10000})[2 * 5234]), level);
}

TEST_F(PluginViewTest, PluginWithoutSettingsRunsAtOnce)
{
    open(4000, ramp);
    view.SetSelection({1000, 3000});
    const std::vector<float> before = samples({0, 4000});
    // Invert has no settings, so the command applies it without a dialog.
    command(commandOf("Invert"));
    EXPECT_EQ(dialogsShown, 0);
    const std::vector<float> after = samples({0, 4000});
    // Frames 999 and 3000 lie just outside [1000, 3000) and keep their values. Frame 1000 on
    // channel 0 and frame 2999 on channel 1 are the first and last inverted samples.
    EXPECT_EQ(after[2 * 999], before[2 * 999]);
    EXPECT_EQ(after[2 * 1000], -before[2 * 1000]);
    EXPECT_EQ(after[2 * 2999 + 1], -before[2 * 2999 + 1]);
    EXPECT_EQ(after[2 * 3000], before[2 * 3000]);
}

TEST_F(PluginViewTest, LengthRatioTwoDoublesTheSelection)
{
    open(10000, ramp);
    view.SetSelection({2000, 6000});
    script = [&](WindowHandle dialog) {
        // A ratio of 2 stretches the 4000-frame selection to 8000 frames, so the selection ends at
        // 10000 and the document grows from 10000 to 14000.
        setParameter(dialog, 0, "2");
        click(dialog, IDOK);
        return true;
    };
    command(commandOf("Speed change", 0));
    EXPECT_EQ(view.Selection(), (FrameRange{2000, 10000}));
    EXPECT_EQ(view.Geometry().DocumentLength(), 14000);
}

TEST_F(PluginViewTest, CancelRestoresTheOriginalAndAppliesNothing)
{
    open(4000, ramp);
    view.SetSelection({0, 4000});
    // A user "(last)" of +3 dB: the dialog starts there, and that is its "(original)".
    script = [&](WindowHandle dialog) {
        // This first run stores +3 dB as the user's "(last)".
        setParameter(dialog, 0, "3");
        click(dialog, IDOK);
        return true;
    };
    command(commandOf("Amplify", 0));
    ASSERT_EQ(view.History()->UndoList().size(), 1u);

    script = [&](WindowHandle dialog) {
        EXPECT_EQ(std::stod(parameter(dialog, 0)), 3.0);
        // −20 dB is tried and then cancelled, so nothing is applied and "(last)" must stay at +3
        // dB.
        setParameter(dialog, 0, "-20");
        click(dialog, IDCANCEL);
        return true;
    };
    command(commandOf("Amplify", 0));
    // Still one undo step: the cancelled run added none.
    EXPECT_EQ(view.History()->UndoList().size(), 1u);
    // The file's "(last)" is the restored state.
    script = [&](WindowHandle dialog) {
        EXPECT_EQ(std::stod(parameter(dialog, 0)), 3.0);
        click(dialog, IDCANCEL);
        return true;
    };
    // An empty selection still opens the dialog, which shows the restored +3 dB.
    view.SetSelection({0, 0});
    command(commandOf("Amplify", 0));
    // All three runs showed the dialog.
    EXPECT_EQ(dialogsShown, 3);
}

TEST_F(PluginViewTest, PresetsAreAddedAndDeletedAndTheUsersLastWins)
{
    // The program folder's file: "(last)" at -12 dB and a preset "Program".
    const auto stateAt = [&](const std::string& db) {
        // Applies Amplify at the given gain to a fresh document and returns the state the user
        // file then holds as "(last)", giving the stored bytes for that gain.
        std::vector<std::uint8_t> state;
        script = [&](WindowHandle dialog) {
            setParameter(dialog, 0, db);
            click(dialog, IDOK);
            return true;
        };
        open(100, ramp);
        view.SetSelection({0, 100});
        command(commandOf("Amplify", 0));
        processing::PresetFileContent content;
        EXPECT_EQ(processing::ReadPresetFile(userFolder + processing::PresetFileName(kAmplifyKey), true, content),
            processing::PresetFileStatus::Read);
        return content.last;
    };
    const std::vector<std::uint8_t> minus12 = stateAt("-12");
    // Called last, so the user file is left with +1 dB as its "(last)".
    const std::vector<std::uint8_t> plus1 = stateAt("1");
    platform::createDirectory(programFolder);
    // The program folder gets a file with "(last)" at −12 dB and one preset named "Program".
    ASSERT_TRUE(processing::WritePresetFile(programFolder + processing::PresetFileName(kAmplifyKey),
        processing::SerializePresetFile(minus12, {{"Program", minus12, true}})));

    open(100, ramp);
    view.SetSelection({0, 100});
    // Answers for the message boxes in order: OK for the taken-name notice, then No and Yes for
    // the two delete questions.
    answers = {IDOK, IDNO, IDYES};
    script = [&](WindowHandle dialog) {
        // The user's "(last)" (+1 dB) is read after the program folder's (-12 dB).
        EXPECT_EQ(std::stod(parameter(dialog, 0)), 1.0);
        const std::vector<std::string> items = comboItems(dialog);
        EXPECT_EQ(items.size(), 6u); // five factory presets and "Program"
        EXPECT_EQ(items.back(), "Program");
        // A taken name is refused with message 150.
        setDlgItemText(dialog, res::IDC_HOST_PRESET, "Program");
        click(dialog, res::IDC_HOST_ADD);
        EXPECT_EQ(messages.size(), 1u);
        // Presets added from here take the current settings, 4.5 dB, for both "Mine" and "Other".
        setParameter(dialog, 0, "4.5");
        setDlgItemText(dialog, res::IDC_HOST_PRESET, "Mine");
        click(dialog, res::IDC_HOST_ADD);
        setDlgItemText(dialog, res::IDC_HOST_PRESET, "Other");
        click(dialog, res::IDC_HOST_ADD);
        // The six items plus the two added presets.
        EXPECT_EQ(comboItems(dialog).size(), 8u);
        // Deleting a program preset's name asks nothing and keeps it.
        choosePreset(dialog, "Program");
        // Deleting "Program" shows no message, so the count stays at one.
        click(dialog, res::IDC_HOST_DELETE);
        EXPECT_EQ(messages.size(), 1u);
        // Message 151: No keeps "Other", Yes deletes it.
        choosePreset(dialog, "Other");
        click(dialog, res::IDC_HOST_DELETE);
        // The first delete is answered No, so eight items remain; the second is answered Yes,
        // leaving seven.
        EXPECT_EQ(comboItems(dialog).size(), 8u);
        click(dialog, res::IDC_HOST_DELETE);
        EXPECT_EQ(comboItems(dialog).size(), 7u);
        // The added preset brings its state back.
        setParameter(dialog, 0, "0");
        choosePreset(dialog, "Mine");
        EXPECT_EQ(std::stod(parameter(dialog, 0)), 4.5);
        // Cancel still leaves the preset changes in the user file, as the reads below show.
        click(dialog, IDCANCEL);
        return true;
    };
    command(commandOf("Amplify", 0));
    // The taken-name notice and the two delete questions, each naming "Other".
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], framework::AfxLoadString(res::IDS_PRESET_EXISTS));
    EXPECT_NE(messages[1].find("Other"), std::string::npos);

    // Only the user's own presets are written, after "(last)", which is the original +1 dB.
    processing::PresetFileContent content;
    ASSERT_EQ(processing::ReadPresetFile(userFolder + processing::PresetFileName(kAmplifyKey), true, content),
        processing::PresetFileStatus::Read);
    // "(last)" holds the bytes captured for +1 dB, not the program folder's −12 dB. "Program" is
    // not copied and "Other" was deleted, leaving only "Mine".
    EXPECT_EQ(content.last, plus1);
    ASSERT_EQ(content.presets.size(), 1u);
    EXPECT_EQ(content.presets[0].name, "Mine");
}

TEST_F(PluginViewTest, DamagedUserFileLoadsNothingAndIsKeptUntilPresetsChange)
{
    const std::string path = userFolder + processing::PresetFileName(kAmplifyKey);
    platform::createDirectory(userFolder);
    // An empty "(last)" state and one preset named "Kept".
    std::vector<std::uint8_t> good = processing::SerializePresetFile({}, {{"Kept", {}, true}});
    std::vector<std::uint8_t> damaged = good;
    damaged[255 + 4 + 2] = 0x7F; // the count now claims far more records than the file holds
    ASSERT_TRUE(processing::WritePresetFile(path, damaged));

    open(100, ramp);
    view.SetSelection({0, 100});
    script = [&](WindowHandle dialog) {
        // The user file is unreadable, so only the five factory presets are listed and "Kept" is
        // not.
        EXPECT_EQ(comboItems(dialog).size(), 5u); // the factory presets alone
        click(dialog, IDOK);
        return true;
    };
    command(commandOf("Amplify", 0));
    // Accepting the dialog without changing presets leaves the damaged file exactly as it was.
    EXPECT_EQ(fileBytes(path), damaged);

    script = [&](WindowHandle dialog) {
        setDlgItemText(dialog, res::IDC_HOST_PRESET, "New");
        // Adding a preset changes the list, which is saved even though the dialog is cancelled.
        click(dialog, res::IDC_HOST_ADD);
        click(dialog, IDCANCEL);
        return true;
    };
    command(commandOf("Amplify", 0));
    // The damaged bytes move to a copy with ".damaged" appended, and the new file holds only
    // "New".
    EXPECT_EQ(fileBytes(path + ".damaged"), damaged);
    processing::PresetFileContent content;
    ASSERT_EQ(processing::ReadPresetFile(path, true, content), processing::PresetFileStatus::Read);
    ASSERT_EQ(content.presets.size(), 1u);
    EXPECT_EQ(content.presets[0].name, "New");
}

TEST_F(PluginViewTest, RetuningAnAppliedEchoChangesTheOutputAndCancelLeavesIt)
{
    // A 50-frame pulse of 0.5 every 5000 frames on both channels, with silence between, so an echo
    // changes the silent stretches.
    open(30000, [](std::int64_t frame, int) { return frame % 5000 < 50 ? 0.5f : 0.0f; });
    view.SetSelection({0, 30000});
    script = [&](WindowHandle dialog) {
        click(dialog, IDOK);
        return true;
    };
    // Echo is applied with its starting settings as one undo step.
    command(commandOf("Echo", 0));
    ASSERT_EQ(view.History()->UndoList().size(), 1u);
    const std::vector<float> first = samples({0, 30000});

    // A point inside the applied range, from which EditStepSettings reopens the applied Echo's
    // dialog.
    view.SetSelection({10000, 10000});
    script = [&](WindowHandle dialog) {
        setParameter(dialog, 0, "50");
        click(dialog, IDOK);
        return true;
    };
    ASSERT_TRUE(view.EditStepSettings(0));
    const std::vector<float> retuned = samples({0, 30000});
    // The new setting changes the output. The retune replaces the existing step's output, so no
    // undo step is added and the selection returns to the step's whole range.
    EXPECT_NE(retuned, first);
    EXPECT_EQ(view.History()->UndoList().size(), 1u); // the pieces stay as they are
    EXPECT_EQ(view.Selection(), (FrameRange{0, 30000}));

    // Placing the effect menu at frame 20000, inside the same step, lets the properties command
    // open it. The dialog shows the retuned 50, and Cancel leaves the samples unchanged.
    view.SetEffectMenuPosition(20000);
    script = [&](WindowHandle dialog) {
        EXPECT_EQ(std::stod(parameter(dialog, 0)), 50.0);
        setParameter(dialog, 0, "400");
        click(dialog, IDCANCEL);
        return true;
    };
    command(res::ID_EFFECT_PROPERTIES);
    EXPECT_EQ(samples({0, 30000}), retuned);
}

TEST_F(PluginViewTest, PreviewFollowsTheSettingsWhilePlaying)
{
    // Playback goes to FakeDriver, whose devices keep the bytes handed to them; the script
    // advances a device by calling Complete.
    FakeDriver driver;
    view.SetSoundDriver(&driver);
    open(44100 * 20, [](std::int64_t, int) { return 0.25f; });
    view.SetSelection({0, 44100 * 20});
    const std::int16_t quiet = 8192;  // 0.25 at 16 bits (rounded)
    const std::int16_t loud = 16383;  // 0.5
    std::size_t playedAtChange = 0;
    std::int64_t heardAfter = -1;
    FakeWaveOut* deviceAtChange = nullptr;
    bool sameDevice = false;
    std::vector<std::uint8_t> played;
    int phase = 0;
    auto last = std::chrono::steady_clock::now();
    // The script runs repeatedly while the dialog is open. Returning false keeps the dialog open
    // and true ends it, so phase steps through starting, changing and stopping.
    script = [&](WindowHandle dialog) {
        // The device the driver opened most recently, or null before playback starts.
        auto* device = driver.last.load();
        const auto now = std::chrono::steady_clock::now();
        switch (phase) {
        case 0:
            // 0 dB first, so the preview starts at the quiet level; Start then begins playback.
            setParameter(dialog, 0, "0");
            click(dialog, res::IDC_HOST_START);
            phase = 1;
            return false;
        case 1:
        case 2:
            // The device plays one 10 ms buffer per 10 ms of the clock.
            if (device && now - last >= std::chrono::milliseconds(10)) {
                last = now;
                device->Complete();
            }
            // 4 × 4410 bytes are 4410 stereo 16-bit frames, 100 ms at 44100 Hz. The gain then
            // rises by 6.0206 dB, a factor of 2, and the byte count and device at that moment are
            // kept.
            if (phase == 1 && device && device->bytes.size() >= 4 * 4410) {
                setParameter(dialog, 0, "6.0206");
                playedAtChange = device->bytes.size();
                deviceAtChange = device;
                phase = 2;
            }
            if (phase == 2 && device) {
                const auto* pcm = reinterpret_cast<const std::int16_t*>(device->bytes.data());
                // Searches the 16-bit samples played since the change for the first one within 2
                // of the loud level; half the sample offset is the delay in frames.
                for (std::size_t i = playedAtChange / 2; i < device->bytes.size() / 2; ++i)
                    if (std::abs(pcm[i] - loud) <= 2) {
                        heardAfter = static_cast<std::int64_t>(i - playedAtChange / 2) / 2;
                        break;
                    }
                // Stops once the loud level is heard, or after 4 × 44100 bytes (one second of
                // playing) without it.
                if (heardAfter >= 0 || device->bytes.size() - playedAtChange > 4 * 44100) {
                    // The device goes with the preview: what it played is kept first.
                    played = device->bytes;
                    sameDevice = device == deviceAtChange;
                    click(dialog, res::IDC_HOST_STOP);
                    click(dialog, IDCANCEL);
                    return true;
                }
            }
            return false;
        default:
            return true;
        }
    };
    command(commandOf("Amplify", 0));
    ASSERT_GT(played.size(), 4u);
    const auto* pcm = reinterpret_cast<const std::int16_t*>(played.data());
    // The first sample played is at 0 dB, 0.25 at 16 bits.
    EXPECT_LE(std::abs(pcm[0] - quiet), 1);
    // Heard within 100 ms of playing after the change, on the device the preview started with.
    ASSERT_GE(heardAfter, 0);
    // 4410 frames are 100 ms at 44100 Hz.
    EXPECT_LE(heardAfter, 4410);
    EXPECT_TRUE(sameDevice);
}

} // namespace
} // namespace quen::test
