#include "editor/processing/PluginHostDialog.h"

#include <algorithm>
#include <exception>

#include "editor/audio/EditStateSnapshot.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/processing/ComponentServers.h"
#include "editor/processing/PluginOptionsWindows.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/base/FileSystem.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::processing {

using namespace winsys;
namespace res = resources;

namespace {

// Where the settings window sits in the dialog, and the controls that move right as the
// dialog grows by its width.
constexpr int kSettingsLeft = 11;
constexpr int kSettingsTop = 11;
constexpr int kMovedControls[] = {res::IDC_HOST_PRESET_GROUP, res::IDC_HOST_PRESET, res::IDC_HOST_ADD,
    res::IDC_HOST_PREVIEW_GROUP, res::IDC_HOST_START, res::IDC_HOST_DELETE, res::IDC_HOST_STOP,
    res::IDC_HOST_BYPASS, IDOK, IDCANCEL};

constexpr std::int32_t kFactoryNameSize = 200;

std::string replaceArgument(const std::string& pattern, const std::string& argument)
{
    const auto at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.substr(0, at) + argument + pattern.substr(at + 2);
}

} // namespace

CPluginHostDialog::CPluginHostDialog(ComponentHolder& plugin, PluginDialogSetup setup)
    : m_plugin(plugin)
    , m_setup(std::move(setup))
    , m_preview(m_setup.driver)
{
}

CPluginHostDialog::~CPluginHostDialog()
{
    m_preview.Stop();
}

std::intptr_t CPluginHostDialog::Run(WindowHandle owner)
{
    const DialogResource* dialog = res::findDialog(res::IDD_PLUGIN_HOST);
    if (!dialog)
        return -1;
    m_closed = false;
    const std::intptr_t result = dialogBoxIndirect(res::translatedDialog(*dialog, framework::AfxGetLanguage()),
        owner, [this](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
            return OnMessage(hwnd, message, wParam, lParam);
        });
    // A dialog that ended without our own closing (timed out, quit) still closes in order.
    if (!m_closed && m_dialog)
        OnClose();
    m_dialog = {};
    m_settingsWindow = {};
    // The plug-in keeps no reference to a host that may go after this.
    CcComponentRef none = CViewHost::NullRef();
    m_plugin.Call(QP_ATTACH_HOST, &none, static_cast<std::int32_t>(sizeof none));
    return result;
}

std::intptr_t CPluginHostDialog::OnMessage(WindowHandle dialog, std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        m_dialog = dialog;
        if (!OnInit()) {
            OnClose();
            endDialog(dialog, -1);
        }
        return 1;
    case WM_SIZE:
        // The system sized the dialog down to nothing: lay it out again.
        if (loWord(static_cast<WParam>(lParam)) == 0 && hiWord(static_cast<WParam>(lParam)) == 0)
            Layout();
        return 0;
    case WM_TIMER:
        if (wParam == SettingsPollTimerId) {
            OnPoll();
            return 1;
        }
        return 0;
    case WM_COMMAND:
        break;
    default:
        return 0;
    }
    const int id = static_cast<int>(loWord(wParam));
    const int code = static_cast<int>(hiWord(wParam));
    try {
        if (id == res::IDC_HOST_PRESET) {
            if (code == CBN_SELCHANGE)
                OnSelectPreset();
            return 1;
        }
        if (code != BN_CLICKED)
            return 0;
        switch (id) {
        case res::IDC_HOST_ADD:
            OnAdd();
            return 1;
        case res::IDC_HOST_DELETE:
            OnDelete();
            return 1;
        case res::IDC_HOST_START:
            OnStart();
            return 1;
        case res::IDC_HOST_STOP:
            OnStop();
            return 1;
        case res::IDC_HOST_BYPASS:
            m_bypassed = isDlgButtonChecked(dialog, res::IDC_HOST_BYPASS) == BST_CHECKED;
            m_preview.SetBypass(m_bypassed);
            return 1;
        case IDOK:
            m_bypassed = isDlgButtonChecked(dialog, res::IDC_HOST_BYPASS) == BST_CHECKED;
            OnClose();
            endDialog(dialog, IDOK);
            return 1;
        case IDCANCEL:
            LoadState(m_original.state);
            OnClose();
            endDialog(dialog, IDCANCEL);
            return 1;
        default:
            return 0;
        }
    } catch (const CClassComException& error) {
        // A plug-in call that failed ends what was under way; the dialog stays.
        (void)error;
        return 1;
    }
}

