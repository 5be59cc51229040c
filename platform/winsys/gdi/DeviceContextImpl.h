#pragma once
// Internal: the state behind DeviceContext, shared by DeviceContext.cpp and Text.cpp.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <vector>

#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::winsys {

// One step of the DC's own clip, in the Cairo context's user space (device pixels).
struct ClipOp {
    bool exclude = false;
    std::vector<Rect> rects;
};

struct DeviceContext::State {
    Pen pen;
    Brush brush;
    Font font;
    ColorRef textColor = rgb(0, 0, 0);
    ColorRef bkColor = rgb(255, 255, 255);
    BkMode bkMode = BkMode::Opaque;
    Rop2 rop2 = Rop2::CopyPen;
    StretchMode stretchMode = StretchMode::BlackOnWhite;
    unsigned textAlign = 0;
    Point viewportOrg;
    Point windowOrg;
    Point cp;
    std::vector<ClipOp> clip;
};

// How a colour is put on the target: over (copy) or as the difference (inversion).
struct Mix {
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    ColorRef color = 0;
    bool skip = false;
    bool operator==(const Mix& o) const { return op == o.op && color == o.color && skip == o.skip; }
};

struct DeviceContext::Impl {
    cairo_t* cr = nullptr;
    Bitmap* bitmap = nullptr;     // the bitmap painted into, if any
    double scale = 1.0;
    State st;
    std::vector<State> saved;
    Rect baseClip;                // device pixels, at construction

    // Rectangles gathered into the Cairo path, all of one mix.
    bool pending = false;
    Mix pendingMix;
    int dashPhase = 0;

    // Text
    PangoLayout* layout = nullptr;
    PangoFontDescription* fontDesc = nullptr;
    Font realizedFont;
    double realizedScale = 0.0;
    bool fontValid = false;

    ~Impl();

    // Logical -> Cairo user space (device pixels).
    double dxf(int x) const { return ((x - st.windowOrg.x) + st.viewportOrg.x) * scale; }
    double dyf(int y) const { return ((y - st.windowOrg.y) + st.viewportOrg.y) * scale; }
    int dx(int x) const { return static_cast<int>(std::lround(dxf(x))); }
    int dy(int y) const { return static_cast<int>(std::lround(dyf(y))); }
    Rect toDevice(const Rect& r) const { return {dx(r.left), dy(r.top), dx(r.right), dy(r.bottom)}; }
    // Device -> logical (rounded down / up).
    int lxFloor(double x) const { return static_cast<int>(std::floor(x / scale + 1e-9)) - st.viewportOrg.x + st.windowOrg.x; }
    int lyFloor(double y) const { return static_cast<int>(std::floor(y / scale + 1e-9)) - st.viewportOrg.y + st.windowOrg.y; }
    int lxCeil(double x) const { return static_cast<int>(std::ceil(x / scale - 1e-9)) - st.viewportOrg.x + st.windowOrg.x; }
    int lyCeil(double y) const { return static_cast<int>(std::ceil(y / scale - 1e-9)) - st.viewportOrg.y + st.windowOrg.y; }

    Mix penMix(ColorRef color) const;
    void addDeviceRect(const Rect& device, const Mix& mix);
    void addLogicalRect(int l, int t, int r, int b, const Mix& mix)
    {
        addDeviceRect({dx(l), dy(t), dx(r), dy(b)}, mix);
    }
    void flushPending();
    void applyClip();
    void setSource(ColorRef c);

    // Text helpers (Text.cpp)
    void ensureFont();
    void resetLayout();
    void setLayoutText(const std::string& text, int underlineStart = -1, int underlineLength = 0);
    double emPixels(const Font& f);
};

inline double red01(ColorRef c) { return getRValue(c) / 255.0; }
inline double green01(ColorRef c) { return getGValue(c) / 255.0; }
inline double blue01(ColorRef c) { return getBValue(c) / 255.0; }

} // namespace quen::winsys
