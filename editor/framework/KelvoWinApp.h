#pragma once
// CKelvoWinApp: the base of the editor's application object (the Kelvo framework's
// application class over the system's CWinApp). One per process (AfxGetApp). It keeps:
//
// - the profile: SetRegistryKey("Kelvo") puts the settings under HKEY_CURRENT_USER
//   "Software\Kelvo\<profile name>\" (profile name: the application name, "Quen Wave Editor");
// - the recent-file list (LoadStdProfileSettings(6): section "Recent File List", values
//   "File1".."File6"), shown in the File menu by the update handler of ID_FILE_MRU_FILE1 and
//   opened by the commands ID_FILE_MRU_FILE1..; written back on every change and by
//   SaveStdProfileSettings;
// - the language handling: the current language is the profile's "General\Language" (default
//   "eng"), read each time a window, menu or text is made, so a change (weSelectLanguage)
//   applies to what is made afterwards. "rus" shows the resource texts as they are; "eng" and
//   any other code translate them through the English dictionary. LoadString(id) and
//   Translate(text) give texts in the current language, LoadMenu / LoadAccelerators build
//   resources;
// - help: ID_HELP, ID_HELP_FINDER, ID_CONTEXT_HELP and ID_DEFAULT_HELP open the local help
//   page (share/quen-wave-editor/help/<language>/index.html or .../help/index.html beside the
//   library's folder) through the launcher (xdg-open);
// - the main window: the frame that last had the focus or was last made.
//
// Commands reach the application last, after the active view and the frame.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "editor/framework/CmdTarget.h"
#include "editor/framework/RecentFileList.h"
#include "editor/framework/UrlLauncher.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/menus/Accelerator.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::framework {

class CWnd;

// The system's command ids of the framework (afxres.h).
constexpr std::uint32_t ID_FILE_MRU_FILE1 = 0xE110;  // 57616
constexpr std::uint32_t ID_FILE_MRU_FILE16 = 0xE11F; // 57631
constexpr std::uint32_t ID_APP_ABOUT = 0xE140;       // 57664
constexpr std::uint32_t ID_HELP_INDEX = 0xE142;      // 57666
constexpr std::uint32_t ID_HELP_FINDER = 0xE143;     // 57667
constexpr std::uint32_t ID_HELP_USING = 0xE144;      // 57668
constexpr std::uint32_t ID_CONTEXT_HELP = 0xE145;    // 57669
constexpr std::uint32_t ID_HELP = 0xE146;            // 57670
constexpr std::uint32_t ID_DEFAULT_HELP = 0xE147;    // 57671
// WinHelp commands.
constexpr std::uint32_t HELP_CONTEXT = 0x0001;
constexpr std::uint32_t HELP_QUIT = 0x0002;
constexpr std::uint32_t HELP_CONTENTS = 0x0003;
constexpr std::uint32_t HELP_FINDER = 0x000B;

class CKelvoWinApp : public CCmdTarget {
public:
    static constexpr const char* LanguageSection = "General";
    static constexpr const char* LanguageEntry = "Language";
    static constexpr const char* DefaultLanguage = "eng";
    static constexpr const char* HelpFolderName = "quen-wave-editor/help"; // under share/

    // Becomes the process's application object (AfxGetApp) until it is destroyed.
    explicit CKelvoWinApp(std::string appName = registry::Profile::DefaultApplication);
    ~CKelvoWinApp() override;

    // The application's start and end (the editor's application overrides them).
    virtual bool InitInstance();
    virtual int ExitInstance();

    std::string m_pszAppName;
    std::string m_pszProfileName;
    std::string m_pszRegistryKey;

    // ---- Profile ---------------------------------------------------------------------------
    void SetRegistryKey(const std::string& company);
    const registry::Profile& GetProfile() const { return m_profile; }
    int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue = {}) const;
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value) const;
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) const;

    // ---- Recent files ------------------------------------------------------------------------
    void LoadStdProfileSettings(int nMaxMRU = 6);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(const std::string& path);
    // The list itself, for code on one thread (tests); the members above take the lock.
    CRecentFileList* GetRecentFileList() { return m_pRecentFileList.get(); }
    // The entry at an index ("" when there is none), under the lock.
    std::string GetRecentFile(int index) const;
    // Opens a document (the editor's application does); true on success. The base opens nothing.
    virtual bool OpenDocumentFile(const std::string& path);
    // The save-all question before the main frame closes; true lets it close.
    virtual bool SaveAllModified();

    // ---- Language and texts --------------------------------------------------------------------
    // Starts the language handling: reads the stored language (a code without a dictionary is
    // reported on standard error; its texts are English).
    // Nothing is cached: every later text, menu or frame reads the stored language again.
    void InitLanguage();
    // The language identifier as stored ("General\Language", default "eng").
    std::string GetLanguage() const;
    // The language the resource texts are shown in: "rus" or "eng" (every other code).
    std::string GetResourceLanguage() const;
    static std::string ResourceLanguageOf(const std::string& language);
    std::string LoadString(std::uint32_t id) const;
    std::string Translate(const std::string& text) const;
    // A menu of the resources with its texts in the current language (null when none).
    MenuHandle LoadMenu(std::uint32_t id) const;
    winsys::AccelHandle LoadAccelerators(std::uint32_t id) const;

    // ---- Help ----------------------------------------------------------------------------------
    // The folder holding the help pages (default: share/quen-wave-editor/help/ beside the
    // folder of the library or program holding the framework).
    void SetHelpFolder(const std::string& folder) { m_helpFolder = folder; }
    std::string GetHelpFolder() const;
    // The help page for the current language ("" when none is installed).
    std::string GetHelpFile() const;
    // Opens the help page (every command opens its contents); false when there is none or it
    // could not be opened, and a message box says so and names the page (or its folder).
    virtual bool WinHelp(std::uintptr_t data, std::uint32_t command = HELP_CONTEXT);
    void TellHelpNotOpened(const std::string& text);
    void SetLauncher(std::shared_ptr<CUrlLauncher> launcher) { AfxSetLauncher(std::move(launcher)); }

    void OnHelp();
    void OnHelpFinder();
    void OnContextHelp();
    void OnHelpIndex();

    // ---- Main window ---------------------------------------------------------------------------
    CWnd* GetMainWnd() const { return m_pMainWnd.load(); }
    void SetMainWnd(CWnd* wnd) { m_pMainWnd.store(wnd); }
    // Clears the main window when it is this one (a frame that goes).
    void ForgetMainWnd(CWnd* wnd);

protected:
    bool OnOpenRecentFile(std::uint32_t nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    registry::Profile m_profile;
    // Every editor window's thread opens files and shows the File menu: the list is used
    // under this lock.
    mutable std::recursive_mutex m_recentMutex;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::string m_helpFolder;
    std::atomic<CWnd*> m_pMainWnd{nullptr};
};

// The process's application object (null when none exists).
CKelvoWinApp* AfxGetApp();
// Texts in the current language (the application's; "eng" without one).
std::string AfxLoadString(std::uint32_t id);
std::string AfxTranslate(const std::string& text);
std::string AfxGetLanguage();

} // namespace quen::framework
