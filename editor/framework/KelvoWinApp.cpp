#include "editor/framework/KelvoWinApp.h"

#include "platform/base/SharedFileLock.h"
#include "platform/registry/Registry.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "editor/framework/Wnd.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "platform/base/Paths.h"

namespace quen::framework {

using namespace winsys;

namespace {

std::atomic<CKelvoWinApp*> g_app{nullptr};

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An address inside the file that holds the framework (the editor library or a test program).
const int g_moduleAnchor = 0;

bool isFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

CKelvoWinApp* AfxGetApp()
{
    return g_app.load();
}

std::string AfxGetLanguage()
{
    const CKelvoWinApp* app = AfxGetApp();
    return app ? app->GetLanguage() : resources::LanguageSetting();
}

std::string AfxLoadString(std::uint32_t id)
{
    return resources::loadString(id, CKelvoWinApp::ResourceLanguageOf(AfxGetLanguage()));
}

std::string AfxTranslate(const std::string& text)
{
    return resources::translate(text, CKelvoWinApp::ResourceLanguageOf(AfxGetLanguage()));
}

CKelvoWinApp::CKelvoWinApp(std::string appName)
    : m_pszAppName(appName), m_pszProfileName(std::move(appName)), m_pszRegistryKey(registry::Profile::DefaultCompany),
      m_profile(m_pszRegistryKey, m_pszProfileName)
{
    g_app.store(this);
}

CKelvoWinApp::~CKelvoWinApp()
{
    CKelvoWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

bool CKelvoWinApp::InitInstance()
{
    SetRegistryKey(registry::Profile::DefaultCompany);
    LoadStdProfileSettings(6);
    InitLanguage();
    return true;
}

int CKelvoWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    return 0;
}

// ---- Profile ------------------------------------------------------------------------------------

void CKelvoWinApp::SetRegistryKey(const std::string& company)
{
    m_pszRegistryKey = company;
    m_profile = registry::Profile(m_pszRegistryKey, m_pszProfileName);
}

int CKelvoWinApp::GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const
{
    return m_profile.getInt(section, entry, defaultValue);
}

std::string CKelvoWinApp::GetProfileString(const std::string& section, const std::string& entry,
                                           const std::string& defaultValue) const
{
    return m_profile.getString(section, entry, defaultValue);
}

bool CKelvoWinApp::WriteProfileInt(const std::string& section, const std::string& entry, int value) const
{
    return m_profile.writeInt(section, entry, value);
}

bool CKelvoWinApp::WriteProfileString(const std::string& section, const std::string& entry,
                                      const std::string& value) const
{
    return m_profile.writeString(section, entry, value);
}

// ---- Recent files ----------------------------------------------------------------------------------

void CKelvoWinApp::LoadStdProfileSettings(int nMaxMRU)
{
    std::lock_guard lock(m_recentMutex);
    m_pRecentFileList.reset();
    if (nMaxMRU <= 0)
        return;
    m_pRecentFileList = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, CRecentFileList::DefaultSection,
                                                          CRecentFileList::DefaultEntryFormat,
                                                          std::min(nMaxMRU, 16));
    m_pRecentFileList->ReadList(m_profile);
}

void CKelvoWinApp::SaveStdProfileSettings()
{
    // Every change of the list was written when it was made, merged with what other
    // processes had written: writing the list as this process last saw it would drop theirs.
}

namespace {

// Other editor processes share the list: each change reads it again, changes it and writes
// it back under a lock they all take.
platform::SharedFileLock lockRecentFiles()
{
    return platform::SharedFileLock(registry::Registry::userHivePath(), 2000);
}

} // namespace

void CKelvoWinApp::AddToRecentFileList(const std::string& path)
{
    std::lock_guard lock(m_recentMutex);
    if (!m_pRecentFileList)
        return;
    const platform::SharedFileLock shared = lockRecentFiles();
    m_pRecentFileList->ReadList(m_profile);
    m_pRecentFileList->Add(path);
    m_pRecentFileList->WriteList(m_profile);
}

std::string CKelvoWinApp::GetRecentFile(int index) const
{
    std::lock_guard lock(m_recentMutex);
    return m_pRecentFileList ? (*m_pRecentFileList)[index] : std::string();
}

bool CKelvoWinApp::OpenDocumentFile(const std::string&)
{
    return false;
}

bool CKelvoWinApp::SaveAllModified()
{
    return true;
}

bool CKelvoWinApp::OnOpenRecentFile(std::uint32_t nID)
{
    const int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    const std::string path = GetRecentFile(index);
    if (path.empty())
        return false;
    // The open runs without the lock: it may start a window whose thread adds to the list.
    if (OpenDocumentFile(path)) {
        AddToRecentFileList(path);
        return true;
    }
    // A file that cannot be opened leaves the list; another window may have moved the
    // entries meanwhile, so it is looked up by its path.
    std::lock_guard lock(m_recentMutex);
    if (m_pRecentFileList) {
        const platform::SharedFileLock shared = lockRecentFiles();
        m_pRecentFileList->ReadList(m_profile);
        for (int i = 0; i < m_pRecentFileList->GetSize(); ++i)
            if ((*m_pRecentFileList)[i] == path) {
                m_pRecentFileList->Remove(i);
                break;
            }
        m_pRecentFileList->WriteList(m_profile);
    }
    return true;
}

void CKelvoWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    std::lock_guard lock(m_recentMutex);
    if (!m_pRecentFileList) {
        pCmdUI->Enable(false);
        return;
    }
    m_pRecentFileList->UpdateMenu(pCmdUI);
}

