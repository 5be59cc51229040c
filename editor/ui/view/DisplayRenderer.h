#pragma once
// What the wave view draws its data area with: one exchangeable display object (the wave
// display, the spectrogram or the wavelet display). The view asks it to draw the visible
// range, for the status text of a point under the pointer, and sets its vertical gain.

#include <string>

#include "editor/ui/view/ViewDocument.h"
#include "editor/ui/view/ViewGeometry.h"
#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::ui::view {

enum class DisplayType { Wave = 1, Spectrogram = 2, Wavelet = 3 };

class DisplayRenderer {
public:
    virtual ~DisplayRenderer() = default;

    // Draws the columns [x0, x1) of the data area (client pixels).
    virtual void Draw(winsys::DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry,
        const winsys::Rect& data, FrameRange selection, int x0, int x1) = 0;
    virtual DisplayType Type() const = 0;
    // The status text of a point of the data area.
    virtual std::string Describe(ViewDocument& document, const ViewGeometry& geometry, const winsys::Rect& data,
        winsys::Point point) = 0;
    // How many picture columns a screen of that many pixels shows at least.
    virtual int ColumnsPerScreen(int screenWidth) const = 0;
    // The vertical zoom (1 = full scale).
    virtual void SetGain(float gain) = 0;
    // The document's content changed: a kept picture is stale.
    virtual void ContentChanged() {}
    // The scale beside the data area (band: the axis strip left of it), in the display's
    // own units. The wave display's amplitude axis is drawn by the view itself.
    virtual void DrawAxis(winsys::DeviceContext& /*dc*/, const winsys::Rect& /*band*/, const winsys::Rect& /*data*/,
        ViewDocument& /*document*/) {}
};

} // namespace quen::ui::view
