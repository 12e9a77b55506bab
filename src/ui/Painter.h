#pragma once
// Drawing a window's control tree with cairo and pango: into any cairo context
// (a window's surface) or into an image or a PNG file (tests, screenshots).
#include "ui/PaintManagerUI.h"

#include <cairo.h>

#include <string>

namespace ui {

// Paints the part of the manager's control tree inside invalid into cr, whose
// origin is the window's client origin. Children are clipped to their
// containers; invisible controls are not drawn.
void PaintTree(CPaintManagerUI& manager, cairo_t* cr, const RECT& invalid);

// Paints what the manager's invalid region holds, and empties it. Returns the
// bounding box of what was painted (empty when nothing was waiting).
RECT PaintInvalidRegion(CPaintManagerUI& manager, cairo_t* cr);

// The whole client area as a new ARGB image (the caller destroys it); corners
// outside the window's round corner stay transparent. Null when empty.
cairo_surface_t* RenderToImage(CPaintManagerUI& manager);

// The whole client area into a PNG file; false when it could not be written.
bool RenderToPng(CPaintManagerUI& manager, const std::string& path);

// Fonts in the program's res/Font folder become usable by their family name.
// Runs by itself before the first paint; call again after adding fonts.
void RegisterProgramFonts();

// Frees cached images (after a skin change).
void ClearImageCache();

} // namespace ui
