#pragma once
// What the painter keeps between paints: images read from the skin folder, the
// colour field of palettes and the font map with the program's own fonts.
#include <cairo.h>
#include <pango/pango.h>

#include "ui/GifDecoder.h"

#include <memory>
#include <string>

namespace ui {

// The image file (relative to the skin folder, else to the program folder) as a
// cached ARGB surface owned by the cache; null when it is missing or unreadable.
cairo_surface_t* GetSkinImage(const std::wstring& file);
void ClearSkinImages();
// The GIF file, found the same way, decoded once; null when missing or unreadable.
std::shared_ptr<const GifImage> GetSkinGif(const std::wstring& file);

// Hue across, brightness down, for a palette of that size (cached).
cairo_surface_t* GetPaletteField(int width, int height);

// The font map text is laid out with; it knows the fonts of res/Font.
PangoFontMap* ProgramFontMap();
void RegisterProgramFontsOnce();   // for the current program folder
void RegisterProgramFontsNow();
// The set of fonts changed (a language font added or removed): text laid out
// from now on sees it.
void FontsChanged();

} // namespace ui
