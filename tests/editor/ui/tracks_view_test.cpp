// The track commands in the wave view, headless: the pause detection settings dialog and
// its profile values, command 32805 as one undoable step, and saving the tracks between
// the dividers through the real audio file manager (the save-tracks dialog, the files, the
// playlist, and what happens when a folder, a name or a file is wrong).

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#include "editor/devices/GaugeWrappers.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/PluginMgrLink.h"
#include "editor/resources/ResourceIds.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/tracks/PauseDetectionDialog.h"
#include "editor/ui/tracks/SaveTracksDialog.h"
#include "editor/ui/tracks/TrackSaving.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Input.h"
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
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 8000;

// Exact 16-bit values, different in every frame and channel.
float stair(std::int64_t frame, int channel)
{
    return static_cast<float>((frame * 7 + channel * 1001) % 4001 - 2000) / 32768.0f;
}

// Runs save tasks on the calling thread.
class InlineRunner : public platform::TaskRunner {
public:
    platform::ProgressTask::Outcome run(platform::ProgressTask& task, const std::string&) override { return task.run(); }
};

// The 16-bit samples of a WAV file's data chunk.
std::vector<std::int16_t> wavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            samples.resize(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

std::vector<std::int16_t> expectedSamples(FrameRange range)
{
    std::vector<std::int16_t> out;
    for (std::int64_t f = range.start; f < range.end; ++f)
        for (int c = 0; c < 2; ++c)
            out.push_back(static_cast<std::int16_t>(std::lround(stair(f, c) * 32768.0f)));
    return out;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool isMessageBox(const ModalLoop& loop)
{
    return loop.window && !getDlgItem(loop.window, static_cast<int>(res::IDC_TRACKS_LIST))
        && !getDlgItem(loop.window, static_cast<int>(res::IDC_PAUSE_MIN_PAUSE));
}

class TracksViewTest : public test::RegistryFixture {
protected:
    static void SetUpTestSuite() { ::setenv("QUEN_WINSYS", "headless", 1); }
    void SetUp() override
    {
        static const bool registered = registerClass({"QuenTracksTestHost", 0, {}, std::nullopt, 0, IDC_ARROW});
        (void)registered;
        m_host = createWindow("QuenTracksTestHost", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 841, 200);
        ASSERT_TRUE(view.Create(m_host, 59648));
        CWaveView::SetSaveTaskRunner(&m_runner);
        fs::create_directory(folder);
    }
    void TearDown() override
    {
        headless::setModalResponder(std::function<void(const ModalLoop&)>{});
        CWaveView::SetSaveTaskRunner(nullptr);
        CWaveView::SetPluginMgrLinkSource({});
        destroyWindow(m_host);
    }

    // A stereo document of that many seconds, saved as 16-bit PCM, with dividers.
    void open(double seconds, std::initializer_list<FramePos> dividers)
    {
        view.AdoptSource(std::make_shared<test::FakeStream>(static_cast<FramePos>(seconds * kRate), 2, stair, kRate));
        view.EditState()->format = audio::WaveFormat::Pcm(kRate, 16, 2);
        for (FramePos at : dividers)
            view.EditState()->InsertLabel(at);
    }
    void startLink()
    {
        registry::RegistryKey::open(registry::HiveId::LocalMachine, settings::SharedKey, true)
            ->writeString("AudioPluginManager", FILEMGR_FOLDER);
        link = std::make_shared<processing::CPluginMgrLink>();
        ASSERT_TRUE(link->Init(dir().path()));
        CWaveView::SetPluginMgrLinkSource([l = link] { return l; });
    }
    void command(std::uint32_t id) { sendMessage(view.Handle(), WM_COMMAND, id, 0); }
    int profileInt(const char* section, const char* entry) const { return registry::Profile().getInt(section, entry, -999); }

    CWaveView view;
    std::shared_ptr<processing::CPluginMgrLink> link;
    std::string folder = dir().path() + "/out";

private:
    WindowHandle m_host;
    InlineRunner m_runner;
};

// ---- Pause detection settings -------------------------------------------------------------

struct Shown {
    float level = 0.0f;
    std::string pause, song;
    int action = -1;
};

Shown shownIn(WindowHandle dialog)
{
    Shown shown;
    devices::CLevelSlider slider;
    if (slider.BindDlgItem(dialog, res::IDC_PAUSE_THRESHOLD)) {
        shown.level = slider.GetLevel();
        slider.UnsubclassWindow();
    }
    shown.pause = getDlgItemText(dialog, static_cast<int>(res::IDC_PAUSE_MIN_PAUSE));
    shown.song = getDlgItemText(dialog, static_cast<int>(res::IDC_PAUSE_MIN_SONG));
    const int radios[] = {static_cast<int>(res::IDC_PAUSE_ACTION_INSERT), static_cast<int>(res::IDC_PAUSE_ACTION_REMOVE),
        static_cast<int>(res::IDC_PAUSE_ACTION_BOTH)};
    for (int i = 0; i < 3; ++i)
        if (isDlgButtonChecked(dialog, radios[i]) == BST_CHECKED)
            shown.action = i;
    return shown;
}

// Presses a spin's upper (up) or lower (down) arrow as the mouse would.
void pressSpin(WindowHandle dialog, std::uint32_t id, bool up)
{
    const WindowHandle spin = getDlgItem(dialog, static_cast<int>(id));
    const Rect rect = getClientRect(spin);
    const LParam at = makeLParam(rect.width() / 2, up ? 1 : rect.height() - 2);
    sendMessage(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
    sendMessage(spin, WM_LBUTTONUP, 0, at);
}

TEST_F(TracksViewTest, SettingsDialogShowsDefaultsSpinsWithinBoundsAndKeepsValuesEvenOnCancel)
{
    Shown shown;
    headless::setModalResponder([&](const ModalLoop& loop) {
        shown = shownIn(loop.window);
        // Spinning the pause down from 2.0 once, up three times: 2.2.
        pressSpin(loop.window, res::IDC_PAUSE_MIN_PAUSE_SPIN, false);
        for (int i = 0; i < 3; ++i)
            pressSpin(loop.window, res::IDC_PAUSE_MIN_PAUSE_SPIN, true);
        shown.pause += " " + getDlgItemText(loop.window, static_cast<int>(res::IDC_PAUSE_MIN_PAUSE));
        clickDlgButton(loop.window, IDCANCEL);
    });
    {
        tracks::CPauseDetectionDlg dialog;
        EXPECT_FALSE(dialog.DoModal(view.Handle()));
    }
    EXPECT_FLOAT_EQ(shown.level, -50.0f);
    EXPECT_EQ(shown.pause, "2.0 2.2");
    EXPECT_EQ(shown.song, "20.0");
    EXPECT_EQ(shown.action, 0);
    // Cancelled, yet the spun length is kept; the rest as they were.
    EXPECT_EQ(profileInt("PauseDetection", "MinPauseLength"), 22);
    EXPECT_EQ(profileInt("PauseDetection", "MinSongLength"), 200);
    EXPECT_EQ(profileInt("PauseDetection", "Threshold"), -50);
    EXPECT_EQ(profileInt("PauseDetection", "Action"), 0);

    // The bounds: 0.1 … 30.0 for the pause, at least 0.1 for the song.
    struct Case {
        float pause, song;
        int delta;
        float pauseAfter, songAfter;
    };
    const Case cases[] = {
        {0.1f, 0.1f, 1, 0.1f, 0.1f},    // down from the lowest
        {30.0f, 40.0f, -1, 30.0f, 40.1f}, // up from the highest pause; songs have no top
        {0.2f, 0.3f, 5, 0.1f, 0.1f},
        {29.95f, 1.0f, -1, 30.0f, 1.1f},
    };
    for (const Case& c : cases) {
        tracks::CPauseDetectionDlg dialog;
        dialog.minPause = c.pause;
        dialog.minSong = c.song;
        dialog.SpinMinPause(c.delta);
        dialog.SpinMinSong(c.delta);
        EXPECT_FLOAT_EQ(dialog.minPause, c.pauseAfter) << c.pause << " by " << c.delta;
        EXPECT_FLOAT_EQ(dialog.minSong, c.songAfter) << c.song << " by " << c.delta;
    }
}

TEST_F(TracksViewTest, TypedLengthsSurviveTheProfileInTenths)
{
    // Every tenth a user can type comes back as typed (stored × 10, truncated).
    for (int tenths = 1; tenths <= 300; ++tenths) {
        char typed[16];
        std::snprintf(typed, sizeof typed, "%.1f", tenths / 10.0);
        headless::setModalResponder([&](const ModalLoop& loop) {
            setDlgItemText(loop.window, static_cast<int>(res::IDC_PAUSE_MIN_PAUSE), typed);
            setDlgItemText(loop.window, static_cast<int>(res::IDC_PAUSE_MIN_SONG), typed);
            clickDlgButton(loop.window, IDOK);
        });
        {
            tracks::CPauseDetectionDlg dialog;
            ASSERT_TRUE(dialog.DoModal(view.Handle()));
        }
        ASSERT_EQ(profileInt("PauseDetection", "MinPauseLength"), tenths) << typed;
        ASSERT_EQ(profileInt("PauseDetection", "MinSongLength"), tenths) << typed;
    }
}

// ---- Command 32805 --------------------------------------------------------------------------

TEST_F(TracksViewTest, PauseDetectionCommandIsOneUndoableStep)
{
    // Tone, 1 s of silence, tone: with action 2 the silence goes and a divider stays.
    const auto signal = [](std::int64_t frame, int) {
        return frame >= 16'000 && frame < 24'000 ? 0.0f : 0.5f * std::sin(static_cast<float>(frame));
    };
    view.AdoptSource(std::make_shared<test::FakeStream>(40'000, 2, signal, kRate));
    const registry::Profile profile;
    profile.writeInt("PauseDetection", "MinPauseLength", 5);
    profile.writeInt("PauseDetection", "MinSongLength", 10);
    profile.writeInt("PauseDetection", "Action", 2);
    headless::setModalResponder([](const ModalLoop& loop) { clickDlgButton(loop.window, IDOK); });
    command(res::ID_EDIT_PAUSE_DETECTION);

    // The quiet blocks of 256 frames inside [16000, 24000): [16128, 23808).
    const audio::CEditState& state = *view.EditState();
    EXPECT_EQ(state.Length(), 40'000 - (23'808 - 16'128));
    ASSERT_EQ(state.labels.size(), 1u);
    EXPECT_EQ(state.labels[0].position, 16'128);
    ASSERT_TRUE(view.History()->CanUndo());
    EXPECT_EQ(view.History()->UndoName(), framework::AfxLoadString(res::IDS_STEP_PAUSE_DETECTION));
    command(res::ID_EDIT_UNDO);
    EXPECT_EQ(view.EditState()->Length(), 40'000);
    EXPECT_TRUE(view.EditState()->labels.empty());
    EXPECT_FALSE(view.History()->CanUndo());
}

// ---- Save tracks -----------------------------------------------------------------------------

TEST_F(TracksViewTest, SavesEachTrackWithItsSamplesAndAPlaylistOfThem)
{
    startLink();
    framework::CKelvoWinApp app;
    registry::Profile().writeString("General", "Language", "rus");
    // Five tracks; the half second before the first divider is no track.
    open(3.0, {4000, 8000, 9000, 15000, 20000});
    EXPECT_TRUE(view.TrackCommandEnabled(res::ID_FILE_SAVE_TRACKS));
    const std::string wav = std::to_string(link->FindOutputByExtension("wav") - 1);
    std::vector<std::string> shown;
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (isMessageBox(loop)) {
            shown.push_back(getDlgItemText(loop.window, 0xFFFF));
            clickDlgButton(loop.window, IDOK);
            return;
        }
        const WindowHandle dialog = loop.window;
        const auto formats = getDlgItem(dialog, static_cast<int>(res::IDC_TRACKS_FORMAT));
        sendMessage(formats, CB_SETCURSEL, std::stoul(wav), 0);
        sendMessage(dialog, WM_COMMAND, makeWParam(res::IDC_TRACKS_FORMAT, CBN_SELCHANGE), formats.lParam());
        setDlgItemText(dialog, static_cast<int>(res::IDC_TRACKS_FOLDER), folder);
        checkDlgButton(dialog, static_cast<int>(res::IDC_TRACKS_PLAYLIST), BST_CHECKED);
        // Track 3 gets a name with an extension of its own; track 4 the same name in
        // other letters, which is refused.
        const WindowHandle list = getDlgItem(dialog, static_cast<int>(res::IDC_TRACKS_LIST));
        for (const auto& [row, name] : {std::pair{2, "Song.flac"}, std::pair{3, "SONG.FLAC"}}) {
            const WindowHandle edit{static_cast<std::uintptr_t>(sendMessage(list, LVM_EDITLABEL, row, 0))};
            setWindowText(edit, name);
            sendMessage(edit, WM_KEYDOWN, VK_RETURN, 0);
        }
        clickDlgButton(dialog, IDOK);
    });
    command(res::ID_FILE_SAVE_TRACKS);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], framework::AfxLoadString(res::IDS_TRACK_NAME_EXISTS));
    const std::vector<std::string> names = {"Дорожка1 .wav", "Дорожка2 .wav", "Song.flac", "Дорожка4 .wav", "Дорожка5 .wav"};
    const std::vector<FrameRange> ranges = {{4000, 8000}, {8000, 9000}, {9000, 15000}, {15000, 20000}, {20000, 24000}};
    for (std::size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(wavSamples(folder + "/" + names[k]), expectedSamples(ranges[k])) << names[k];
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);
    std::string playlist = "#EXTM3U\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string title = k == 2 ? "Song.flac" : names[k].substr(0, names[k].size() - 4);
        playlist += "#EXTINF:" + std::to_string(std::lround(ranges[k].Length() / double(kRate))) + "," + title + "\n";
        playlist += folder + "/" + names[k] + "\n";
    }
    EXPECT_EQ(readText(folder + "/MyPlaylist.m3u"), playlist);
    EXPECT_EQ(profileInt("SaveTracks", "CreatePlaylist"), 1);
    EXPECT_EQ(profileInt("SaveTracks", "LastFormat"), std::stoi(wav));
}

TEST_F(TracksViewTest, DialogStaysOpenForABadFolderOrRefusedOverwriteAndCancelKeepsOnlyTheFormat)
{
    startLink();
    open(2.0, {8000});
    fs::create_directory(folder);
    std::ofstream(folder + "/" + tracks::DefaultTrackName(1) + ".wav") << "old";
    std::vector<std::string> shown;
    int okPresses = 0;
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (isMessageBox(loop)) {
            shown.push_back(getDlgItemText(loop.window, 0xFFFF));
            if (!clickDlgButton(loop.window, IDNO))
                clickDlgButton(loop.window, IDOK);
            return;
        }
        const WindowHandle dialog = loop.window;
        if (okPresses == 0)
            setDlgItemText(dialog, static_cast<int>(res::IDC_TRACKS_FOLDER), folder + "/missing");
        else
            setDlgItemText(dialog, static_cast<int>(res::IDC_TRACKS_FOLDER), folder);
        if (okPresses < 2) {
            ++okPresses;
            clickDlgButton(dialog, IDOK);
            return;
        }
        // The last format, and the playlist box checked, then Cancel.
        const auto formats = getDlgItem(dialog, static_cast<int>(res::IDC_TRACKS_FORMAT));
        const auto last = sendMessage(formats, CB_GETCOUNT, 0, 0) - 1;
        sendMessage(formats, CB_SETCURSEL, static_cast<WParam>(last), 0);
        sendMessage(dialog, WM_COMMAND, makeWParam(res::IDC_TRACKS_FORMAT, CBN_SELCHANGE), formats.lParam());
        checkDlgButton(dialog, static_cast<int>(res::IDC_TRACKS_PLAYLIST), BST_CHECKED);
        clickDlgButton(dialog, IDCANCEL);
    });
    command(res::ID_FILE_SAVE_TRACKS);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], framework::AfxLoadString(res::IDS_TRACKS_INVALID_FOLDER));
    EXPECT_EQ(shown[1], framework::AfxLoadString(res::IDS_TRACKS_OVERWRITE_QUESTION));
    EXPECT_EQ(readText(folder + "/" + tracks::DefaultTrackName(1) + ".wav"), "old");
    EXPECT_EQ(profileInt("SaveTracks", "LastFormat"), static_cast<int>(tracks::SaveFormats(link->SaveFilter()).size()) - 1);
    EXPECT_EQ(profileInt("SaveTracks", "CreatePlaylist"), 0);
}

