/*
 * Paints a window's control tree with cairo and lays out its text with Pango. Each way in, whether
 * for invalid rectangles, an image in memory or a PNG file, ends in PaintTree, which clips to the
 * area, sets up one PaintContext and walks the tree from the root with a CairoPainter. For each
 * visible control the painter picks a paint function by the interfaces the control answers to.
 * Those functions share helpers that work out the control's state and colours and lay down
 * background, images, text and border, so later parts cover earlier ones. The manager's mutex is
 * held for the walk.
 */
#include "ui/Painter.h"

#include "ui/ButtonUI.h"
#include "ui/ColorPaletteUI.h"
#include "ui/ContainerUI.h"
#include "ui/EditUI.h"
#include "ui/GifAnimUI.h"
#include "ui/ListUI.h"
#include "ui/PaintResources.h"
#include "ui/SliderUI.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Inverted rectangles count as empty as well, which Intersect relies on.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Disjoint inputs give an inverted rectangle, not a zero one: 0..10 and 20..30 across yield left
// 20, right 10. Test the result with Empty before using its width or height.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Colours are 0xAARRGGBB. The extra alpha multiplies the colour's own, so a disabled accent drawn
// with 0.5 ends up half as opaque.
void SetColor(cairo_t* cr, DWORD argb, double alpha = 1.0) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0 * alpha);
}

// Mixes a colour towards white (amount > 0) or black (amount < 0); alpha stays.
DWORD Tint(DWORD argb, double amount) {
    auto ch = [&](int shift) {
        double c = (argb >> shift) & 0xFF;
        // Moves the channel by a share of the distance left: 55 with 0.10 becomes 55 + 200 * 0.10
        // = 75, and 100 with -0.18 becomes 82.
        c = amount > 0 ? c + (255 - c) * amount : c * (1 + amount);
        return static_cast<DWORD>(std::clamp(std::lround(c), 0L, 255L)) << shift;
    };
    return (argb & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

// Adds the outline to the current path and leaves filling, stroking or clipping to the caller.
// Radii are cut to half the side so opposite corners can't overlap, and a radius of zero in either
// direction gives a plain rectangle.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Without a new sub-path cairo would join a leftover current point to the first corner with a
    // line.
    cairo_new_sub_path(cr);
    auto corner = [&](double cx, double cy, double a0) {
        // The scale turns a unit circle into an ellipse with radii rx and ry. It is undone before
        // the caller strokes, so the pen is not stretched; points already in the path keep their
        // place.
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    // Clockwise from the top right. cairo_arc draws a line from the current point to the start of
    // each arc, and those lines are the straight sides, so the order of the corners matters.
    corner(x + w - rx, y + ry, -M_PI / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, M_PI / 2);
    corner(x + rx, y + ry, M_PI);
    cairo_close_path(cr);
}

// Returns 0 for a missing attribute, and callers read 0 as "not set"; a skin that writes a colour
// of 0 gets the same fallback as one that leaves it out.
DWORD AttrColor(CControlUI& c, const wchar_t* name) {
    const CDuiString v = c.GetAttribute(name);
    return v.IsEmpty() ? 0 : ParseColor(v.str());
}

bool AttrBool(CControlUI& c, const wchar_t* name, bool fallback) {
    const CDuiString v = c.GetAttribute(name);
    return v.IsEmpty() ? fallback : ParseBool(v.str());
}

// "borderround" wins over "roundcorner". The size holds corner diameters: the drawing code halves
// it, so 8,8 gives a radius of 4. No attribute gives square corners.
SIZE RoundCornerOf(CControlUI& c) {
    CDuiString v = c.GetAttribute(L"borderround");
    if (v.IsEmpty()) v = c.GetAttribute(L"roundcorner");
    return v.IsEmpty() ? SIZE{} : ParseSize(v.str());
}

// Everything one paint needs: the target, the manager and the text context.
struct PaintContext {
    // The context borrows all three pointers; PaintTree fills them in and releases the Pango
    // context after the walk.
    cairo_t* cr = nullptr;
    CPaintManagerUI* pm = nullptr;
    PangoContext* pango = nullptr;
};

// ---- images ----------------------------------------------------------------

void DrawSurfacePart(cairo_t* cr, cairo_surface_t* img, double sx, double sy, double sw, double sh, double dx, double dy,
                     double dw, double dh, double alpha) {
    // Also catches the negative sizes that nine-part drawing produces when the corners are larger
    // than the image or the target, and keeps the scale below from dividing by zero.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // A sub-surface keeps the filter from reading the neighbouring parts of the image.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(img, sx, sy, sw, sh);
    cairo_save(cr);
    // The clip is set in target coordinates, so it has to come before the translate and scale.
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    // After this, one unit is one source pixel: a part 10 wide drawn 40 wide is scaled by 4.
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, part, 0, 0);
    // Unscaled parts are copied pixel for pixel; smoothing is used just when the size changes.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             (dw == sw && dh == sh) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Padding repeats the border pixels, so a stretched part does not fade to transparent along
    // its edges and neighbouring parts meet without a seam.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

// Draws an image text ("name.png" or "file='..' source='..' corner='..' dest='..'")
// into the control's rectangle. False when there is no such image.
bool DrawImageText(PaintContext& ctx, const RECT& rc, const CDuiString& text) {
    if (text.IsEmpty()) return false;
    const ImageInfo info = ParseImageText(text.str());
    // The surface belongs to the image cache and must not be destroyed here.
    cairo_surface_t* img = GetSkinImage(info.file);
    if (!img) return false;
    const int iw = cairo_image_surface_get_width(img);
    const int ih = cairo_image_surface_get_height(img);
    RECT src{0, 0, iw, ih};
    // An empty source rectangle is ignored and the whole image is used, while one that lies wholly
    // outside the image counts as no image and returns false.
    if (info.hasSource && !Empty(info.source)) src = Intersect(info.source, src);
    if (Empty(src)) return false;
    RECT dst = rc;
    // The target is given relative to the control's corner. Cutting it to the control shrinks the
    // area the source is scaled into; it does not crop the picture. A dest 0..100 wide in a
    // control 80 wide shows the full source squeezed into 80.
    if (info.hasDest) {
        dst = RECT{rc.left + info.dest.left, rc.top + info.dest.top, rc.left + info.dest.right, rc.top + info.dest.bottom};
        dst = Intersect(dst, rc);
    }
    // The image exists but has no room, so this is true: callers that try the next image or draw a
    // substitute on false must not do so here.
    if (Empty(dst)) return true;
    const double alpha = info.fade / 255.0;
    const RECT& k = info.corner;
    if (k.left == 0 && k.top == 0 && k.right == 0 && k.bottom == 0) {
        DrawSurfacePart(ctx.cr, img, src.left, src.top, src.Width(), src.Height(), dst.left, dst.top, dst.Width(),
                        dst.Height(), alpha);
        return true;
    }
    // Nine parts: corners keep their size, edges stretch along, the middle both ways.
    const double sx[4] = {double(src.left), double(src.left + k.left), double(src.right - k.right), double(src.right)};
    const double sy[4] = {double(src.top), double(src.top + k.top), double(src.bottom - k.bottom), double(src.bottom)};
    const double dx[4] = {double(dst.left), double(dst.left + k.left), double(dst.right - k.right), double(dst.right)};
    const double dy[4] = {double(dst.top), double(dst.top + k.top), double(dst.bottom - k.bottom), double(dst.bottom)};
    // Column c runs from boundary c to c + 1, rows likewise. With a source 30 wide, corners of 10
    // and a target 100 wide, source columns 0, 10, 20, 30 land on 0, 10, 90, 100, so just the
    // middle one stretches. Parts with no room left are skipped in DrawSurfacePart.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            DrawSurfacePart(ctx.cr, img, sx[c], sy[r], sx[c + 1] - sx[c], sy[r + 1] - sy[r], dx[c], dy[r],
                            dx[c + 1] - dx[c], dy[r + 1] - dy[r], alpha);
        }
    }
    return true;
}

