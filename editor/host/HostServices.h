#pragma once
// The process-wide services the editor threads and the entry points share whose real
// implementations arrive with later parts of the editor: the plug-in manager link, the
// output volume of the wave-output device, the internal clipboard and the user messages.
// Each starts as an implementation that says honestly what it can do; the parts that
// build the real thing install theirs at library start.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/winsys/core/Types.h"

namespace quen::processing {
class CPluginMgrLink;
}

namespace quen::host {

// The one process-wide link to the audio file plug-in manager.
class PluginManagerLinkService {
public:
    virtual ~PluginManagerLinkService() = default;
    virtual bool isStarted() const = 0;
    // Creates the link and runs its start sequence with the audio plug-in folder; false
    // when the manager cannot be found or started (the link then stays absent).
    virtual bool start(const std::string& audioPluginFolder) = 0;
    // Gives the link the editor's own document type (description, extension).
    virtual void setOwnFormat(const std::string& description, const std::string& extension) = 0;
    virtual void release() = 0;
    // Command 32815: the manager's own settings window, owned by the given window; false
    // when there is no link or the manager has no such window (it has said so itself).
    virtual bool showSetup(winsys::WindowHandle) { return false; }
    // The open dialog's filter of every format the manager reads ("description|patterns|"
    // pairs); empty without a link.
    virtual std::string openFilter() const { return {}; }
    // The started link, shared so that it outlives a document being opened through it;
    // null when there is none.
    virtual std::shared_ptr<processing::CPluginMgrLink> link() const { return nullptr; }
};

// The volume of a wave-output device, two 16-bit halves (left low, right high).
class OutputVolumeService {
public:
    virtual ~OutputVolumeService() = default;
    virtual std::optional<std::uint32_t> volume(int device) = 0;
    virtual bool setVolume(int device, std::uint32_t volume) = 0;
};

// The internal clipboard every editor window of the process shares.
class InternalClipboardService {
public:
    virtual ~InternalClipboardService() = default;
    virtual void empty() = 0;
};

// Messages to the user: a string-table entry, with an argument for its %s.
class UserMessageService {
public:
    virtual ~UserMessageService() = default;
    virtual void show(std::uint32_t stringId, const std::string& argument) = 0;
    // A message whose text is already made (a component's own error text).
    virtual void showText(const std::string& text) = 0;
};

// The component servers the editor has loaded (the client side of the component protocol).
class ComponentServerService {
public:
    virtual ~ComponentServerService() = default;
    // The servers listed under "Servers" of the machine's application key.
    virtual void loadRegistryServers() = 0;
    // The "*.wpl" servers of a folder; returns how many of its files loaded as servers.
    virtual int loadFolderServers(const std::string& folder) = 0;
    virtual std::vector<void*> serverHandles() const = 0;
};

// The Crash Guard question: which of the three choices applies to the lost files found
// (0 restore, 1 delete, 2 keep).
class CrashGuardService {
public:
    virtual ~CrashGuardService() = default;
    virtual int choose(const std::vector<std::string>& lostFiles) = 0;
};

struct HostServices {
    std::unique_ptr<PluginManagerLinkService> pluginManagerLink;
    std::unique_ptr<OutputVolumeService> outputVolume;
    std::unique_ptr<InternalClipboardService> internalClipboard;
    std::unique_ptr<UserMessageService> userMessages;
    std::unique_ptr<ComponentServerService> componentServers;
    std::unique_ptr<CrashGuardService> crashGuard;
};

// The process's services; each slot is always filled.
HostServices& services();

// Shows a string-table message through the user-message service.
void showMessage(std::uint32_t stringId, const std::string& argument = {});

} // namespace quen::host
