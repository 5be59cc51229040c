#pragma once
// The audio file plug-in manager as the file benchmarks use it: loaded from the build's
// library with its plug-ins listed, closed and released when the run ends.

#include <string>

#include "components/filemgr/AudioPluginMgr.h"
#include "platform/base/DynamicLibrary.h"

namespace quen::bench {

class LoadedManager {
public:
    // The manager keeps its writers' options in the registry: callers point
    // QUEN_REGISTRY_DIR at the run's own folder first.
    explicit LoadedManager(const char* libraryPath)
    {
        if (!m_library.load(libraryPath)) {
            m_error = m_library.errorText();
            return;
        }
        auto entry = m_library.function<apm::GetAudioPluginMgrFunction>(apm::EntryPointName);
        if (!entry || !entry(&m_manager) || !m_manager) {
            m_manager = nullptr;
            m_error = "GetAudioPluginMgr failed";
            return;
        }
        m_manager->LoadPlugins();
    }
    ~LoadedManager()
    {
        if (m_manager) {
            m_manager->Close();
            m_manager->Release();
        }
    }
    LoadedManager(const LoadedManager&) = delete;
    LoadedManager& operator=(const LoadedManager&) = delete;

    apm::IPluginManager* get() const { return m_manager; }
    const std::string& error() const { return m_error; }

private:
    platform::DynamicLibrary m_library; // freed after the manager is released
    apm::IPluginManager* m_manager = nullptr;
    std::string m_error;
};

} // namespace quen::bench
