#pragma once
// CHighColorToolBar: the toolbar of the main window, the level bar and the record console,
// with true-colour images in three image lists: normal, hot (under the mouse) and disabled.
// The images are the project's SVG drawings rendered at the display's scale; displays here
// always show true colour, so the lists are always installed when the drawings render.

#include <cstdint>

#include "editor/ui/bars/ToolBar.h"
#include "platform/winsys/bars/ImageList.h"
#include "platform/winsys/gdi/Color.h"

namespace quen::ui {

class CHighColorToolBar : public CToolBar {
public:
    // The colour that stands for "transparent" in the images (magenta by default); pixels of
    // it in the next lists' images are left out.
    void SetMaskColor(winsys::ColorRef color) { m_maskColor = color; }
    winsys::ColorRef GetMaskColor() const { return m_maskColor; }

    // Renders the three bitmap resources at the scale (0: the display's) into image lists of
    // square images, as high as the bitmaps, and installs them. False (the toolbar keeps
    // what it had) when a bitmap cannot be made or the strips do not match.
    bool LoadHighColorImages(std::uint32_t normalId, std::uint32_t hotId, std::uint32_t disabledId, double scale = 0);
    bool IsHighColor() const { return m_bHighColor; }

    const winsys::bars::ImageList& GetImageList() const { return m_normal; }
    const winsys::bars::ImageList& GetHotImageList() const { return m_hot; }
    const winsys::bars::ImageList& GetDisabledImageList() const { return m_disabled; }

private:
    winsys::bars::ImageList m_normal;
    winsys::bars::ImageList m_hot;
    winsys::bars::ImageList m_disabled;
    bool m_bHighColor = false;
    winsys::ColorRef m_maskColor = winsys::rgb(255, 0, 255);
};

} // namespace quen::ui
