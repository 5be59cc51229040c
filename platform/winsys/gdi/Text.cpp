// Text of the device context: fonts through Pango, TextOut, ExtTextOut, DrawText,
// extents and metrics.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <fontconfig/fontconfig.h>

#include "platform/winsys/gdi/DeviceContext.h"
#include "platform/winsys/gdi/DeviceContextImpl.h"
#include "platform/winsys/gdi/Utf8.h"

namespace quen::winsys {

namespace {

constexpr double DefaultEmPixels = 11.0; // "MS Sans Serif" 8 points at 96 dpi

int toPx(int pangoUnits) { return PANGO_PIXELS(pangoUnits); }

PangoFontDescription* describe(const Font& f, double emPx)
{
    PangoFontDescription* desc = pango_font_description_new();
    const std::string family = fontFamilyFor(f.face);
    const bool generic = family == "Sans" || family == "Monospace" || family == "Serif";
    pango_font_description_set_family(desc, generic ? family.c_str() : (family + ",Sans").c_str());
    const int weight = f.weight <= 0 ? 400 : std::clamp(f.weight, 100, 1000);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(desc, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc, std::max(1.0, emPx) * PANGO_SCALE);
    return desc;
}

// Turns "&File" into "File" with the mnemonic position; "&&" is "&".
std::string stripPrefix(std::string_view text, int& mnemonic)
{
    std::string out;
    out.reserve(text.size());
    mnemonic = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out.push_back('&');
                ++i;
                continue;
            }
            if (i + 1 < text.size() && mnemonic < 0)
                mnemonic = static_cast<int>(out.size());
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

int utf8Length(const std::string& s, int at)
{
    if (at < 0 || at >= static_cast<int>(s.size()))
        return 0;
    return static_cast<int>(utf8::decode(s, static_cast<std::size_t>(at)).length);
}

// What Pango is given: valid UTF-8 (a broken sequence shows as U+FFFD, as everywhere in the
// window system) without NUL characters, which Pango refuses; they show as U+FFFD too.
std::string validUtf8(std::string_view text)
{
    std::string s = utf8::sanitize(text);
    for (std::size_t zero = s.find('\0'); zero != std::string::npos; zero = s.find('\0', zero))
        s.replace(zero, 1, utf8::encode(utf8::Replacement));
    return s;
}

} // namespace

double DeviceContext::Impl::emPixels(const Font& f)
{
    if (f.height < 0)
        return -f.height;
    if (f.height == 0)
        return DefaultEmPixels;
    // A cell height: find the family's (ascent + descent) per em once.
    static std::mutex mutex;
    static std::map<std::string, double> cellPerEm;
    const std::string key = fontFamilyFor(f.face) + "/" + std::to_string(f.weight) + (f.italic ? "i" : "");
    std::lock_guard lock(mutex);
    auto it = cellPerEm.find(key);
    if (it == cellPerEm.end()) {
        PangoFontDescription* desc = describe(f, 100.0);
        PangoContext* ctx = pango_layout_get_context(layout);
        PangoFontMetrics* m = pango_context_get_metrics(ctx, desc, nullptr);
        double ratio = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) /
                       (100.0 * PANGO_SCALE);
        pango_font_metrics_unref(m);
        pango_font_description_free(desc);
        if (!(ratio > 0.5 && ratio < 3.0))
            ratio = 1.15;
        it = cellPerEm.emplace(key, ratio).first;
    }
    return f.height / it->second;
}

namespace {

// Without a single font every text is a row of boxes; the rest of each picture is drawn as
// usual. Said once per run, on the first text.
void sayOnceWhenThereAreNoFonts()
{
    static std::once_flag checked;
    std::call_once(checked, [] {
        // Pango lists its generic families whether or not a font stands behind them: ask
        // the font configuration for the fonts themselves.
        // (the configuration Pango loaded).
        const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
        if (!fonts || fonts->nfont == 0)
            std::fprintf(stderr, "winsys: no fonts were found; texts show as empty boxes (install a font, for example"
                                 " the fonts-dejavu-core package)\n");
    });
}

} // namespace

void DeviceContext::Impl::ensureFont()
{
    if (!layout) {
        layout = pango_cairo_create_layout(cr);
        sayOnceWhenThereAreNoFonts();
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), opts);
        cairo_font_options_destroy(opts);
        pango_layout_context_changed(layout);
    }
    if (fontValid && realizedFont == st.font && realizedScale == scale)
        return;
    if (fontDesc)
        pango_font_description_free(fontDesc);
    fontDesc = describe(st.font, emPixels(st.font) * scale);
    pango_layout_set_font_description(layout, fontDesc);
    realizedFont = st.font;
    realizedScale = scale;
    fontValid = true;
}