bool CPluginHostDialog::OnInit()
{
    m_startRect = getWindowRect(m_dialog);
    try {
        CcComponentRef host = m_setup.host ? m_setup.host->Ref() : CViewHost::NullRef();
        m_plugin.Invoke(QP_ATTACH_HOST, host);
        void* window = nullptr;
        QpSettingsWindowData request{OwnerFromWindow(m_dialog), &window, {0, 0}};
        m_plugin.Invoke(QP_CREATE_SETTINGS_WINDOW, request);
        m_settingsWindow = WindowFromOwner(window);
    } catch (const CClassComException&) {
        m_settingsWindow = {};
    }
    if (!m_settingsWindow || !isWindow(m_settingsWindow)) {
        messageBox(m_dialog, framework::AfxLoadString(res::IDS_ERROR_PLUGIN_WINDOW),
            framework::AfxLoadString(res::IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    try {
        showWindow(m_settingsWindow, SW_SHOW);
        Layout();
        std::vector<char> name(255, '\0');
        QpText text{name.data(), static_cast<std::int32_t>(name.size()), 0};
        m_plugin.Invoke(QP_DISPLAY_NAME, text);
        m_name = name.data();
        setWindowText(m_dialog, m_name);
        setDlgItemText(m_dialog, res::IDC_HOST_PRESET, framework::AfxLoadString(res::IDS_PRESET_NEW));
        m_plugin.Invoke(QP_CLASS_KEY, m_key);
        LoadPresets();
        m_original = CPluginPreset{kOriginalPresetName, SaveState(), false};
    } catch (const CClassComException&) {
        return false;
    }
    return true;
}

void CPluginHostDialog::Layout()
{
    if (!m_settingsWindow)
        return;
    const Rect settings = getWindowRect(m_settingsWindow);
    const int settingsWidth = settings.right - settings.left;
    const int settingsHeight = settings.bottom - settings.top;
    moveWindow(m_settingsWindow, kSettingsLeft, kSettingsTop, settingsWidth, settingsHeight);
    const int added = kSettingsLeft + settingsWidth;
    const int shift = added - m_addedWidth;
    if (shift != 0)
        for (const int id : kMovedControls) {
            const WindowHandle control = getDlgItem(m_dialog, id);
            if (!control)
                continue;
            const Rect r = mapWindowRect({}, m_dialog, getWindowRect(control));
            moveWindow(control, r.left + shift, r.top, r.right - r.left, r.bottom - r.top);
        }
    m_addedWidth = added;
    // The frame around the client: what the window has beyond its client area.
    const Rect window = getWindowRect(m_dialog);
    const Rect client = getClientRect(m_dialog);
    const int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
    const int startHeight = m_startRect.bottom - m_startRect.top;
    const int height = std::max(startHeight, frameHeight + kSettingsTop + settingsHeight + kSettingsTop);
    const int width = (m_startRect.right - m_startRect.left) + added;
    setWindowPos(m_dialog, {}, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

// ---- Presets -------------------------------------------------------------------------------

std::vector<std::string> CPluginHostDialog::FactoryPresetNames()
{
    std::vector<std::string> names;
    std::int32_t count = 0;
    m_plugin.Invoke(QP_PRESET_COUNT, count);
    for (std::int32_t i = 0; i < count; ++i) {
        std::vector<char> buffer(kFactoryNameSize, '\0');
        QpPresetName request{i, 0, buffer.data(), kFactoryNameSize, 0};
        m_plugin.Invoke(QP_PRESET_NAME, request);
        buffer.back() = '\0';
        names.emplace_back(buffer.data());
    }
    return names;
}

std::string CPluginHostDialog::PresetFilePath(const std::string& folder) const
{
    return folder.empty() ? std::string() : folder + PresetFileName(m_key);
}

void CPluginHostDialog::LoadPresets()
{
    for (const std::string& name : FactoryPresetNames())
        sendDlgItemMessage(m_dialog, res::IDC_HOST_PRESET, CB_ADDSTRING, 0, reinterpret_cast<LParam>(name.c_str()));
    ReadFile(m_setup.programFolder, false);
    ReadFile(m_setup.userFolder, true);
}

void CPluginHostDialog::ReadFile(const std::string& folder, bool user)
{
    const std::string path = PresetFilePath(folder);
    if (path.empty())
        return;
    PresetFileContent content;
    const PresetFileStatus status = ReadPresetFile(path, user, content);
    if (status == PresetFileStatus::Damaged && user)
        m_userFileDamaged = true;
    if (status != PresetFileStatus::Read)
        return;
    if (!content.last.empty()) {
        try {
            LoadState(content.last);
        } catch (const CClassComException&) {
            // A "(last)" the plug-in refuses leaves it at its defaults; the presets still count.
        }
    }
    for (CPluginPreset& preset : content.presets) {
        sendDlgItemMessage(m_dialog, res::IDC_HOST_PRESET, CB_ADDSTRING, 0,
            reinterpret_cast<LParam>(preset.name.c_str()));
        m_presets.push_back(std::move(preset));
    }
}

std::string CPluginHostDialog::ComboSelection() const
{
    const LResult index = sendDlgItemMessage(m_dialog, res::IDC_HOST_PRESET, CB_GETCURSEL);
    if (index < 0)
        return {};
    const LResult length = sendDlgItemMessage(m_dialog, res::IDC_HOST_PRESET, CB_GETLBTEXTLEN, static_cast<WParam>(index));
    if (length < 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    sendDlgItemMessage(m_dialog, res::IDC_HOST_PRESET, CB_GETLBTEXT, static_cast<WParam>(index),
        reinterpret_cast<LParam>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void CPluginHostDialog::OnSelectPreset()
{
    const std::string name = ComboSelection();
    if (name.empty())
        return;
    const std::vector<std::string> factory = FactoryPresetNames();
    for (std::size_t i = 0; i < factory.size(); ++i)
        if (factory[i] == name) {
            QpPresetSelect select{static_cast<std::int32_t>(i), 0};
            m_plugin.Invoke(QP_SELECT_PRESET, select);
            return;
        }
    for (const CPluginPreset& preset : m_presets)
        if (preset.name == name) {
            LoadState(preset.state);
            return;
        }
}

int CPluginHostDialog::Ask(std::uint32_t stringId, const std::string& argument, std::uint32_t type)
{
    return messageBox(m_dialog, replaceArgument(framework::AfxLoadString(stringId), argument),
        framework::AfxLoadString(res::IDS_APP_TITLE), type);
}

void CPluginHostDialog::OnAdd()
{
    const std::string name = getDlgItemText(m_dialog, res::IDC_HOST_PRESET);
    if (name.empty())
        return;
    const std::vector<std::string> factory = FactoryPresetNames();
    const bool taken = std::find(factory.begin(), factory.end(), name) != factory.end()
        || std::any_of(m_presets.begin(), m_presets.end(), [&](const CPluginPreset& p) { return p.name == name; });
    if (taken) {
        Ask(res::IDS_PRESET_EXISTS, name, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    sendDlgItemMessage(m_dialog, res::IDC_HOST_PRESET, CB_ADDSTRING, 0, reinterpret_cast<LParam>(name.c_str()));
    m_presets.insert(m_presets.begin(), CPluginPreset{name, SaveState(), true});
    m_userPresetsChanged = true;
}

void CPluginHostDialog::OnDelete()
{
    const std::string name = ComboSelection();
    if (name.empty())
        return;
    // Factory and program presets are never deleted: a name only they carry stays as it is.
    if (std::none_of(m_presets.begin(), m_presets.end(),
            [&](const CPluginPreset& p) { return p.user && p.name == name; }))
        return;
    if (Ask(res::IDS_PRESET_DELETE_QUESTION, name, MB_YESNO | MB_ICONEXCLAMATION) == IDNO)
        return;
    std::erase_if(m_presets, [&](const CPluginPreset& p) { return p.user && p.name == name; });
    const LResult index = sendDlgItemMessage(m_dialog, res::IDC_HOST_PRESET, CB_GETCURSEL);
    if (index >= 0)
        sendDlgItemMessage(m_dialog, res::IDC_HOST_PRESET, CB_DELETESTRING, static_cast<WParam>(index));
    m_userPresetsChanged = true;
}

void CPluginHostDialog::SavePresets()
{
    const std::string path = PresetFilePath(m_setup.userFolder);
    if (path.empty())
        return;
    // A damaged file stays until the user changes this plug-in's presets.
    if (m_userFileDamaged && !m_userPresetsChanged)
        return;
    std::vector<std::uint8_t> last;
    try {
        last = SaveState();
    } catch (const CClassComException&) {
        return;
    }
    try {
        platform::createDirectory(m_setup.userFolder);
    } catch (const std::exception&) {
        return;
    }
    if (m_userFileDamaged)
        KeepDamagedPresetFile(path);
    WritePresetFile(path, SerializePresetFile(last, m_presets));
}

// ---- Preview -------------------------------------------------------------------------------

void CPluginHostDialog::OnStart()
{
    m_preview.Stop();
    if (!m_setup.document)
        return;
    QpFormat format{static_cast<std::int32_t>(m_setup.format.samplesPerSec),
        static_cast<std::int32_t>(m_setup.format.channels), static_cast<std::int32_t>(m_setup.format.bitsPerSample)};
    m_plugin.Invoke(QP_SET_FORMAT, format);
    try {
        audio::CEditState copy = audio::CopyWithOwnEffects(*m_setup.document, m_setup.servers);
        if (copy.format.channels == 0)
            copy.format = m_setup.format;
        m_sentState = SaveState();
        std::shared_ptr<audio::CEffectInstance> effect;
        if (m_setup.applyToSection) {
            effect = audio::CEffectInstance::CreateFromKey(m_key, m_setup.servers);
            effect->SetFormat(copy.format);
            effect->LoadSettings(m_sentState);
            CcComponentRef host = m_setup.host ? m_setup.host->Ref() : CViewHost::NullRef();
            effect->Component().Invoke(QP_ATTACH_HOST, host);
        } else {
            if (m_setup.effectIndex < 0 || static_cast<std::size_t>(m_setup.effectIndex) >= copy.effects.size())
                return;
            effect = copy.effects[static_cast<std::size_t>(m_setup.effectIndex)];
            effect->LoadSettings(m_sentState);
        }
        m_preview.SetBypass(m_bypassed);
        if (!m_preview.Start(std::move(copy), std::move(effect), m_setup.section,
                devices::PlaybackSettings::Load(), m_setup.applyToSection))
            return;
    } catch (const std::exception&) {
        return;
    }
    setTimer(m_dialog, SettingsPollTimerId, SettingsPollMs);
}

void CPluginHostDialog::OnStop()
{
    killTimer(m_dialog, SettingsPollTimerId);
    m_preview.Stop();
}

void CPluginHostDialog::OnPoll()
{
    if (!m_preview.IsRunning()) {
        OnStop();
        return;
    }
    try {
        std::vector<std::uint8_t> state = SaveState();
        if (state != m_sentState) {
            m_sentState = state;
            m_preview.SetSettings(std::move(state));
        }
    } catch (const CClassComException&) {
    }
}

void CPluginHostDialog::OnClose()
{
    m_closed = true;
    OnStop();
    SavePresets();
}

// ---- State ---------------------------------------------------------------------------------

std::vector<std::uint8_t> CPluginHostDialog::SaveState()
{
    audio::CStateStream stream;
    CcComponentRef ref = stream.Ref();
    m_plugin.Invoke(QP_SAVE_STATE, ref);
    return stream.Bytes();
}

void CPluginHostDialog::LoadState(const std::vector<std::uint8_t>& state)
{
    audio::CStateStream stream(state);
    CcComponentRef ref = stream.Ref();
    m_plugin.Invoke(QP_LOAD_STATE, ref);
}

} // namespace quen::processing