// ---- text ------------------------------------------------------------------

struct TextLook {
    // A negative index selects the manager's default font.
    int font = -1;
    DWORD color = 0;
    UINT style = 0;          // DT_CENTER / DT_RIGHT / DT_VCENTER / DT_BOTTOM
    bool multiline = false;
    // When this is off, a single line is laid out without a width and DrawText aligns it itself.
    bool ellipsis = true;
    bool shrink = false;     // a line that does not fit tries smaller sizes before the ellipsis
};

// The caller frees the description. An unknown or unused font index, an empty name or a size of
// zero or less falls back to DejaVu Sans and 12, each on its own, so a font without a name still
// keeps its size and weight.
PangoFontDescription* FontFor(CPaintManagerUI& pm, int index) {
    std::wstring family = L"DejaVu Sans";
    int size = 12;
    bool bold = false, italic = false;
    if (index < 0) index = pm.GetDefaultFontIndex();
    if (TFontInfoUI* f = pm.GetFontInfo(index); f && f->bInUse) {
        if (!f->sFontName.IsEmpty()) family = f->sFontName.str();
        size = f->iSize > 0 ? f->iSize : 12;
        bold = f->bBold;
        italic = f->bItalic;
    }
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, text::WideToUtf8(family).c_str());
    // An absolute size is in device units (pixels on these surfaces), not points, so text does not
    // grow with the screen's resolution setting.
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

bool FontUnderlined(CPaintManagerUI& pm, int index) {
    if (index < 0) index = pm.GetDefaultFontIndex();
    TFontInfoUI* f = pm.GetFontInfo(index);
    return f && f->bInUse && f->bUnderline;
}