TEST_F(TracksViewTest, ATrackThatCannotBeWrittenLeavesTheOthersAndThePlaylistWhole)
{
    startLink();
    open(3.0, {4000, 12000, 20000});
    // The second track's file name is taken by a folder.
    const std::string blocked = tracks::TrackFileName(folder, tracks::DefaultTrackName(2), "wav");
    fs::create_directories(blocked);
    std::vector<std::string> shown;
    headless::setModalResponder([&](const ModalLoop& loop) {
        shown.push_back(getDlgItemText(loop.window, 0xFFFF));
        clickDlgButton(loop.window, IDOK);
    });
    EXPECT_FALSE(view.SaveTracksTo(folder, "wav", "list.m3u"));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(view.LastEditMessage().empty());
    const std::vector<FrameRange> ranges = {{4000, 12000}, {12000, 20000}, {20000, 24000}};
    for (int k : {0, 2})
        EXPECT_EQ(wavSamples(tracks::TrackFileName(folder, tracks::DefaultTrackName(k + 1), "wav")),
            expectedSamples(ranges[static_cast<std::size_t>(k)]));
    std::istringstream playlist(readText(folder + "/list.m3u"));
    std::vector<std::string> files;
    for (std::string line; std::getline(playlist, line);)
        if (!line.empty() && line[0] != '#')
            files.push_back(line);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1], blocked);
}

TEST_F(TracksViewTest, OneDividerGivesOneTrackToTheEndAndScriptsNeedAFolderAndAWriter)
{
    startLink();
    open(60.0, {10 * kRate});
    EXPECT_TRUE(view.SaveTracksTo(folder, "wav", ""));
    const auto samples = wavSamples(tracks::TrackFileName(folder, tracks::DefaultTrackName(1), "wav"));
    EXPECT_EQ(samples.size(), std::size_t{50 * kRate * 2});
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    EXPECT_FALSE(view.SaveTracksTo(folder + "/none", "wav", ""));
    EXPECT_EQ(view.LastEditMessage(), framework::AfxLoadString(res::IDS_TRACKS_INVALID_FOLDER));
    EXPECT_FALSE(view.SaveTracksTo(folder, "nosuch", ""));
    view.EditState()->labels.clear();
    EXPECT_FALSE(view.TrackCommandEnabled(res::ID_FILE_SAVE_TRACKS));
    EXPECT_FALSE(view.SaveTracksTo(folder, "wav", ""));
}

} // namespace
} // namespace quen::ui
