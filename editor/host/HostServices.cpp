#include "editor/host/HostServices.h"

#include <cstdio>

#include "editor/host/Language.h"

namespace quen::host {

namespace {

// Without a plug-in manager there is no link: starting one fails, as it would with the
// manager missing from the machine.
class MissingPluginManagerLink : public PluginManagerLinkService {
public:
    bool isStarted() const override { return false; }
    bool start(const std::string&) override { return false; }
    void setOwnFormat(const std::string&, const std::string&) override {}
    void release() override {}
};

// No wave-output device known: no volume to read or set.
class NoOutputVolume : public OutputVolumeService {
public:
    std::optional<std::uint32_t> volume(int) override { return std::nullopt; }
    bool setVolume(int, std::uint32_t) override { return false; }
};

class NoInternalClipboard : public InternalClipboardService {
public:
    void empty() override {}
};

// Until message boxes are wired in: the text, in the user's language, on standard error.
class StandardErrorMessages : public UserMessageService {
public:
    void show(std::uint32_t stringId, const std::string& argument) override
    {
        std::string text = loadString(stringId);
        if (const auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, argument);
        std::fprintf(stderr, "Quen Wave Editor: %s\n", text.c_str());
    }
};

// No server loader yet: no servers.
class NoComponentServers : public ComponentServerService {
public:
    void loadRegistryServers() override {}
    int loadFolderServers(const std::string&) override { return 0; }
    std::vector<void*> serverHandles() const override { return {}; }
};

// Until the dialog is wired in: the dialog's preselected answer, restore, said on stderr.
class DefaultCrashGuard : public CrashGuardService {
public:
    int choose(const std::vector<std::string>& lostFiles) override
    {
        std::fprintf(stderr, "Quen Wave Editor: %zu lost temporary file(s) found; restoring them.\n", lostFiles.size());
        return 0;
    }
};

} // namespace

HostServices& services()
{
    static HostServices instance{
        std::make_unique<MissingPluginManagerLink>(),
        std::make_unique<NoOutputVolume>(),
        std::make_unique<NoInternalClipboard>(),
        std::make_unique<StandardErrorMessages>(),
        std::make_unique<NoComponentServers>(),
        std::make_unique<DefaultCrashGuard>(),
    };
    return instance;
}

void showMessage(std::uint32_t stringId, const std::string& argument)
{
    services().userMessages->show(stringId, argument);
}

} // namespace quen::host