// Builds the layout that both drawing and measuring use. A width or height of zero or less means
// no limit, which is how PaintEdit measures the full text. The caller owns the layout and must
// unref it.
PangoLayout* MakeLayout(PaintContext& ctx, const std::wstring& text, const TextLook& look, int width, int height) {
    PangoLayout* layout = pango_layout_new(ctx.pango);
    PangoFontDescription* font = FontFor(*ctx.pm, look.font);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    const std::string utf8 = text::WideToUtf8(text);
    // Pango takes the length in UTF-8 bytes, not in characters.
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    if (FontUnderlined(*ctx.pm, look.font)) {
        PangoAttrList* attrs = pango_attr_list_new();
        // The list takes over the attribute, and the layout holds its own reference to the list,
        // so just the list's local reference is dropped below.
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    if (width > 0) pango_layout_set_width(layout, width * PANGO_SCALE);
    // Left alignment follows the paragraph's direction, so right-to-left text
    // starts at the right edge.
    pango_layout_set_auto_dir(layout, TRUE);
    pango_layout_set_alignment(layout, (look.style & DT_CENTER) ? PANGO_ALIGN_CENTER
                                       : (look.style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                 : PANGO_ALIGN_LEFT);
    if (look.multiline) {
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // With a height set, Pango wraps as many lines as fit and puts the ellipsis on the last
        // one.
        if (look.ellipsis && height > 0) {
            pango_layout_set_height(layout, height * PANGO_SCALE);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
    } else {
        // Keeps line breaks inside the text from starting a second line.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        if (width > 0) pango_layout_set_ellipsize(layout, look.ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
        // Takes back the width set above. DrawText recognises an unbounded line by this negative
        // width.
        if (!look.ellipsis) pango_layout_set_width(layout, -1);
    }
    return layout;
}

// Draws text inside rc; returns the logical extent of the drawn layout.
PangoRectangle DrawText(PaintContext& ctx, const RECT& rc, const std::wstring& text, const TextLook& look) {
    // Stays all zero when nothing is drawn (empty text, empty rectangle or a fully transparent
    // colour), so callers that use the extent have to handle empty text themselves.
    PangoRectangle ext{};
    if (text.empty() || Empty(rc) || (look.color >> 24) == 0) return ext;
    PangoLayout* layout = MakeLayout(ctx, text, look, static_cast<int>(rc.Width()), static_cast<int>(rc.Height()));
    if (look.shrink && !look.multiline && pango_layout_is_ellipsized(layout)) {
        // Short labels on small keys: down to three quarters of the size (9 px at least).
        PangoFontDescription* font = pango_font_description_copy(pango_layout_get_font_description(layout));
        const int size = pango_font_description_get_size(font) / PANGO_SCALE;
        // Stops at the first size that fits. Size 16 tries 15 down to 12; size 12 tries 11, 10 and
        // 9; size 9 tries nothing. If none fits, the smallest size tried keeps its ellipsis.
        for (int s = size - 1; s >= std::max(9, size * 3 / 4) && pango_layout_is_ellipsized(layout); --s) {
            pango_font_description_set_absolute_size(font, s * PANGO_SCALE);
            pango_layout_set_font_description(layout, font);
        }
        pango_font_description_free(font);
    }
    pango_layout_get_pixel_extents(layout, nullptr, &ext);
    // Vertical placement is ours, since Pango starts at the top. Multi-line text without a
    // vertical style stays there.
    double y = rc.top;
    if (look.style & DT_VCENTER) y = rc.top + (rc.Height() - ext.height) / 2.0;
    else if (look.style & DT_BOTTOM) y = rc.bottom - ext.height;
    else if (!look.multiline) y = rc.top + (rc.Height() - ext.height) / 2.0;   // one line sits in the middle
    double x = rc.left;
    // Pango aligns within the layout's width, so without one the position has to be worked out
    // from the measured extent.
    if (pango_layout_get_width(layout) < 0) {
        // Unbounded line (no ellipsis): place it ourselves.
        const bool rtl = pango_layout_get_direction(layout, 0) == PANGO_DIRECTION_RTL;
        if (look.style & DT_CENTER) x = rc.left + (rc.Width() - ext.width) / 2.0;
        else if ((look.style & DT_RIGHT) || rtl) x = rc.right - ext.width;
        // Compensates for an extent that does not start at zero, so the text's logical left edge
        // lands on x.
        x -= ext.x;
    }
    cairo_save(ctx.cr);
    // An unbounded line can be wider than the rectangle; the clip cuts what sticks out.
    cairo_rectangle(ctx.cr, rc.left, rc.top, rc.Width(), rc.Height());
    cairo_clip(ctx.cr);
    SetColor(ctx.cr, look.color);
    cairo_move_to(ctx.cr, std::round(x), std::round(y));
    pango_cairo_show_layout(ctx.cr, layout);
    cairo_restore(ctx.cr);
    // Moves the extent from layout to drawing coordinates with the same rounding as the text
    // itself. PaintEdit places its caret at x + width of this result.
    ext.x += static_cast<int>(std::round(x));
    ext.y += static_cast<int>(std::round(y));
    g_object_unref(layout);
    return ext;
}

// Padding larger than the control gives an empty rectangle, in which DrawText draws nothing.
RECT TextRect(CLabelUI& label) {
    RECT rc = label.GetPos();
    const RECT pad = label.GetTextPadding();
    return RECT{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
}

DWORD DefaultTextColor(CPaintManagerUI& pm) {
    const CDuiString v = pm.GetWindowAttribute(L"defaultfontcolor");
    return v.IsEmpty() ? 0xFF000000u : ParseColor(v.str());
}

// ---- control parts ----------------------------------------------------------

void FillBackground(PaintContext& ctx, const RECT& rc, DWORD color, SIZE round) {
    if ((color >> 24) == 0 || Empty(rc)) return;
    SetColor(ctx.cr, color);
    RoundRectPath(ctx.cr, rc.left, rc.top, rc.Width(), rc.Height(), round.cx / 2.0, round.cy / 2.0);
    cairo_fill(ctx.cr);
}

// The colour is chosen in this order: focus colour while focused, the border colour, then the
// caller's fallback. Once there is a colour the width defaults to 1, but a "bordersize" of 0 turns
// the border off even for the fallback.
void DrawBorder(PaintContext& ctx, CControlUI& c, const RECT& rc, DWORD fallbackColor) {
    DWORD color = AttrColor(c, L"bordercolor");
    if (c.IsFocused()) {
        if (DWORD f = AttrColor(c, L"focusbordercolor")) color = f;
    }
    if (!color) color = fallbackColor;
    long size = 0;
    if (CDuiString v = c.GetAttribute(L"bordersize"); !v.IsEmpty()) size = ParseLong(v.str());
    else if (color) size = 1;
    if (!color || size <= 0) return;
    const SIZE round = RoundCornerOf(c);
    SetColor(ctx.cr, color);
    cairo_set_line_width(ctx.cr, static_cast<double>(size));
    // A stroke is centred on its path, so the path is moved in by half the width. A border of 2
    // runs 1 px inside the edge and covers exactly the outer 2 px.
    const double h = size / 2.0;
    RoundRectPath(ctx.cr, rc.left + h, rc.top + h, rc.Width() - size, rc.Height() - size, round.cx / 2.0, round.cy / 2.0);
    cairo_stroke(ctx.cr);
}

// The state a clickable control shows.
struct StateLook {
    bool enabled = true;
    bool hot = false;
    bool pushed = false;
    bool selected = false;
    bool focused = false;
};

StateLook StateOf(CControlUI& c) {
    StateLook s;
    s.enabled = c.IsEnabled();
    s.hot = c.IsHot();
    s.pushed = c.IsPushed();
    s.focused = c.IsFocused();
    // static_cast checks nothing at run time, so the interface name and the type in each of these
    // pairs must be kept in step. Controls that are neither options nor list items are never
    // selected here.
    if (auto* o = static_cast<COptionUI*>(c.GetInterface(L"Option"))) s.selected = o->IsSelected();
    else if (auto* item = static_cast<IListItemUI*>(c.GetInterface(L"ListItem"))) s.selected = item->IsSelected();
    return s;
}

// The first image of the state's list that the control has and that exists.
bool DrawStateImage(PaintContext& ctx, CControlUI& c, const RECT& rc, const StateLook& s) {
    // Goes from the most specific image to the most general. A selected option being pushed tries
    // selectedpushedimage, selectedhotimage, selectedimage and then normalimage. Disabled is
    // tested first, so a disabled option does not show its selected image.
    std::vector<const wchar_t*> names;
    if (!s.enabled) names = {L"disabledimage"};
    else if (s.selected) {
        if (s.pushed) names.push_back(L"selectedpushedimage");
        if (s.hot || s.pushed) names.push_back(L"selectedhotimage");
        names.push_back(L"selectedimage");
    } else if (s.pushed) names = {L"pushedimage", L"hotimage"};
    else if (s.hot) names = {L"hotimage"};
    else if (s.focused) names = {L"focusedimage"};
    names.push_back(L"normalimage");
    for (const wchar_t* n : names) {
        if (DrawImageText(ctx, rc, c.GetImage(n))) return true;
    }
    return false;
}

// Background colour of a clickable control in its state: the skin's colour for
// that state, or the normal colour lightened when hot and darkened when pushed.
DWORD StateBkColor(CControlUI& c, const StateLook& s) {
    DWORD normal = c.GetBkColor();
    // The selected colour replaces the normal one first, so the disabled, pushed and hot cases
    // below start from it.
    if (s.selected) {
        DWORD sel = 0;
        if (auto* o = static_cast<COptionUI*>(c.GetInterface(L"Option"))) sel = o->GetSelectedBkColor();
        if (!sel) sel = AttrColor(c, L"selectedbkcolor");
        if (sel) normal = sel;
    }
    if (!s.enabled) {
        if (DWORD d = AttrColor(c, L"disabledbkcolor")) return d;
        return normal;
    }
    // Tested before hot, so a control that is both shows as pushed.
    if (s.pushed) {
        if (DWORD p = AttrColor(c, L"pushedbkcolor")) return p;
        // A transparent control has nothing to darken and stays transparent, so no black box
        // appears behind it.
        return (normal >> 24) ? Tint(normal, -0.18) : 0;
    }
    if (s.hot) {
        // A selected control ignores "hotbkcolor": without a "selectedhotbkcolor" of its own its
        // selected colour is lightened.
        if (DWORD h = AttrColor(c, s.selected ? L"selectedhotbkcolor" : L"hotbkcolor")) return h;
        if (DWORD h = AttrColor(c, L"hotbkcolor"); h && !s.selected) return h;
        return (normal >> 24) ? Tint(normal, 0.10) : 0;
    }
    return normal;
}

// Later steps override earlier ones: own colour, selected, pushed or hot, focused, and finally
// disabled. A result of 0 means that no colour is set and leaves the choice to the caller.
DWORD StateTextColor(CControlUI& c, const StateLook& s) {
    DWORD color = c.GetTextColor();
    if (auto* o = static_cast<COptionUI*>(c.GetInterface(L"Option")); o && s.selected) {
        if (DWORD t = o->GetSelectedTextColor()) color = t;
    }
    if (auto* b = static_cast<CButtonUI*>(c.GetInterface(L"Button"))) {
        // The pushed colour applies to selected options too, the hot colour does not.
        if (s.pushed && b->GetPushedTextColor()) color = b->GetPushedTextColor();
        else if (s.hot && b->GetHotTextColor() && !s.selected) color = b->GetHotTextColor();
    }
    if (s.focused) {
        if (DWORD f = AttrColor(c, L"focusedtextcolor")) color = f;
    }
    if (!s.enabled) {
        DWORD d = 0;
        if (auto* l = static_cast<CLabelUI*>(c.GetInterface(L"Label"))) d = l->GetDisabledTextColor();
        // Without a disabled colour the text keeps its colour at about half opacity: 0xFF112233
        // becomes 0x80112233. A disabled control thus never returns 0, and the callers' fallbacks
        // for 0 do not run.
        color = d ? d : (color & 0x00FFFFFFu) | 0x80000000u;
    }
    return color;
}

TextLook LabelTextLook(PaintContext& ctx, CLabelUI& label, DWORD color) {
    TextLook look;
    look.font = label.GetFont();
    // A colour of 0 stands for "none set" and takes the window's default.
    look.color = color ? color : DefaultTextColor(*ctx.pm);
    look.style = label.GetTextStyle();
    // Buttons centre their text unless the skin says otherwise, and make it a
    // little smaller rather than cut it.
    if (label.GetInterface(L"Button") && label.GetAttribute(L"align").IsEmpty()) look.style |= DT_CENTER;
    look.shrink = label.GetInterface(L"Button") != nullptr;
    const bool isText = label.GetInterface(L"Text") != nullptr;
    // Text controls wrap unless "multiline" says no, other labels wrap on request. "wordbreak" can
    // turn wrapping on but not off.
    look.multiline = AttrBool(label, L"multiline", isText) || AttrBool(label, L"wordbreak", false);
    look.ellipsis = AttrBool(label, L"endellipsis", true);
    return look;
}

// ---- control kinds -----------------------------------------------------------

void PaintCommon(PaintContext& ctx, CControlUI& c, const RECT& rc, DWORD bk) {
    // The colour goes under the image so that it shows through transparent pixels. The border is
    // left to the callers, because it belongs on top of whatever they add.
    FillBackground(ctx, rc, bk, RoundCornerOf(c));
    DrawImageText(ctx, rc, c.GetBkImage());
}

void PaintLabelLike(PaintContext& ctx, CControlUI& c, const RECT& rc) {
    const StateLook s = StateOf(c);
    const bool clickable = c.GetInterface(L"Button") != nullptr || c.GetInterface(L"ListItem") != nullptr;
    DWORD bk = clickable ? StateBkColor(c, s) : c.GetBkColor();
    if (auto* item = static_cast<IListItemUI*>(c.GetInterface(L"ListItem"))) {
        // List items take the list's item colours when they have none of their own.
        CControlUI* owner = c.GetParent();
        // A row's own visible colour wins. Otherwise the list's colour for the state is taken,
        // then its general item colour; a selected row for which both are missing or transparent
        // gets a light blue at a quarter opacity, so the selection can still be seen.
        if (!(bk >> 24) && owner) {
            if (s.selected) bk = AttrColor(*owner, L"itemselectedbkcolor");
            else if (s.hot) bk = AttrColor(*owner, L"itemhotbkcolor");
            if (!(bk >> 24)) bk = AttrColor(*owner, L"itembkcolor");
            if (!(bk >> 24) && s.selected) bk = 0x403B8EEAu;
        }
        (void)item;
    }
    PaintCommon(ctx, c, rc, bk);
    if (clickable) DrawStateImage(ctx, c, rc, s);
    auto* label = static_cast<CLabelUI*>(c.GetInterface(L"Label"));
    if (!label) {
        // Menu rows are list containers that carry a text of their own. A row
        // with controls inside (a tree node) shows its text through them, and
        // keeps the text only as its name.
        auto* inner = static_cast<IContainerUI*>(c.GetInterface(L"IContainer"));
        const std::wstring text = inner && inner->GetCount() > 0 ? std::wstring() : c.GetText().str();
        if (!text.empty()) {
            TextLook look;
            DWORD own = clickable ? StateTextColor(c, s) : c.GetTextColor();
            // Same rule as for the background: the list's text colour steps in when the row has
            // none, and the window's default after that.
            if (!own && c.GetParent()) own = AttrColor(*c.GetParent(), s.selected ? L"itemselectedtextcolor" : L"itemtextcolor");
            look.color = own ? own : DefaultTextColor(*ctx.pm);
            look.style = DT_VCENTER;
            // Rows without the label interface have no text padding to read, so fixed margins are
            // used, and the look keeps the default font.
            DrawText(ctx, RECT{rc.left + 12, rc.top, rc.right - 8, rc.bottom}, text, look);
        }
        return;
    }
    DrawImageText(ctx, rc, c.GetImage(L"foreimage"));
    RECT trc = TextRect(*label);
    // Controls that can't be clicked take a state colour just when disabled; hot or focused
    // colours do not apply to them.
    DWORD color = clickable ? StateTextColor(c, s) : (c.IsEnabled() ? c.GetTextColor() : StateTextColor(c, s));
    if (!color && c.GetInterface(L"ListItem") && c.GetParent()) {
        color = AttrColor(*c.GetParent(), s.selected ? L"itemselectedtextcolor" : L"itemtextcolor");
    }
    TextLook look = LabelTextLook(ctx, *label, color);
    if (auto* node = static_cast<CTreeNodeUI*>(c.GetInterface(L"TreeNode"))) {
        // Each level indents the text by 16 px, so a node at level 2 starts 32 px further in.
        // Background and images still span the whole row.
        trc.left += 16 * node->GetTreeLevel();
    }
    DrawText(ctx, trc, c.GetText().str(), look);
    DrawBorder(ctx, c, rc, 0);
}

// Check boxes and options without images get a drawn mark: a box with a tick, or a dot.
void PaintCheckMark(PaintContext& ctx, CControlUI& c, const RECT& rc, bool isCheck) {
    if (!c.GetImage(L"normalimage").IsEmpty() || !c.GetImage(L"selectedimage").IsEmpty()) return;
    if (c.GetBkColor() >> 24) return;   // a filled option is a tab or a push button
    const StateLook s = StateOf(c);
    auto* label = static_cast<CLabelUI*>(c.GetInterface(L"Label"));
    const double size = 14;
    // The mark is 14 px square, 1 px from the left edge and centred on the height.
    const double x = rc.left + 1, y = rc.top + (rc.Height() - size) / 2.0;
    const DWORD accent = 0xFF3B8EEAu;
    DWORD line = label && label->GetTextColor() ? label->GetTextColor() : DefaultTextColor(*ctx.pm);
    // Replaces the alpha with 0x99, so the outline has the text's colour at 60% and looks lighter
    // than the text.
    line = (line & 0x00FFFFFFu) | 0x99000000u;
    cairo_set_line_width(ctx.cr, 1.5);
    if (isCheck) {
        // Moved in by half the 1.5 px pen, so the stroked outline stays within the 14 px.
        RoundRectPath(ctx.cr, x + 0.75, y + 0.75, size - 1.5, size - 1.5, 3, 3);
        if (s.selected) {
            SetColor(ctx.cr, accent);
            // Filling uses up the path, so the white tick below starts a fresh one.
            cairo_fill(ctx.cr);
            cairo_set_source_rgb(ctx.cr, 1, 1, 1);
            cairo_set_line_width(ctx.cr, 2);
            cairo_move_to(ctx.cr, x + 3.5, y + 7.5);
            cairo_line_to(ctx.cr, x + 6, y + 10);
            cairo_line_to(ctx.cr, x + 10.5, y + 4.5);
            cairo_stroke(ctx.cr);
        } else {
            SetColor(ctx.cr, s.hot ? accent : line);
            cairo_stroke(ctx.cr);
        }
    } else {
        cairo_arc(ctx.cr, x + size / 2, y + size / 2, size / 2 - 0.75, 0, 2 * M_PI);
        SetColor(ctx.cr, s.selected || s.hot ? accent : line);
        cairo_stroke(ctx.cr);
        if (s.selected) {
            cairo_arc(ctx.cr, x + size / 2, y + size / 2, 3.5, 0, 2 * M_PI);
            SetColor(ctx.cr, accent);
            cairo_fill(ctx.cr);
        }
    }
}

void PaintOption(PaintContext& ctx, CControlUI& c, const RECT& rc) {
    const bool isCheck = c.GetInterface(L"CheckBox") != nullptr;
    // The mark is drawn just for options with neither images nor a fill. The state's colour is
    // tested as well as the plain one, so an option with a colour for its present state is painted
    // by PaintLabelLike instead.
    const bool drawnMark = c.GetImage(L"normalimage").IsEmpty() && c.GetImage(L"selectedimage").IsEmpty() &&
                           !(c.GetBkColor() >> 24) && !(StateBkColor(c, StateOf(c)) >> 24);
    if (drawnMark) {
        auto* label = static_cast<CLabelUI*>(c.GetInterface(L"Label"));
        RECT pad = label->GetTextPadding();
        if (pad.left < 22) {
            // Leaves room for the drawn mark; the text padding is the skin's otherwise.
            PaintCheckMark(ctx, c, rc, isCheck);
            RECT trc = TextRect(*label);
            // The mark ends 15 px from the left edge, which leaves a gap of 7 px before the text.
            trc.left = rc.left + 22;
            const StateLook s = StateOf(c);
            TextLook look = LabelTextLook(ctx, *label, StateTextColor(c, s));
            // Centred or right-aligned text would drift away from its mark.
            look.style &= ~(DT_CENTER | DT_RIGHT);
            DrawText(ctx, trc, c.GetText().str(), look);
            return;
        }
    }
    PaintLabelLike(ctx, c, rc);
}

void PaintProgress(PaintContext& ctx, CControlUI& c, const RECT& rc) {
    auto& p = *static_cast<CProgressUI*>(c.GetInterface(L"Progress"));
    const SIZE round = RoundCornerOf(c);
    PaintCommon(ctx, c, rc, c.GetBkColor());
    // At least 1, so equal limits do not divide by zero.
    const int range = std::max(1, p.GetMaxValue() - p.GetMinValue());
    // The share filled: limits 0 and 200 with value 50 give 0.25, or 20 px of a bar 80 px wide.
    // Values outside the limits are held at the ends.
    const double frac = std::clamp(double(p.GetValue() - p.GetMinValue()) / range, 0.0, 1.0);
    RECT fore = rc;
    // A horizontal bar grows from the left, a vertical one from the bottom up.
    if (p.IsHorizontal()) fore.right = rc.left + std::lround(rc.Width() * frac);
    else fore.top = rc.bottom - std::lround(rc.Height() * frac);
    if (!Empty(fore)) {
        cairo_save(ctx.cr);
        // Image and colour are laid out over the whole control and cut to the filled part, so
        // progress uncovers the image instead of squeezing it and the rounded corners stay in
        // place.
        cairo_rectangle(ctx.cr, fore.left, fore.top, fore.Width(), fore.Height());
        cairo_clip(ctx.cr);
        if (!DrawImageText(ctx, rc, p.GetForeImage())) FillBackground(ctx, rc, p.GetForeColor(), round);
        cairo_restore(ctx.cr);
    }
    auto* label = static_cast<CLabelUI*>(c.GetInterface(L"Label"));
    DrawText(ctx, TextRect(*label), c.GetText().str(), LabelTextLook(ctx, *label, c.GetTextColor()));
}

void PaintSlider(PaintContext& ctx, CControlUI& c, const RECT& rc) {
    auto& sl = *static_cast<CSliderUI*>(c.GetInterface(L"Slider"));
    const StateLook s = StateOf(c);
    const SIZE thumb = sl.GetThumbSize();
    const bool horizontal = sl.IsHorizontal();
    const int range = std::max(1, sl.GetMaxValue() - sl.GetMinValue());
    const double frac = std::clamp(double(sl.GetValue() - sl.GetMinValue()) / range, 0.0, 1.0);
    const DWORD accent = sl.GetForeColor() ? sl.GetForeColor() : 0xFF3B8EEAu;
    const DWORD track = c.GetBkColor() ? c.GetBkColor() : 0xFF8A909Cu;
    // The track: the skin's images over the whole control, or a thin rounded bar.
    if (!DrawImageText(ctx, rc, c.GetBkImage())) {
        const double t = 4;
        if (horizontal) {
            const double y = rc.top + (rc.Height() - t) / 2.0;
            // The bar runs between the thumb's centre at either end of its travel, so the fill
            // ends under the middle of the thumb. In a slider 200 wide with a thumb of 20, half
            // way gives a bar from 10 to 190, a fill up to 100 and a thumb from 90 to 110.
            const double x0 = rc.left + thumb.cx / 2.0, x1 = rc.right - thumb.cx / 2.0;
            SetColor(ctx.cr, track);
            RoundRectPath(ctx.cr, x0, y, x1 - x0, t, 2, 2);
            cairo_fill(ctx.cr);
            SetColor(ctx.cr, accent, s.enabled ? 1.0 : 0.5);
            RoundRectPath(ctx.cr, x0, y, (x1 - x0) * frac, t, 2, 2);
            cairo_fill(ctx.cr);
        } else {
            const double x = rc.left + (rc.Width() - t) / 2.0;
            const double y0 = rc.top + thumb.cy / 2.0, y1 = rc.bottom - thumb.cy / 2.0;
            SetColor(ctx.cr, track);
            RoundRectPath(ctx.cr, x, y0, t, y1 - y0, 2, 2);
            cairo_fill(ctx.cr);
            SetColor(ctx.cr, accent, s.enabled ? 1.0 : 0.5);
            // Values grow upwards, so the fill is anchored at the lower end.
            RoundRectPath(ctx.cr, x, y1 - (y1 - y0) * frac, t, (y1 - y0) * frac, 2, 2);
            cairo_fill(ctx.cr);
        }
    } else if (!sl.GetForeImage().IsEmpty()) {
        RECT fore = rc;
        if (horizontal) fore.right = rc.left + std::lround(rc.Width() * frac);
        else fore.top = rc.bottom - std::lround(rc.Height() * frac);
        // Uncovers the fore image by clipping, as the progress bar does. This is reached just when
        // the skin's background image was drawn.
        cairo_save(ctx.cr);
        cairo_rectangle(ctx.cr, fore.left, fore.top, fore.Width(), fore.Height());
        cairo_clip(ctx.cr);
        DrawImageText(ctx, rc, sl.GetForeImage());
        cairo_restore(ctx.cr);
    }
    RECT th;
    if (horizontal) {
        // The travel is the control's length less the thumb, which keeps the thumb inside at both
        // ends.
        const long cx = rc.left + std::lround((rc.Width() - thumb.cx) * frac);
        const long cy = rc.top + (rc.Height() - thumb.cy) / 2;
        th = RECT{cx, cy, cx + thumb.cx, cy + thumb.cy};
    } else {
        const long cy = rc.bottom - thumb.cy - std::lround((rc.Height() - thumb.cy) * frac);
        const long cx = rc.left + (rc.Width() - thumb.cx) / 2;
        th = RECT{cx, cy, cx + thumb.cx, cy + thumb.cy};
    }
    // Null marks a state that does not apply; the first image that exists is drawn and ends the
    // function.
    const wchar_t* names[] = {s.pushed ? L"thumbpushedimage" : nullptr, (s.hot || s.pushed) ? L"thumbhotimage" : nullptr,
                              L"thumbimage"};
    for (const wchar_t* n : names) {
        if (n && DrawImageText(ctx, th, c.GetImage(n))) return;
    }
    const double r = std::min(th.Width(), th.Height()) / 2.0;
    cairo_arc(ctx.cr, th.left + th.Width() / 2.0, th.top + th.Height() / 2.0, r, 0, 2 * M_PI);
    cairo_set_source_rgb(ctx.cr, 1, 1, 1);
    // The path is kept so that the ring below follows the same circle.
    cairo_fill_preserve(ctx.cr);
    SetColor(ctx.cr, accent, s.enabled ? 1.0 : 0.5);
    cairo_set_line_width(ctx.cr, s.hot || s.pushed ? 3 : 2);
    cairo_stroke(ctx.cr);
}

void PaintEdit(PaintContext& ctx, CControlUI& c, const RECT& rc) {
    auto& e = *static_cast<CEditUI*>(c.GetInterface(L"Edit"));
    const StateLook s = StateOf(c);
    DWORD bk = c.GetBkColor();
    if (!s.enabled) {
        if (DWORD d = AttrColor(c, L"disabledbkcolor")) bk = d;
    }
    PaintCommon(ctx, c, rc, bk);
    DrawStateImage(ctx, c, rc, s);
    RECT trc = TextRect(e);
    // Each side without padding gets 6 px of its own, to keep the text off the border.
    if (trc.left == rc.left) trc.left += 6;
    if (trc.right == rc.right) trc.right -= 6;
    std::wstring text = c.GetText().str();
    TextLook look = LabelTextLook(ctx, e, s.enabled ? c.GetTextColor() : StateTextColor(c, s));
    // An edit shows one unbroken line and cuts it at the box, whatever the label attributes say;
    // an ellipsis would hide the end where typing happens.
    look.multiline = false;
    look.ellipsis = false;
    look.style = (look.style & (DT_CENTER | DT_RIGHT)) | DT_VCENTER;
    // The hint gives way as soon as the box has the focus, so that the caret stands in an empty
    // field. Without a colour of its own it takes the text's at half opacity.
    if (text.empty() && !s.focused) {
        TextLook tip = look;
        DWORD tc = AttrColor(c, L"tipvaluecolor");
        tip.color = tc ? tc : (look.color & 0x00FFFFFFu) | 0x80000000u;
        DrawText(ctx, trc, e.GetTipValue().str(), tip);
    } else {
        // Masks the text before it is measured, so the width test and the caret match the dots
        // that are drawn.
        if (e.IsPasswordMode()) text.assign(text.size(), L'\u25CF');
        // Typing goes to the end: when the text is wider than the box, its end stays in view.
        PangoLayout* layout = MakeLayout(ctx, text, look, -1, -1);
        PangoRectangle ext{};
        pango_layout_get_pixel_extents(layout, nullptr, &ext);
        g_object_unref(layout);
        // With text 300 wide in a box of 200, right alignment starts it 100 px left of the box,
        // where the clip hides it. This overrides the skin's centring.
        if (ext.width > trc.Width()) look.style = (look.style & ~DT_CENTER) | DT_RIGHT;
        if (s.focused) {
            // Caret after the last character, selection of the whole text when
            // the skin asks for it on focus.
            const long caretSpace = 2;
            RECT textArea = trc;
            // Text that touches the right edge would leave no room for the caret behind it.
            if (look.style & DT_RIGHT) textArea.right -= caretSpace;
            const PangoRectangle drawn = DrawText(ctx, textArea, text, look);
            // DrawText returns zeros for empty text, so the caret's place then comes from the
            // alignment alone.
            double cx = text.empty() ? ((look.style & DT_CENTER) ? (trc.left + trc.right) / 2.0
                                        : (look.style & DT_RIGHT) ? trc.right - caretSpace
                                                                  : trc.left)
                                     : drawn.x + drawn.width;
            // Keeps the 1 px caret inside the box when the text fills it.
            cx = std::min<double>(cx, trc.right - 1);
            SetColor(ctx.cr, look.color);
            cairo_rectangle(ctx.cr, std::round(cx), trc.top + (trc.Height() - 16) / 2.0, 1, 16);
            cairo_fill(ctx.cr);
        } else {
            DrawText(ctx, trc, text, look);
        }
    }
    // A focused edit gets a blue border even if the skin names no colour, unless its border size
    // is 0.
    DrawBorder(ctx, c, rc, s.focused ? 0xFF3B8EEAu : 0);
}

void PaintCombo(PaintContext& ctx, CControlUI& c, const RECT& rc) {
    const StateLook s = StateOf(c);
    PaintCommon(ctx, c, rc, StateBkColor(c, s));
    const bool hasImage = DrawStateImage(ctx, c, rc, s);
    RECT trc = rc;
    // The padding is read from the attribute text here, as this function does not use the label
    // interface. The default leaves 24 px on the right, and the arrow below takes up the stretch
    // from 18 to 10 px before the edge.
    if (CDuiString v = c.GetAttribute(L"textpadding"); !v.IsEmpty()) {
        const RECT pad = ParseRect(v.str());
        trc = RECT{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
    } else {
        trc.left += 8;
        trc.right -= 24;
    }
    TextLook look;
    look.font = c.GetFont();
    // State colours apply just when the combo has a text colour; otherwise it shows the window's
    // default in each state.
    look.color = c.GetTextColor() ? StateTextColor(c, s) : DefaultTextColor(*ctx.pm);
    look.style = DT_VCENTER;
    DrawText(ctx, trc, c.GetText().str(), look);
    // A skin's state image is taken to bring its own arrow.
    if (!hasImage) {
        // The drop-down arrow.
        const double ax = rc.right - 14, ay = rc.top + rc.Height() / 2.0;
        SetColor(ctx.cr, look.color);
        cairo_set_line_width(ctx.cr, 1.5);
        cairo_move_to(ctx.cr, ax - 4, ay - 2);
        cairo_line_to(ctx.cr, ax, ay + 2);
        cairo_line_to(ctx.cr, ax + 4, ay - 2);
        cairo_stroke(ctx.cr);
    }
    DrawBorder(ctx, c, rc, 0);
}

void PaintPalette(PaintContext& ctx, CControlUI& c, const RECT& rc) {
    auto& pal = *static_cast<CColorPaletteUI*>(c.GetInterface(L"ColorPalette"));
    // The field is cached for this size and stays with the cache, so it is not destroyed here.
    cairo_surface_t* field = GetPaletteField(static_cast<int>(rc.Width()), static_cast<int>(rc.Height()));
    if (field) {
        cairo_set_source_surface(ctx.cr, field, rc.left, rc.top);
        cairo_paint(ctx.cr);
    }
    // A ring where the selected colour lies on the field (hue across, brightness down).
    const DWORD rgb = pal.GetSelectColor();
    const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Hue counts in sixths of the colour circle: red 0, green 2, blue 4. Greys have no hue and sit
    // at the left edge.
    double hue = 0;
    if (mx > mn) {
        // Reds that lean to blue would come out negative, so 6 is added and the remainder taken:
        // ff0080 gives about -0.5, which becomes 5.5, near the right edge.
        if (mx == r) hue = std::fmod((g - b) / (mx - mn) + 6.0, 6.0);
        else if (mx == g) hue = (b - r) / (mx - mn) + 2;
        else hue = (r - g) / (mx - mn) + 4;
    }
    const double px = rc.left + hue / 6.0 * rc.Width();
    // The largest channel is the brightness: 1 lies on the top edge and black on the bottom one.
    // Saturation has no axis, so a pale and a full colour of the same hue and brightness share one
    // spot.
    const double py = rc.top + (1.0 - mx) * rc.Height();
    cairo_set_line_width(ctx.cr, 2);
    cairo_arc(ctx.cr, px, py, 5, 0, 2 * M_PI);
    cairo_set_source_rgb(ctx.cr, 1, 1, 1);
    // The path is kept for a thin dark line over the white ring, which makes it visible on light
    // and dark colours alike.
    cairo_stroke_preserve(ctx.cr);
    cairo_set_line_width(ctx.cr, 1);
    cairo_set_source_rgba(ctx.cr, 0, 0, 0, 0.5);
    cairo_stroke(ctx.cr);
    DrawBorder(ctx, c, rc, 0);
}

void PaintGif(PaintContext& ctx, CControlUI& c, const RECT& rc) {
    // Drawn first, as it shows through the transparent pixels of a frame.
    FillBackground(ctx, rc, c.GetBkColor(), RoundCornerOf(c));
    auto& anim = *static_cast<CGifAnimUI*>(c.GetInterface(L"GifAnim"));
    auto gif = anim.GetGif();
    if (gif && !gif->frames.empty()) {
        // The remainder keeps the index within the list if the image has fewer frames than the
        // counter; the test for an empty list above must stay, or this divides by zero.
        const auto& frame = gif->frames[static_cast<size_t>(anim.GetCurrentFrame()) % gif->frames.size()];
        // The frame's pixels stay with the decoded image while this surface lives.
        cairo_surface_t* s = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frame.pixels.data())), CAIRO_FORMAT_ARGB32,
            gif->width, gif->height, gif->width * 4);
        DrawSurfacePart(ctx.cr, s, 0, 0, gif->width, gif->height, rc.left, rc.top, rc.Width(), rc.Height(), 1.0);
        // The surface only borrows the pixels, with rows packed at width * 4 bytes, so this frees
        // the wrapper and leaves the frame alone.
        cairo_surface_destroy(s);
    }
    DrawBorder(ctx, c, rc, 0);
}

// Passed to the tree walk, which calls back for the controls and scroll bars. It keeps a reference
// to the context, so the context must outlive it.
class CairoPainter : public IPainter {
public:
    explicit CairoPainter(PaintContext& ctx) : ctx_(ctx) {}

    void PaintControl(CControlUI& c, const RECT& clip) override {
        const RECT rc = c.GetPos();
        // The visible part serves as test and clip only. The paint functions get the full
        // rectangle, or images and text would be laid out anew for each partly exposed area.
        const RECT vis = Intersect(rc, clip);
        if (Empty(vis)) return;
        cairo_save(ctx_.cr);
        cairo_rectangle(ctx_.cr, vis.left, vis.top, vis.Width(), vis.Height());
        cairo_clip(ctx_.cr);
        // The order is part of the logic: the first match wins, and edits, progress bars and
        // options are labels as well, so they must be tested before the label case. Put a new
        // specialised kind above the general ones.
        if (c.GetInterface(L"ColorPalette")) PaintPalette(ctx_, c, rc);
        else if (c.GetInterface(L"GifAnim")) PaintGif(ctx_, c, rc);
        else if (c.GetInterface(L"Slider")) PaintSlider(ctx_, c, rc);
        else if (c.GetInterface(L"Progress")) PaintProgress(ctx_, c, rc);
        else if (c.GetInterface(L"Edit")) PaintEdit(ctx_, c, rc);
        else if (c.GetInterface(L"Combo")) PaintCombo(ctx_, c, rc);
        else if (c.GetInterface(L"Option")) PaintOption(ctx_, c, rc);
        else if (c.GetInterface(L"Label") || c.GetInterface(L"ListItem")) PaintLabelLike(ctx_, c, rc);
        else {
            PaintCommon(ctx_, c, rc, c.GetBkColor());
            DrawBorder(ctx_, c, rc, 0);
        }
        cairo_restore(ctx_.cr);
    }

    // A thin thumb over the right edge; its length shows how much is in view.
    void PaintScrollBar(CControlUI& c, const RECT& clip, long pos, long range, long page) override {
        const RECT rc = c.GetPos();
        const RECT vis = Intersect(rc, clip);
        // No scroll range means that everything is in view, and no thumb is drawn.
        if (Empty(vis) || page <= 0 || range <= 0) return;
        const double width = 6, margin = 2;
        const double track = rc.Height() - 2 * margin;
        // The range is how far the content can move, so page + range is its full length. With a
        // track of 100, page 100 and range 300 the thumb is 25 long; the minimum of 24 keeps it
        // visible on long content.
        const double thumb = std::max(24.0, track * page / double(page + range));
        // The thumb travels over what it leaves free of the track: in that example position 150
        // puts it 37.5 px down.
        const double y = rc.top + margin + (track - thumb) * pos / double(range);
        DWORD colour = AttrColor(c, L"scrollbarcolor");
        if (!colour) colour = 0x808A909Cu;
        cairo_save(ctx_.cr);
        cairo_rectangle(ctx_.cr, vis.left, vis.top, vis.Width(), vis.Height());
        cairo_clip(ctx_.cr);
        SetColor(ctx_.cr, colour);
        RoundRectPath(ctx_.cr, rc.right - margin - width, y, width, thumb, width / 2, width / 2);
        cairo_fill(ctx_.cr);
        cairo_restore(ctx_.cr);
    }

private:
    PaintContext& ctx_;
};

} // namespace

// Paints the part of the tree inside the invalid rectangle, given in window coordinates. Fonts are
// registered before the font map is used, and the layout is brought up to date before positions
// are read.
void PaintTree(CPaintManagerUI& manager, cairo_t* cr, const RECT& invalid) {
    if (!cr) return;
    RegisterProgramFontsOnce();
    manager.EnsureLayout();
    CControlUI* root = manager.GetRoot();
    const SIZE client = manager.GetClientSize();
    const RECT area = Intersect(invalid, RECT{0, 0, client.cx, client.cy});
    if (!root || Empty(area)) return;
    PaintContext ctx;
    ctx.cr = cr;
    ctx.pm = &manager;
    ctx.pango = pango_font_map_create_context(ProgramFontMap());
    // Takes over the target's font options, resolution and transformation, so text is measured the
    // way this surface will show it.
    pango_cairo_update_context(cr, ctx.pango);
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
    cairo_clip(cr);
    CairoPainter painter(ctx);
    {
        // Held during the whole walk, so other threads that take this mutex can't change the tree
        // half way through. It is recursive, so controls may lock it again while they paint.
        Lock l(manager.Mutex());
        root->DoPaint(painter, area);
    }
    cairo_restore(cr);
    g_object_unref(ctx.pango);
}

// Paints each invalid rectangle on its own and returns the box around them all, for example
// 0,0,30,15 for 0,0,10,10 and 20,5,30,15. The box is empty when there was nothing to paint.
RECT PaintInvalidRegion(CPaintManagerUI& manager, cairo_t* cr) {
    manager.EnsureLayout();
    const std::vector<RECT> rects = manager.TakeInvalidRegion();
    RECT box{};
    for (const RECT& r : rects) {
        PaintTree(manager, cr, r);
        // The first rectangle is taken as it is; joining it with the zero box would stretch the
        // result to the window's origin.
        box = Empty(box) ? r : RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                                    std::max(box.bottom, r.bottom)};
    }
    return box;
}

