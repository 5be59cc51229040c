#include "editor/ui/tracks/PauseDetectionDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/devices/GaugeWrappers.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::ui::tracks {

using namespace winsys;
namespace res = resources;

namespace {

constexpr int kRadioIds[3] = {static_cast<int>(res::IDC_PAUSE_ACTION_INSERT),
    static_cast<int>(res::IDC_PAUSE_ACTION_REMOVE), static_cast<int>(res::IDC_PAUSE_ACTION_BOTH)};

std::string tenths(float seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(seconds));
    return text;
}

// A length moved by the spin: kept on whole tenths, so that the value stored (× 10,
// truncated) is the one the edit shows.
float stepped(float value, int delta, float lowest, float highest)
{
    const float moved = std::round((value - CPauseDetectionDlg::LengthStep * static_cast<float>(delta)) * 10.0f) / 10.0f;
    return std::clamp(moved, lowest, highest);
}

// The seconds of an edit; false when its text is no number.
bool readSeconds(WindowHandle dialog, std::uint32_t id, float& out)
{
    const std::string text = getDlgItemText(dialog, static_cast<int>(id));
    const char* begin = text.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == begin || !end || *end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

} // namespace

CPauseDetectionDlg::CPauseDetectionDlg()
{
    const registry::Profile profile;
    action = profile.getInt(Section, "Action", 0);
    threshold = profile.getInt(Section, "Threshold", -50);
    minPause = static_cast<float>(profile.getInt(Section, "MinPauseLength", 20)) * 0.1f;
    minSong = static_cast<float>(profile.getInt(Section, "MinSongLength", 200)) * 0.1f;
}

CPauseDetectionDlg::~CPauseDetectionDlg()
{
    const registry::Profile profile;
    profile.writeInt(Section, "Action", action);
    profile.writeInt(Section, "Threshold", threshold);
    profile.writeInt(Section, "MinPauseLength", static_cast<int>(minPause * 10.0f));
    profile.writeInt(Section, "MinSongLength", static_cast<int>(minSong * 10.0f));
}

void CPauseDetectionDlg::SpinMinPause(int delta)
{
    minPause = stepped(minPause, delta, ShortestLength, LongestPause);
}

void CPauseDetectionDlg::SpinMinSong(int delta)
{
    minSong = stepped(minSong, delta, ShortestLength, 1e9f);
}

void CPauseDetectionDlg::ShowValues(WindowHandle dialog) const
{
    devices::CLevelSlider slider;
    if (slider.BindDlgItem(dialog, res::IDC_PAUSE_THRESHOLD)) {
        slider.SetLevel(static_cast<float>(threshold));
        slider.UnsubclassWindow();
    }
    setDlgItemText(dialog, static_cast<int>(res::IDC_PAUSE_MIN_PAUSE), tenths(minPause));
    setDlgItemText(dialog, static_cast<int>(res::IDC_PAUSE_MIN_SONG), tenths(minSong));
    for (int i = 0; i < 3; ++i)
        checkDlgButton(dialog, kRadioIds[i], i == action ? BST_CHECKED : BST_UNCHECKED);
}

void CPauseDetectionDlg::ReadValues(WindowHandle dialog)
{
    devices::CLevelSlider slider;
    if (slider.BindDlgItem(dialog, res::IDC_PAUSE_THRESHOLD)) {
        threshold = static_cast<int>(std::lround(slider.GetLevel()));
        slider.UnsubclassWindow();
    }
    for (int i = 0; i < 3; ++i)
        if (isDlgButtonChecked(dialog, kRadioIds[i]) == BST_CHECKED)
            action = i;
}

std::intptr_t CPauseDetectionDlg::OnMessage(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The spins rest in the middle of a reversed range and every press is refused, so
        // that both arrows always report a step (up: −1, which lengthens).
        for (const auto id : {res::IDC_PAUSE_MIN_PAUSE_SPIN, res::IDC_PAUSE_MIN_SONG_SPIN}) {
            sendDlgItemMessage(dialog, static_cast<int>(id), UDM_SETRANGE32, 1000, static_cast<LParam>(-1000));
            sendDlgItemMessage(dialog, static_cast<int>(id), UDM_SETPOS32, 0, 0);
        }
        ShowValues(dialog);
        return 1;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->code != UDN_DELTAPOS)
            return 0;
        const auto* spin = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (header->idFrom == res::IDC_PAUSE_MIN_PAUSE_SPIN) {
            SpinMinPause(spin->iDelta);
            setDlgItemText(dialog, static_cast<int>(res::IDC_PAUSE_MIN_PAUSE), tenths(minPause));
        } else if (header->idFrom == res::IDC_PAUSE_MIN_SONG_SPIN) {
            SpinMinSong(spin->iDelta);
            setDlgItemText(dialog, static_cast<int>(res::IDC_PAUSE_MIN_SONG), tenths(minSong));
        } else {
            return 0;
        }
        setWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
        return 1;
    }
    case WM_COMMAND:
        if (loWord(wParam) == IDOK) {
            // A length that is no number keeps the dialog open on its edit.
            float pause = minPause;
            float song = minSong;
            for (const auto& [id, value] : {std::pair{res::IDC_PAUSE_MIN_PAUSE, &pause}, std::pair{res::IDC_PAUSE_MIN_SONG, &song}})
                if (!readSeconds(dialog, id, *value)) {
                    setDialogFocus(dialog, getDlgItem(dialog, static_cast<int>(id)));
                    return 1;
                }
            minPause = pause;
            minSong = song;
            ReadValues(dialog);
            endDialog(dialog, IDOK);
            return 1;
        }
        if (loWord(wParam) == IDCANCEL) {
            endDialog(dialog, IDCANCEL);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

bool CPauseDetectionDlg::DoModal(WindowHandle owner)
{
    const auto* dialog = res::findDialog(res::IDD_PAUSE_DETECTION);
    if (!dialog)
        return false;
    const auto result = dialogBoxIndirect(res::translatedDialog(*dialog, framework::AfxGetLanguage()), owner,
        [this](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
            return OnMessage(hwnd, message, wParam, lParam);
        });
    return result == IDOK;
}

} // namespace quen::ui::tracks
