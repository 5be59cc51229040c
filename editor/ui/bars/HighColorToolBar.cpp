#include "editor/ui/bars/HighColorToolBar.h"

#include <cmath>

#include "editor/ui/bars/ResourceImages.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::ui {

using namespace winsys;
using namespace winsys::bars;

bool CHighColorToolBar::LoadHighColorImages(std::uint32_t normalId, std::uint32_t hotId, std::uint32_t disabledId,
                                            double scale)
{
    if (!isWindow(m_toolbar))
        return false;
    if (scale <= 0)
        scale = displayScale();
    ImageList lists[3];
    const std::uint32_t ids[3] = {normalId, hotId, disabledId};
    for (int i = 0; i < 3; ++i) {
        const Bitmap strip = LoadBitmapResource(ids[i], scale);
        if (strip.isNull())
            return false;
        // Square images as high as the strip (in logical pixels).
        const int size = static_cast<int>(std::lround(strip.height() / scale));
        lists[i] = ImageList(size, size, scale);
        if (lists[i].add(strip, m_maskColor) != 0)
            return false;
    }
    if (lists[1].count() != lists[0].count() || lists[2].count() != lists[0].count())
        return false;
    // The toolbar keeps pointers to the lists: install the new ones before the old go.
    ImageList oldLists[3] = {std::move(m_normal), std::move(m_hot), std::move(m_disabled)};
    m_normal = std::move(lists[0]);
    m_hot = std::move(lists[1]);
    m_disabled = std::move(lists[2]);
    sendMessage(m_toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LParam>(&m_normal));
    sendMessage(m_toolbar, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LParam>(&m_hot));
    sendMessage(m_toolbar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LParam>(&m_disabled));
    m_bHighColor = true;
    LayoutChanged();
    return true;
}

} // namespace quen::ui
