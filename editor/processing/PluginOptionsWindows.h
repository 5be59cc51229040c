#pragma once
// The windows of the audio file plug-in manager, which the manager itself cannot draw: a
// writer's options window and the manager's settings window. The editor installs
// COptionsWindowHost in the manager (IPluginManager::SetWindowHost) once the link has
// started; from then on IPluginOptions::ShowWindow and IPluginSetup::ShowSettings show
// these dialogs on the calling thread.
//
// Both dialogs are built at run time from what the manager reports (PluginOptionRows.h)
// and run modally, owned by the window handle the caller passes as void* (null: no owner).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "editor/processing/ManagerRef.h"
#include "editor/processing/PluginOptionRows.h"
#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/core/Types.h"

namespace quen::processing {

// Control ids of the writer options window. Row i (counted from 0) has its value control
// (drop-down list, or edit) at OptionValueId + i, the spin of an edit at OptionSpinId + i
// and its label at OptionLabelId + i. OK and Cancel are IDOK and IDCANCEL.
enum WriterOptionsControlId : int {
    IDC_OPTIONS_DEFAULTS = 1000,   // "Defaults": the default values into the controls
    IDC_OPTIONS_NONE = 1001,       // the note shown for a writer without options
    IDC_OPTIONS_VALUE = 1100,
    IDC_OPTIONS_SPIN = 1200,
    IDC_OPTIONS_LABEL = 1300,
};

// Control ids of the manager's settings window. Close is IDCANCEL.
enum ManagerSettingsControlId : int {
    IDC_SETTINGS_PLUGINS = 1400,   // list box of the plug-ins
    IDC_SETTINGS_OPTIONS = 1401,   // "Options...": the selected writer's options window
};

// A window handle carried as the manager's void* owner, and back.
winsys::WindowHandle WindowFromOwner(void* ownerWindow);
void* OwnerFromWindow(winsys::WindowHandle window);

// The options window of one writer. OK checks every value against its option (a message
// box names the first bad one and its range, and the window stays), then sets them all and
// saves them; Cancel changes nothing; "Defaults" only puts the default values into the
// controls.
class CWriterOptionsDialog {
public:
    CWriterOptionsDialog(apm::IPluginOptions& options, std::string writerName);

    const std::vector<OptionRow>& Rows() const { return m_rows; }
    const std::string& Caption() const { return m_caption; }
    winsys::DialogResource Template() const;

    // S_Ok after OK, S_Cancelled after Cancel, E_Fail when the window could not be shown,
    // nobody answered it or the options could not be saved.
    apm::HResult Run(winsys::WindowHandle owner);

private:
    std::intptr_t onMessage(winsys::WindowHandle dialog, std::uint32_t message, winsys::WParam wParam);
    void showValues(winsys::WindowHandle dialog, bool defaults) const;
    // Checks, sets and saves; false while the window is to stay.
    bool apply(winsys::WindowHandle dialog);
    bool readValues(winsys::WindowHandle dialog, std::vector<std::int32_t>& values) const;
    void complain(winsys::WindowHandle dialog, const std::string& text) const;

    apm::IPluginOptions& m_options;
    std::vector<OptionRow> m_rows;
    std::string m_caption;
    bool m_saveFailed = false;
};

// The manager's settings window: the plug-ins in a list box; "Options..." (or a double
// click) opens the selected writer's options window through IPluginOptions::ShowWindow, and
// is enabled only for writers that have options.
class CManagerSettingsDialog {
public:
    explicit CManagerSettingsDialog(apm::IPluginManager& manager);

    const std::vector<PluginListRow>& Rows() const { return m_rows; }
    winsys::DialogResource Template() const;

    // S_Ok once closed; E_Fail when the window could not be shown or nobody answered it.
    apm::HResult Run(winsys::WindowHandle owner);

private:
    std::intptr_t onMessage(winsys::WindowHandle dialog, std::uint32_t message, winsys::WParam wParam);
    const PluginListRow* selectedRow(winsys::WindowHandle dialog) const;
    void updateOptionsButton(winsys::WindowHandle dialog) const;
    void showSelectedOptions(winsys::WindowHandle dialog);

    std::vector<PluginListRow> m_rows;
};

// The host the manager calls for its windows. Reference counted like the manager's own
// objects; make it with Create and hand it to IPluginManager::SetWindowHost.
class COptionsWindowHost final : public apm::IOptionsWindowHost {
public:
    static ManagerRef<apm::IOptionsWindowHost> Create();

    apm::HResult QueryInterface(const apm::Guid& iid, void** result) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    apm::HResult ShowWriterOptions(apm::IPluginItem* item, apm::IPluginOptions* options, void* ownerWindow) override;
    apm::HResult ShowManagerSettings(apm::IPluginManager* manager, void* ownerWindow) override;

private:
    COptionsWindowHost() = default;
    ~COptionsWindowHost() = default;

    std::atomic<std::uint32_t> m_references{1};
};

} // namespace quen::processing
