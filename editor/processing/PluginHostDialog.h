#pragma once
// The host dialog of a processing plug-in (template 134): the plug-in's own settings window
// inside it, the plug-in's presets (factory presets, the program folder's and the user's
// ".pre" files), a preview of the section through the plug-in, a bypass box, OK and Cancel.
//
// Start-up attaches the plug-in to the view's host object (method 136), asks it for its
// settings window (121), grows the dialog by the window's width, names the dialog after the
// plug-in (129), lists the factory presets (125, 126) and the files' presets, loads each
// file's "(last)" state (123; the user's file is read second, so its "(last)" wins) and
// keeps the state then in effect as "(original)". Cancel loads "(original)" again. Closing,
// in any way, stops the preview and saves the user's presets with the state as "(last)".
//
// A damaged preset file gives no preset and no "(last)"; the user's damaged file is kept
// as it is unless presets are added or deleted in this dialog, in which case it is moved
// aside ("<file>.damaged") before the new file is written.
//
// While a preview plays, the dialog compares the plug-in's state every 20 ms and hands a
// changed state to the preview, so that a setting changed in the settings window is heard
// without restarting.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/processing/ComponentRef.h"
#include "editor/processing/PluginPresets.h"
#include "editor/processing/PluginPreview.h"
#include "editor/processing/ViewHost.h"
#include "platform/winsys/core/Types.h"

namespace quen::processing {

class CServerSet;

struct PluginDialogSetup {
    audio::WaveFormat format;
    // The view's host object; null: the plug-in gets a null host object.
    CViewHost* host = nullptr;
    // The document to preview (copied when a preview starts); null: no preview.
    const audio::CEditState* document = nullptr;
    // What the preview plays: the selection, or the cursor to the end. applyToSection: the
    // plug-in is applied to it in the preview's copy; otherwise the plug-in is already in the
    // document's pieces (re-tuning), as the effect at effectIndex of its effects, and section
    // holds its input frames from the first piece that holds it.
    audio::FrameRange section;
    bool applyToSection = true;
    std::int32_t effectIndex = -1;
    sound::Driver* driver = nullptr;           // null: the process's sound driver
    const CServerSet* servers = nullptr;       // null: the process's servers
    std::string userFolder = UserPresetFolder();
    std::string programFolder = ProgramPresetFolder();
};

class CPluginHostDialog {
public:
    static constexpr std::uintptr_t SettingsPollTimerId = 1;
    static constexpr std::uint32_t SettingsPollMs = 20;

    CPluginHostDialog(ComponentHolder& plugin, PluginDialogSetup setup);
    ~CPluginHostDialog();
    CPluginHostDialog(const CPluginHostDialog&) = delete;
    CPluginHostDialog& operator=(const CPluginHostDialog&) = delete;

    // IDOK, IDCANCEL, or −1 when the dialog failed (message 244 when the settings window
    // could not be made).
    std::intptr_t Run(winsys::WindowHandle owner);

    // The bypass box as it was when the dialog closed.
    bool Bypassed() const { return m_bypassed; }
    // While the dialog runs (responders and tests).
    winsys::WindowHandle Window() const { return m_dialog; }
    winsys::WindowHandle SettingsWindow() const { return m_settingsWindow; }
    const std::vector<CPluginPreset>& Presets() const { return m_presets; }
    CPluginPreview& Preview() { return m_preview; }
    std::string PluginName() const { return m_name; }

private:
    std::intptr_t OnMessage(winsys::WindowHandle dialog, std::uint32_t message, winsys::WParam wParam,
        winsys::LParam lParam);
    bool OnInit();
    void Layout();
    void LoadPresets();
    void ReadFile(const std::string& folder, bool user);
    void OnSelectPreset();
    void OnAdd();
    void OnDelete();
    void OnStart();
    void OnStop();
    void OnPoll();
    void OnClose();
    void SavePresets();

    std::vector<std::uint8_t> SaveState();
    void LoadState(const std::vector<std::uint8_t>& state);
    std::vector<std::string> FactoryPresetNames();
    std::string PresetFilePath(const std::string& folder) const;
    std::string ComboSelection() const;
    int Ask(std::uint32_t stringId, const std::string& argument, std::uint32_t type);

    ComponentHolder& m_plugin;
    PluginDialogSetup m_setup;
    std::string m_name;
    CcClassKey m_key{};
    winsys::WindowHandle m_dialog;
    winsys::WindowHandle m_settingsWindow;
    winsys::Rect m_startRect;   // the dialog at start, screen coordinates
    int m_addedWidth = 0;       // what the last layout added
    CPluginPreset m_original;
    std::vector<CPluginPreset> m_presets;
    bool m_userFileDamaged = false;
    bool m_userPresetsChanged = false;
    bool m_bypassed = false;
    bool m_closed = false;
    CPluginPreview m_preview;
    std::vector<std::uint8_t> m_sentState;
};

} // namespace quen::processing
