// Toolbar, bitmap and icon resources: the main window's toolbar (128) and its bitmaps
// (6072 normal, 6071 hot, 6073 disabled), the level bar's toolbar (6063: 6069, 6068, 6070),
// the record console's toolbar (6021: 6082, 6080, 6081), the preview icons (6001, 6002) and
// the application icon (128).

#include "editor/resources/ImageResources.h"

#include <algorithm>

#include "editor/resources/ResourceIds.h"

namespace quen::resources {

namespace {

constexpr std::uint32_t Separator = 0;

// The images of each toolbar, one per button in the toolbar's order.
const std::vector<std::string>& mainImages()
{
    static const std::vector<std::string> images = {
        "new.svg",  "open.svg",     "save.svg", "cut.svg",    "copy.svg",    "paste.svg",
        "undo.svg", "redo.svg",     "play.svg", "play-all.svg", "loop.svg",  "stop.svg",
        "record.svg", "zoom-in.svg", "zoom-out.svg", "zoom-selection.svg", "zoom-all.svg",
    };
    return images;
}

const std::vector<std::string>& levelImages()
{
    static const std::vector<std::string> images = {"play.svg", "stop.svg", "devices.svg", "mute.svg"};
    return images;
}

const std::vector<std::string>& consoleImages()
{
    static const std::vector<std::string> images = {"pause.svg", "record.svg", "to-end.svg", "to-start.svg"};
    return images;
}

template <class T>
const T* findById(const std::vector<T>& all, std::uint32_t id)
{
    auto it = std::find_if(all.begin(), all.end(), [id](const T& r) { return r.id == id; });
    return it == all.end() ? nullptr : &*it;
}

} // namespace

const std::vector<ToolBarResource>& toolBars()
{
    static const std::vector<ToolBarResource> all = {
        {IDR_TOOLBAR_MAIN, 16, 16,
         {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, Separator, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, Separator,
          ID_EDIT_UNDO, ID_EDIT_REDO, Separator, ID_PLAY_SECTION, ID_PLAY_ALL, ID_PLAY_LOOP, ID_PLAY_STOP,
          ID_SOUND_RECORD, Separator, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_SELECTION, ID_ZOOM_ALL}},
        // The level bar's own: it fits the bar's placeholder, beside the labels of the meters.
        {IDR_TOOLBAR_LEVEL_BAR, 16, 16, {ID_PLAY_SECTION, ID_PLAY_STOP, Separator, ID_OPTIONS_DEVICES, ID_LEVEL_MUTE}},
        {IDR_TOOLBAR_CONSOLE, 16, 16, {ID_CONSOLE_PAUSE, ID_CONSOLE_RECORD, ID_CONSOLE_TO_END, ID_CONSOLE_TO_START}},
    };
    return all;
}

const ToolBarResource* findToolBar(std::uint32_t id)
{
    return findById(toolBars(), id);
}

const std::vector<BitmapResource>& bitmaps()
{
    static const std::vector<BitmapResource> all = {
        {IDB_MAIN_TOOLBAR_NORMAL, mainImages(), ImageVariant::Normal},
        {IDB_MAIN_TOOLBAR_HOT, mainImages(), ImageVariant::Hot},
        {IDB_MAIN_TOOLBAR_DISABLED, mainImages(), ImageVariant::Disabled},
        {IDB_LEVEL_TOOLBAR_NORMAL, levelImages(), ImageVariant::Normal},
        {IDB_LEVEL_TOOLBAR_HOT, levelImages(), ImageVariant::Hot},
        {IDB_LEVEL_TOOLBAR_DISABLED, levelImages(), ImageVariant::Disabled},
        {IDB_CONSOLE_TOOLBAR_NORMAL, consoleImages(), ImageVariant::Normal},
        {IDB_CONSOLE_TOOLBAR_HOT, consoleImages(), ImageVariant::Hot},
        {IDB_CONSOLE_TOOLBAR_DISABLED, consoleImages(), ImageVariant::Disabled},
    };
    return all;
}

const BitmapResource* findBitmap(std::uint32_t id)
{
    return findById(bitmaps(), id);
}

const std::vector<IconResource>& icons()
{
    static const std::vector<IconResource> all = {
        {IDI_MAINFRAME, "application.svg"},
        {IDI_PREVIEW_START, "preview-start.svg"},
        {IDI_PREVIEW_STOP, "preview-stop.svg"},
    };
    return all;
}

const IconResource* findIcon(std::uint32_t id)
{
    return findById(icons(), id);
}

std::string_view findImage(std::string_view name)
{
    for (const EmbeddedImage& image : embeddedImages())
        if (image.name == name)
            return image.svg;
    return {};
}

} // namespace quen::resources