// Paints the whole window, whatever is invalid, into a new surface that the caller must destroy.
// Null when either side of the window is below 1 or above 16384.
cairo_surface_t* RenderToImage(CPaintManagerUI& manager) {
    manager.EnsureLayout();
    const SIZE client = manager.GetClientSize();
    if (client.cx <= 0 || client.cy <= 0 || client.cx > 16384 || client.cy > 16384) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(client.cx),
                                                          static_cast<int>(client.cy));
    cairo_t* cr = cairo_create(surface);
    const SIZE round = manager.GetRoundCorner();
    // A new ARGB surface starts out transparent, so the corners outside this clip stay so.
    // PaintTree's own clip can narrow it but not widen it.
    if (round.cx > 0 && round.cy > 0) {
        RoundRectPath(cr, 0, 0, client.cx, client.cy, round.cx / 2.0, round.cy / 2.0);
        cairo_clip(cr);
    }
    PaintTree(manager, cr, RECT{0, 0, client.cx, client.cy});
    cairo_destroy(cr);
    // Completes pending drawing, so the caller may read the pixels directly.
    cairo_surface_flush(surface);
    return surface;
}

// False means that the window has no usable size or that the file could not be written; the
// surface is released in either case.
bool RenderToPng(CPaintManagerUI& manager, const std::string& path) {
    cairo_surface_t* surface = RenderToImage(manager);
    if (!surface) return false;
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

void RegisterProgramFonts() { RegisterProgramFontsNow(); }
// The cache owns the surfaces it hands out, so no image pointer may be kept across this call.
void ClearImageCache() { ClearSkinImages(); }

} // namespace ui
