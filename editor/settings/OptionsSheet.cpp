#include "editor/settings/OptionsSheet.h"

#include <cstdio>

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/AudioPage.h"
#include "editor/settings/DirectoriesPage.h"
#include "editor/settings/ViewPage.h"
#include "editor/settings/VstPage.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/dialogs/PropertySheet.h"

namespace quen::settings {

bool ShowOptionsSheet(winsys::WindowHandle owner, std::function<void()> onViewApplied)
{
    const std::string language = profileLanguage();
    // The pages read their values here, before the sheet shows.
    CViewPage view(language, std::move(onViewApplied));
    CDirectoriesPage directories(language);
    CAudioPage audio(language);
    CVstPage vst(language);

    winsys::PropertySheetHeader header;
    header.owner = owner;
    header.caption = resources::loadString(resources::IDS_OPTIONS_SHEET_CAPTION, language);
    for (COptionsPage* page : {static_cast<COptionsPage*>(&view), static_cast<COptionsPage*>(&directories),
                               static_cast<COptionsPage*>(&audio), static_cast<COptionsPage*>(&vst)}) {
        std::optional<winsys::PropertySheetPage> sheetPage = page->sheetPage();
        if (!sheetPage) {
            std::fprintf(stderr, "options sheet: no template for dialog %u\n", static_cast<unsigned>(page->dialogId()));
            return false;
        }
        header.pages.push_back(std::move(*sheetPage));
    }
    return winsys::propertySheet(header) == winsys::IDOK;
}

} // namespace quen::settings
