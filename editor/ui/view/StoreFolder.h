#pragma once
// The temporary-files folder of the directory settings (kind 4), where a document's store
// lives; the system's temporary folder when none is set. When the store falls back to
// that folder, the setting follows.

#include <string>

#include "editor/audio/TempStore.h"
#include "editor/settings/DirectorySettings.h"
#include "platform/base/Paths.h"

namespace quen::ui::view {

class DirectoryTempFolder final : public audio::TempFolderSetting {
public:
    std::string Get() override
    {
        std::string folder;
        if (!settings::GetDirectory(settings::DirectoryKind::Temporary, folder))
            folder = platform::tempFolder();
        return folder;
    }
    void Set(const std::string& folder) override { settings::SetDirectory(settings::DirectoryKind::Temporary, folder); }
};

} // namespace quen::ui::view
