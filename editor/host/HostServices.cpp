#include "editor/host/HostServices.h"

#include <cstdio>
#include <mutex>

#include "editor/host/DialogServices.h"
#include "editor/host/MixerOutputVolume.h"
#include "editor/processing/ComponentServers.h"
#include "editor/processing/PluginMgrLink.h"

#include "editor/host/Language.h"
#include "editor/ui/edit/InternalClipboard.h"

namespace quen::host {

namespace {

// The process's one link to the audio file plug-in manager. Made by weInitDLL or by the
// first editor thread, deleted by the last one; the pointer is guarded because those run
// on different threads.
class PluginManagerLink : public PluginManagerLinkService {
public:
    bool isStarted() const override
    {
        std::lock_guard lock(m_mutex);
        return m_link && m_link->IsReady();
    }
    bool start(const std::string& audioPluginFolder) override
    {
        auto link = std::make_shared<processing::CPluginMgrLink>();
        link->SetTextSource([](int id) { return loadString(static_cast<std::uint32_t>(id)); });
        link->SetLanguageSource([] { return processing::CPluginMgrLink::LanguageIdentifier(currentLanguage()); });
        link->SetMessageSink([](int, const std::string& text) { services().userMessages->showText(text); });
        const auto result = link->Init(audioPluginFolder);
        if (!result.ok()) {
            std::fprintf(stderr, "Quen Wave Editor: the audio file plug-in manager did not start: %s\n",
                result.detail.c_str());
            return false;
        }
        std::lock_guard lock(m_mutex);
        m_link = std::move(link);
        return true;
    }
    void setOwnFormat(const std::string& description, const std::string& extension) override
    {
        std::lock_guard lock(m_mutex);
        if (m_link)
            m_link->SetOwnFormat(extension, description);
    }
    std::string openFilter() const override
    {
        std::lock_guard lock(m_mutex);
        return m_link ? m_link->OpenFilter() : std::string();
    }
    void release() override
    {
        std::shared_ptr<processing::CPluginMgrLink> gone;
        std::lock_guard lock(m_mutex);
        gone = std::move(m_link);
    }
    bool showSetup(winsys::WindowHandle owner) override
    {
        // The window is modal and may stay open a long time: it holds the link, not the lock.
        std::shared_ptr<processing::CPluginMgrLink> link;
        {
            std::lock_guard lock(m_mutex);
            link = m_link;
        }
        return link && link->ShowSetup(owner) == processing::SetupResult::Shown;
    }
    std::shared_ptr<processing::CPluginMgrLink> link() const override
    {
        std::lock_guard lock(m_mutex);
        return m_link && m_link->IsReady() ? m_link : nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<processing::CPluginMgrLink> m_link; // guarded by m_mutex
};

// The process's component server set: the servers the machine key lists and the "*.wpl"
// libraries of the plug-in folders.
class ProcessComponentServers : public ComponentServerService {
public:
    void loadRegistryServers() override
    {
        processing::CServerSet::Process().LoadServersFromRegistry(processing::ServersKey);
    }
    int loadFolderServers(const std::string& folder) override
    {
        return processing::CServerSet::Process().LoadServersFromFolder(folder, processing::ServerExtension);
    }
    std::vector<void*> serverHandles() const override { return processing::CServerSet::Process().ServerHandles(); }
};

// The clipboard every editor window shares; an ending editor thread empties it.
class SharedInternalClipboard : public InternalClipboardService {
public:
    void empty() override { ui::edit::CInternalClipboard::Instance().Empty(); }
};

} // namespace

HostServices& services()
{
    static HostServices instance{
        std::make_unique<PluginManagerLink>(),
        MakeMixerOutputVolume(),
        std::make_unique<SharedInternalClipboard>(),
        MakeMessageBoxMessages(),
        std::make_unique<ProcessComponentServers>(),
        MakeCrashGuardDialog(),
    };
    return instance;
}

void showMessage(std::uint32_t stringId, const std::string& argument)
{
    services().userMessages->show(stringId, argument);
}

} // namespace quen::host
