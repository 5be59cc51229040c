#include "editor/settings/AudioPage.h"

#include <strings.h>

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::settings {

using namespace winsys;
namespace res = resources;

CAudioPage::CAudioPage(std::string language)
    : COptionsPage(res::IDD_AUDIO_PAGE, std::move(language)), m_values(AudioOutputOptions::load())
{
}

std::string CAudioPage::resolutionItemText(int item, const std::string& language)
{
    if (item == 0)
        return res::loadString(res::IDS_BITS_8, language);
    if (item == 1)
        return res::loadString(res::IDS_BITS_16, language);
    // The string table names only 8 and 16 bits; playback also takes 24 and 32, which
    // must be listed so that such a stored value is shown and kept, not lost.
    const bool russian = strcasecmp(language.c_str(), res::kLanguageRussian) == 0;
    return std::to_string(AudioOutputOptions::resolutionForItem(item)) + (russian ? " бит" : " bit");
}

void CAudioPage::exchangeIn()
{
    sendDlgItemMessage(window(), res::IDC_AUDIO_RESOLUTION, CB_RESETCONTENT);
    for (int item = 0; item < AudioOutputOptions::ResolutionItemCount; ++item) {
        const std::string text = resolutionItemText(item, language());
        sendDlgItemMessage(window(), res::IDC_AUDIO_RESOLUTION, CB_ADDSTRING, 0, reinterpret_cast<LParam>(text.c_str()));
    }
    sendDlgItemMessage(window(), res::IDC_AUDIO_RESOLUTION, CB_SETCURSEL,
                       static_cast<WParam>(AudioOutputOptions::itemForResolution(m_values.resolutionBits)));
    checkDlgButton(window(), res::IDC_AUDIO_NOISE_SHAPING, m_values.noiseShaping ? BST_CHECKED : BST_UNCHECKED);
    checkDlgButton(window(), res::IDC_AUDIO_DITHERING, m_values.dithering ? BST_CHECKED : BST_UNCHECKED);
    checkDlgButton(window(), res::IDC_AUDIO_RESTORE_VOLUME, m_values.restoreVolume ? BST_CHECKED : BST_UNCHECKED);
    updateDitherControls();
}

void CAudioPage::onCommand(int id, int code)
{
    if (id == static_cast<int>(res::IDC_AUDIO_RESOLUTION) && code == CBN_SELCHANGE) {
        updateDitherControls();
        setModified();
    } else if (code == BN_CLICKED) {
        setModified();
    }
}

void CAudioPage::apply()
{
    const LResult item = sendDlgItemMessage(window(), res::IDC_AUDIO_RESOLUTION, CB_GETCURSEL);
    if (item >= 0 && item < AudioOutputOptions::ResolutionItemCount)
        m_values.resolutionBits = AudioOutputOptions::resolutionForItem(static_cast<int>(item));
    m_values.noiseShaping = isDlgButtonChecked(window(), res::IDC_AUDIO_NOISE_SHAPING) == BST_CHECKED;
    m_values.dithering = isDlgButtonChecked(window(), res::IDC_AUDIO_DITHERING) == BST_CHECKED;
    m_values.restoreVolume = isDlgButtonChecked(window(), res::IDC_AUDIO_RESTORE_VOLUME) == BST_CHECKED;
    m_values.save();
}

void CAudioPage::updateDitherControls()
{
    const LResult item = sendDlgItemMessage(window(), res::IDC_AUDIO_RESOLUTION, CB_GETCURSEL);
    const bool enabled = AudioOutputOptions::ditherControlsEnabled(static_cast<int>(item));
    enableWindow(getDlgItem(window(), res::IDC_AUDIO_DITHERING), enabled);
    enableWindow(getDlgItem(window(), res::IDC_AUDIO_NOISE_SHAPING), enabled);
}

} // namespace quen::settings
