// Entry points that serve the host's scripted runs beside weRunScript.

#include <cstdio>

#include "editor/processing/PluginCatalogue.h"
#include "include/quen_wave_editor.h"

extern "C" {

int32_t weListEffects(void)
{
    try {
        const auto entries = quen::processing::CPluginCatalogue::Process().Entries();
        for (const auto& entry : entries)
            std::printf("%d\t%s\t%s\t%d\n", entry.commandId, entry.menuText.c_str(), entry.displayName.c_str(),
                entry.presetNumber);
        std::fflush(stdout);
        return static_cast<int32_t>(entries.size());
    } catch (...) {
        return 0;
    }
}

} // extern "C"