// ---- Language and texts ----------------------------------------------------------------------------

void CKelvoWinApp::InitLanguage()
{
    const std::string language = GetLanguage();
    if (!equalsIgnoringCase(ResourceLanguageOf(language), language))
        std::fprintf(stderr, "framework: language \"%s\" has no dictionary, texts are shown in \"%s\"\n",
                     language.c_str(), GetResourceLanguage().c_str());
}

std::string CKelvoWinApp::GetLanguage() const
{
    return resources::LanguageSetting(m_profile);
}

std::string CKelvoWinApp::ResourceLanguageOf(const std::string& language)
{
    return equalsIgnoringCase(language, resources::kLanguageRussian) ? resources::kLanguageRussian
                                                                      : resources::kLanguageEnglish;
}

std::string CKelvoWinApp::GetResourceLanguage() const
{
    return ResourceLanguageOf(GetLanguage());
}

std::string CKelvoWinApp::LoadString(std::uint32_t id) const
{
    return resources::loadString(id, GetResourceLanguage());
}

std::string CKelvoWinApp::Translate(const std::string& text) const
{
    return resources::translate(text, GetResourceLanguage());
}

MenuHandle CKelvoWinApp::LoadMenu(std::uint32_t id) const
{
    const MenuResource* resource = resources::findMenu(id);
    if (!resource)
        return {};
    const std::string language = GetResourceLanguage();
    return loadMenuIndirect(*resource, [&](const std::string& text) { return resources::translate(text, language); });
}

AccelHandle CKelvoWinApp::LoadAccelerators(std::uint32_t id) const
{
    const AcceleratorResource* resource = resources::findAccelerators(id);
    return resource ? loadAccelerators(*resource) : AccelHandle{};
}

// ---- Help ------------------------------------------------------------------------------------------

std::string CKelvoWinApp::GetHelpFolder() const
{
    if (!m_helpFolder.empty())
        return platform::withTrailingSlash(m_helpFolder);
    const std::string module = platform::modulePathOf(&g_moduleAnchor);
    if (module.empty())
        return {};
    const std::filesystem::path share =
        std::filesystem::path(platform::folderOf(module)) / ".." / "share" / HelpFolderName;
    return platform::withTrailingSlash(share.lexically_normal().string());
}

std::string CKelvoWinApp::GetHelpFile() const
{
    const std::string folder = GetHelpFolder();
    if (folder.empty())
        return {};
    for (const std::string& candidate : {folder + GetResourceLanguage() + "/index.html", folder + "index.html"})
        if (isFile(candidate))
            return candidate;
    return {};
}

bool CKelvoWinApp::WinHelp(std::uintptr_t, std::uint32_t command)
{
    if (command == HELP_QUIT)
        return true;
    const std::string page = GetHelpFile();
    if (page.empty()) {
        std::fprintf(stderr, "framework: no help page in %s\n", GetHelpFolder().c_str());
        TellHelpNotOpened("No help page is installed in " + GetHelpFolder() + ".");
        return false;
    }
    if (AfxGetLauncher()->Open(page))
        return true;
    // Help that silently does nothing looks like a broken menu: the user is told where the
    // page is, to open it by hand.
    TellHelpNotOpened("The help page could not be opened: xdg-open is missing or failed.\n"
                      "Open this file in a web browser:\n" + page);
    return false;
}

void CKelvoWinApp::TellHelpNotOpened(const std::string& text)
{
    CWnd* main = GetMainWnd();
    winsys::messageBox(main ? main->GetSafeHwnd() : winsys::WindowHandle{}, text, LoadString(resources::IDS_APP_TITLE),
        winsys::MB_OK | winsys::MB_ICONINFORMATION);
}

void CKelvoWinApp::OnHelp()
{
    WinHelp(0, HELP_FINDER);
}

void CKelvoWinApp::OnHelpFinder()
{
    WinHelp(0, HELP_FINDER);
}

void CKelvoWinApp::OnContextHelp()
{
    WinHelp(0, HELP_FINDER);
}

void CKelvoWinApp::OnHelpIndex()
{
    WinHelp(0, HELP_CONTENTS);
}

void CKelvoWinApp::ForgetMainWnd(CWnd* wnd)
{
    m_pMainWnd.compare_exchange_strong(wnd, nullptr);
}

BEGIN_MESSAGE_MAP(CKelvoWinApp, CCmdTarget)
    ON_COMMAND(ID_HELP, &CKelvoWinApp::OnHelp)
    ON_COMMAND(ID_HELP_FINDER, &CKelvoWinApp::OnHelpFinder)
    ON_COMMAND(ID_CONTEXT_HELP, &CKelvoWinApp::OnContextHelp)
    ON_COMMAND(ID_DEFAULT_HELP, &CKelvoWinApp::OnHelpIndex)
    ON_COMMAND(ID_HELP_INDEX, &CKelvoWinApp::OnHelpIndex)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CKelvoWinApp::OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CKelvoWinApp::OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

} // namespace quen::framework
