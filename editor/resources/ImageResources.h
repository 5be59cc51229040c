#pragma once
// The editor's toolbar resources and the drawings their buttons and the windows' icons show.
//
// - A toolbar resource lists its buttons' command ids in order, 0 standing for a separator;
//   the n-th button (separators not counted) shows image n of the toolbar's bitmaps.
// - A bitmap resource is a strip of drawings side by side, each one image of the toolbar it
//   belongs to, shown as they are (normal), slightly brightened (hot: under the mouse) or
//   greyed (disabled). An icon resource is one drawing.
// - The drawings are SVG files of editor/resources/images on a 16 x 16 grid, built into the
//   library (embeddedImages), rendered at the display's scale by editor/ui/bars.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quen::resources {

struct ToolBarResource {
    std::uint32_t id = 0;
    int imageWidth = 16;  // logical pixels
    int imageHeight = 16;
    std::vector<std::uint32_t> items; // command ids; 0 = separator
};

enum class ImageVariant { Normal, Hot, Disabled };

struct BitmapResource {
    std::uint32_t id = 0;
    std::vector<std::string> images; // file names in editor/resources/images
    ImageVariant variant = ImageVariant::Normal;
};

struct IconResource {
    std::uint32_t id = 0;
    std::string image;
};

struct EmbeddedImage {
    std::string_view name; // "play.svg"
    std::string_view svg;
};

const std::vector<ToolBarResource>& toolBars();
const ToolBarResource* findToolBar(std::uint32_t id);          // nullptr if none
const std::vector<BitmapResource>& bitmaps();
const BitmapResource* findBitmap(std::uint32_t id);            // nullptr if none
const std::vector<IconResource>& icons();
const IconResource* findIcon(std::uint32_t id);                // nullptr if none

// Every drawing of editor/resources/images (generated at build time), by file name.
const std::vector<EmbeddedImage>& embeddedImages();
// The SVG text of a drawing; empty when there is none of that name.
std::string_view findImage(std::string_view name);

} // namespace quen::resources