void DeviceContext::Impl::resetLayout()
{
    pango_layout_set_width(layout, -1);
    pango_layout_set_height(layout, -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_single_paragraph_mode(layout, FALSE);
}

void DeviceContext::Impl::setLayoutText(const std::string& text, int underlineStart, int underlineLength)
{
    ensureFont();
    resetLayout();
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    if (st.font.underline)
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (st.font.strikeOut)
        pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (underlineStart >= 0 && underlineLength > 0 && !st.font.underline) {
        PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        a->start_index = static_cast<guint>(underlineStart);
        a->end_index = static_cast<guint>(underlineStart + underlineLength);
        pango_attr_list_insert(attrs, a);
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

namespace {

// Draws the layout with its top-left at device (x, y) in the text colour; opaque mode
// fills the logical box with the background colour first.
void showLayout(DeviceContext::Impl& d, double x, double y, const PangoRectangle& logical)
{
    cairo_t* cr = d.cr;
    if (d.st.bkMode == BkMode::Opaque && logical.width > 0) {
        cairo_new_path(cr);
        cairo_rectangle(cr, x + logical.x, y + logical.y, logical.width, logical.height);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        d.setSource(d.st.bkColor);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    d.setSource(d.st.textColor);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, d.layout);
    cairo_new_path(cr);
    if (d.bitmap)
        d.bitmap->changed();
}

} // namespace

void DeviceContext::textOut(int x, int y, std::string_view text)
{
    Impl& d = *m_impl;
    d.flushPending();
    d.setLayoutText(validUtf8(text));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(d.layout, nullptr, &logical);
    const double baseline = toPx(pango_layout_get_baseline(d.layout));
    const unsigned align = d.st.textAlign;
    const bool updateCp = align & textalign::UpdateCp;
    const Point at = updateCp ? d.st.cp : Point{x, y};
    double px = std::round(d.dxf(at.x)), py = std::round(d.dyf(at.y));
    const unsigned h = align & textalign::Center;
    if (h == textalign::Center)
        px -= std::floor(logical.width / 2.0);
    else if (h == textalign::Right)
        px -= logical.width;
    const unsigned v = align & textalign::Baseline;
    if (v == textalign::Baseline)
        py -= baseline;
    else if (v == textalign::Bottom)
        py -= logical.height;
    showLayout(d, px, py, logical);
    if (updateCp) {
        const int w = static_cast<int>(std::lround(logical.width / d.scale));
        if (h == textalign::Left)
            d.st.cp.x += w;
        else if (h == textalign::Right)
            d.st.cp.x -= w;
    }
}

void DeviceContext::extTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text)
{
    Impl& d = *m_impl;
    d.flushPending();
    if (rect && (options & EtoOpaque)) {
        Mix bk;
        bk.color = d.st.bkColor;
        d.addDeviceRect(d.toDevice(*rect), bk);
        d.flushPending();
    }
    const bool clipped = rect && (options & EtoClipped);
    if (clipped) {
        const Rect dr = d.toDevice(*rect);
        cairo_save(d.cr);
        cairo_new_path(d.cr);
        cairo_rectangle(d.cr, dr.left, dr.top, dr.width(), dr.height());
        cairo_clip(d.cr);
    }
    const BkMode mode = d.st.bkMode;
    if (rect && (options & EtoOpaque))
        d.st.bkMode = BkMode::Transparent; // already filled
    textOut(x, y, text);
    d.st.bkMode = mode;
    if (clipped)
        cairo_restore(d.cr);
}

int DeviceContext::drawText(std::string_view textIn, Rect& r, unsigned flags)
{
    Impl& d = *m_impl;
    d.flushPending();
    int mnemonic = -1;
    std::string text = validUtf8(textIn);
    if (!(flags & dt::NoPrefix))
        text = stripPrefix(text, mnemonic);
    if (flags & dt::HidePrefix)
        mnemonic = -1;
    if (flags & dt::SingleLine) {
        std::string one;
        one.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            one.push_back(text[i] == '\n' || text[i] == '\r' ? ' ' : text[i]);
        }
        // Positions after a removed '\r' shift; the mnemonic is rare enough on such text
        // that it is dropped when lengths differ.
        if (one.size() != text.size())
            mnemonic = -1;
        text = std::move(one);
    }
    d.setLayoutText(text, mnemonic, utf8Length(text, mnemonic));
    Rect rc = r;
    if (rc.left > rc.right)
        std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom)
        std::swap(rc.top, rc.bottom);
    const double boxW = rc.width() * d.scale;
    const bool wrap = (flags & dt::WordBreak) && !(flags & dt::SingleLine);
    const bool ellipsis = 0 != (flags & (dt::EndEllipsis | dt::PathEllipsis | dt::WordEllipsis));
    const bool fixedWidth = wrap || (ellipsis && !(flags & dt::CalcRect));
    if (fixedWidth && boxW > 0) {
        pango_layout_set_width(d.layout, static_cast<int>(boxW * PANGO_SCALE));
        if (ellipsis && !wrap) {
            pango_layout_set_ellipsize(d.layout, (flags & dt::PathEllipsis) ? PANGO_ELLIPSIZE_MIDDLE
                                                                             : PANGO_ELLIPSIZE_END);
        }
        pango_layout_set_alignment(d.layout, (flags & dt::Right)    ? PANGO_ALIGN_RIGHT
                                             : (flags & dt::Center) ? PANGO_ALIGN_CENTER
                                                                    : PANGO_ALIGN_LEFT);
    } else {
        pango_layout_set_alignment(d.layout, (flags & dt::Right)    ? PANGO_ALIGN_RIGHT
                                             : (flags & dt::Center) ? PANGO_ALIGN_CENTER
                                                                    : PANGO_ALIGN_LEFT);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(d.layout, nullptr, &logical);
    const int textW = static_cast<int>(std::ceil(logical.width / d.scale));
    const int textH = static_cast<int>(std::ceil(logical.height / d.scale));
    if (flags & dt::CalcRect) {
        r.right = r.left + textW;
        r.bottom = r.top + textH;
        return textH;
    }
    // Horizontal place of the layout's box.
    double px = d.dxf(rc.left);
    if (!(fixedWidth && boxW > 0)) {
        const double w = logical.width;
        if (flags & dt::Right)
            px = d.dxf(rc.right) - w;
        else if (flags & dt::Center)
            px = d.dxf(rc.left) + std::floor((boxW - w) / 2.0);
        px -= logical.x;
    }
    int yOffset = 0;
    if (flags & dt::SingleLine) {
        if (flags & dt::VCenter)
            yOffset = (rc.height() - textH) / 2;
        else if (flags & dt::Bottom)
            yOffset = rc.height() - textH;
    }
    const double py = d.dyf(rc.top + yOffset);
    const bool clip = !(flags & dt::NoClip);
    if (clip) {
        const Rect dr = d.toDevice(rc);
        cairo_save(d.cr);
        cairo_new_path(d.cr);
        cairo_rectangle(d.cr, dr.left, dr.top, dr.width(), dr.height());
        cairo_clip(d.cr);
    }
    showLayout(d, std::round(px), std::round(py), logical);
    if (clip)
        cairo_restore(d.cr);
    return yOffset + textH;
}

Size DeviceContext::getTextExtent(std::string_view text)
{
    Impl& d = *m_impl;
    d.setLayoutText(validUtf8(text));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(d.layout, nullptr, &logical);
    return {static_cast<int>(std::ceil(logical.width / d.scale)),
            static_cast<int>(std::ceil(logical.height / d.scale))};
}

TextMetrics DeviceContext::getTextMetrics()
{
    Impl& d = *m_impl;
    d.setLayoutText("Ag");
    PangoRectangle logical;
    pango_layout_get_pixel_extents(d.layout, nullptr, &logical);
    const double baseline = toPx(pango_layout_get_baseline(d.layout));
    TextMetrics tm;
    tm.height = static_cast<int>(std::lround(logical.height / d.scale));
    tm.ascent = static_cast<int>(std::lround(baseline / d.scale));
    tm.descent = tm.height - tm.ascent;
    tm.internalLeading = std::max(0, tm.height - static_cast<int>(std::lround(d.emPixels(d.st.font))));
    tm.externalLeading = 0;
    PangoFontMetrics* m = pango_context_get_metrics(pango_layout_get_context(d.layout), d.fontDesc, nullptr);
    tm.aveCharWidth = std::max(1, static_cast<int>(std::lround(
                                      pango_font_metrics_get_approximate_char_width(m) / double(PANGO_SCALE) / d.scale)));
    pango_font_metrics_unref(m);
    int maxW = 0;
    for (const char* probe : {"W", "M", "@", "Ш", "Щ", "Ж"}) {
        d.setLayoutText(probe);
        int w, h;
        pango_layout_get_pixel_size(d.layout, &w, &h);
        maxW = std::max(maxW, w);
    }
    tm.maxCharWidth = static_cast<int>(std::ceil(maxW / d.scale));
    tm.weight = d.st.font.weight;
    tm.italic = d.st.font.italic;
    return tm;
}

} // namespace quen::winsys
