// The wave view and the system clipboard: wave data other programs put there is pasted like
// the internal clipboard's content (as a source of its own), and when both clipboards hold
// audio the user chooses which (dialog 170).

#include "editor/audio/BaseIO.h"
#include "editor/audio/PCMAudio.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/edit/ClipboardWave.h"
#include "editor/ui/edit/InternalClipboard.h"
#include "platform/base/Paths.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Clipboard.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::ui {

using namespace winsys;

namespace {

// Dialog 170: which clipboard to paste from. True: the system's; nothing when cancelled.
std::optional<bool> askPasteSource(WindowHandle owner)
{
    const DialogResource* resource = resources::findDialog(resources::IDD_PASTE_SOURCE);
    if (!resource)
        return false;
    const std::string language = framework::CKelvoWinApp::ResourceLanguageOf(framework::AfxGetLanguage());
    const DialogResource dialog = resources::translatedDialog(*resource, language);
    bool system = false;
    const auto result = dialogBoxIndirect(dialog, owner, [&](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> LResult {
        if (message == WM_INITDIALOG) {
            checkRadioButton(hwnd, resources::IDC_PASTE_SYSTEM, resources::IDC_PASTE_INTERNAL, resources::IDC_PASTE_INTERNAL);
            return 1;
        }
        if (message == WM_COMMAND && (loWord(wParam) == IDOK || loWord(wParam) == IDCANCEL)) {
            system = isDlgButtonChecked(hwnd, resources::IDC_PASTE_SYSTEM) == BST_CHECKED;
            endDialog(hwnd, loWord(wParam));
            return 1;
        }
        return 0;
    });
    if (result != IDOK)
        return std::nullopt;
    return system;
}

} // namespace

bool CWaveView::SystemClipboardHoldsWave()
{
    return isClipboardFormatAvailable(CF_WAVE);
}

std::optional<audio::CEditState> CWaveView::TakeSystemClipboardWave(audio::WaveFormat& format)
{
    std::optional<ClipboardData> image;
    if (openClipboard(m_hWnd)) {
        image = getClipboardData(CF_WAVE);
        closeClipboard();
    }
    std::string why;
    std::optional<edit::ClipboardWave> wave = image ? edit::ParseClipboardWave(*image, why) : std::nullopt;
    if (!wave) {
        m_lastEditMessage = framework::AfxLoadString(resources::IDS_CLIPBOARD_NOT_READABLE) + " " + why;
        messageBox(m_hWnd, m_lastEditMessage, framework::AfxLoadString(resources::IDS_APP_TITLE), MB_OK);
        return std::nullopt;
    }
    // A source of its own over the pasted samples (kept as long as a piece refers to it).
    audio::SourceServices services;
    if (!settings::GetDirectory(settings::DirectoryKind::PeakFiles, services.peakFolder))
        services.peakFolder = platform::tempFolder();
    if (!settings::GetDirectory(settings::DirectoryKind::Temporary, services.tempFolder))
        services.tempFolder = platform::tempFolder();
    auto samples = std::make_shared<std::vector<std::uint8_t>>(std::move(wave->samples));
    auto stream = std::make_unique<audio::MemoryIO>();
    stream->AttachMemory(samples->data(), samples->size(), &wave->format, [samples] {});
    auto source = audio::CPCMAudio::Create(services);
    if (!source || !source->Attach(std::move(stream))) {
        TellUser(resources::IDS_OUT_OF_MEMORY);
        return std::nullopt;
    }
    audio::CEditState state;
    state.format = wave->format;
    state.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
    state.AddSource(source);
    format = wave->format;
    return state;
}

std::optional<bool> CWaveView::ChoosePasteSource()
{
    const bool internal = edit::CInternalClipboard::Instance().HoldsAudio();
    const bool system = SystemClipboardHoldsWave();
    if (internal && system)
        return askPasteSource(m_hWnd);
    return system && !internal;
}

} // namespace quen::ui
