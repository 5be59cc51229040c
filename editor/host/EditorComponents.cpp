#include "editor/host/EditorComponents.h"

#include <algorithm>
#include <cstring>

#include "editor/host/ClassTable.h"
#include "editor/host/EntryPointsImpl.h"
#include "editor/host/HostServices.h"
#include "editor/host/Language.h"
#include "editor/processing/ComponentServers.h"
#include "editor/processing/PluginCatalogue.h"
#include "editor/resources/ResourceIds.h"
#include "editor/settings/DirectorySettings.h"
#include "include/quen_wave_editor.h"
#include "platform/base/Paths.h"

namespace quen::host {

namespace {

// The first and second kinds are served objects whose method sets come with the parts of
// the editor that use them; until then every method is unknown to them.
class CEditorComponent : public CComponent {
public:
    std::int32_t CallMethod(std::int32_t, void*, std::int32_t) override { return CC_UNKNOWN_METHOD; }
};

class CEditorServiceComponent : public CComponent {
public:
    std::int32_t CallMethod(std::int32_t method, void* data, std::int32_t size) override
    {
        switch (method) {
        case WE_SERVICE_START_PLUGINS: {
            if (size != 4 || !data)
                return CC_WRONG_SIZE;
            // For a host that does not call weInitDLL: the configured folder only.
            std::string folder;
            services().componentServers->loadRegistryServers();
            if (settings::GetDirectory(settings::DirectoryKind::Plugin, folder))
                services().componentServers->loadFolderServers(folder);
            if (StartPluginManagerLink())
                BuildPluginCatalogue();
            const std::int32_t zero = 0;
            std::memcpy(data, &zero, 4);
            return CC_OK;
        }
        case WE_SERVICE_SELECT_LANGUAGE: {
            if (size != static_cast<std::int32_t>(sizeof(WeSelectLanguageData)) || !data)
                return CC_WRONG_SIZE;
            auto* request = static_cast<WeSelectLanguageData*>(data);
            request->result = SelectLanguage(request->language);
            return CC_OK;
        }
        case WE_SERVICE_SERVER_COUNT: {
            if (size != 4 || !data)
                return CC_WRONG_SIZE;
            const auto count = static_cast<std::int32_t>(services().componentServers->serverHandles().size());
            std::memcpy(data, &count, 4);
            return CC_OK;
        }
        case WE_SERVICE_SERVER_HANDLES: {
            if (size != static_cast<std::int32_t>(sizeof(WeServerHandlesData)) || !data)
                return CC_WRONG_SIZE;
            auto* request = static_cast<WeServerHandlesData*>(data);
            const auto handles = services().componentServers->serverHandles();
            // Never more than the caller said its array holds.
            const auto room = static_cast<std::size_t>(std::max<std::int32_t>(request->count, 0));
            if (request->handles)
                std::copy_n(handles.begin(), std::min(room, handles.size()), request->handles);
            return CC_OK;
        }
        case WE_SERVICE_RELEASE_LINK:
            if (size != 0)
                return CC_WRONG_SIZE;
            services().pluginManagerLink->release();
            return CC_OK;
        default:
            return CC_UNKNOWN_METHOD;
        }
    }
};

} // namespace

void RegisterEditorComponents()
{
    auto& table = CClassTable::instance();
    table.Register(classKeyFromText(WE_CLASS_FIRST_KIND), [](std::uint32_t) { return std::make_unique<CEditorComponent>(); });
    table.Register(classKeyFromText(WE_CLASS_SECOND_KIND), [](std::uint32_t) { return std::make_unique<CEditorComponent>(); });
    table.Register(classKeyFromText(WE_CLASS_SERVICE), [](std::uint32_t) { return std::make_unique<CEditorServiceComponent>(); });
}

void BuildPluginCatalogue()
{
    const std::string programFolder =
        platform::folderOf(platform::modulePathOf(reinterpret_cast<const void*>(&BuildPluginCatalogue)));
    processing::CPluginCatalogue::Process().Build(processing::CServerSet::Process(), programFolder,
                                                  currentLanguage());
}

bool StartPluginManagerLink()
{
    auto& link = *services().pluginManagerLink;
    std::string folder;
    settings::GetDirectory(settings::DirectoryKind::AudioPlugin, folder);
    if (!link.start(folder)) {
        showMessage(resources::IDS_ERROR_PLUGIN_MANAGER_MISSING);
        return false;
    }
    link.setOwnFormat(loadString(resources::IDS_OWN_FILE_TYPE), "qwf");
    return true;
}

} // namespace quen::host
