/*
 * Keeps the process-wide store behind skin painting: decoded images, animations, generated palette
 * fields and the Pango font map. One mutex guards all of it and is not recursive, so code that
 * holds it must not call another function here that locks it. Skin lookups share one cached search
 * over two folders, and a miss is remembered until the skin images are cleared. Registering font
 * files with fontconfig, or a reported font change, drops the font map, and the next request for
 * it builds a new one.
 */
#include "ui/PaintResources.h"

#include "platform/Fonts.h"
#include "ui/PaintManagerUI.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace ui {
namespace {

namespace fs = std::filesystem;

struct Resources {
    std::mutex mutex;
    std::map<std::string, cairo_surface_t*> images;   // null: known to be missing
    std::map<std::string, std::shared_ptr<const GifImage>> gifs;
    std::map<std::pair<int, int>, cairo_surface_t*> fields;
    // Folders already scanned for fonts, as UTF-8 paths.
    std::set<std::string> fontFolders;
    PangoFontMap* fontMap = nullptr;
};

Resources& R() {
    // Not being a static object itself, it is still there when FontRelease locks its mutex during
    // exit.
    static Resources* r = new Resources;   // lives until the process ends
    return *r;
}

// Pango and cairo hold fontconfig's patterns; they let go before the font
// backend hands fontconfig's memory back at exit. Made after the backend, so
// it is destroyed before it.
struct FontRelease {
    FontRelease() { platform::GetFontBackend(); }
    ~FontRelease() {
        std::lock_guard<std::mutex> l(R().mutex);
        if (R().fontMap) g_object_unref(R().fontMap);
        R().fontMap = nullptr;
        for (auto& [path, s] : R().images) {
            if (s) cairo_surface_destroy(s);
        }
        R().images.clear();
        for (auto& [size, s] : R().fields) cairo_surface_destroy(s);
        R().fields.clear();
    }
};

std::string Utf8Path(const std::wstring& s) {
    std::wstring p = s;
    std::replace(p.begin(), p.end(), L'\\', L'/');
    return text::WideToUtf8(p);
}

cairo_surface_t* LoadPng(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo returns a surface in an error state, not null, so the status decides, and
    // the failed surface still has to be released.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// A file of the skin: in the skin folder, else in the program folder. The cache
// remembers what each path gave, missing files included.
template <class Value, class Load>
Value FindSkinFile(std::map<std::string, Value>& cache, const std::wstring& file, Load load) {
    if (file.empty()) return Value{};
    const std::string rel = Utf8Path(file);
    // The parts are joined without a separator, so both folder strings must end in one: "skin/"
    // and "img\a.png" give "skin/img/a.png". The full path is the cache key, so the same name
    // under another skin folder gets its own entry.
    const std::string candidates[] = {Utf8Path(CPaintManagerUI::GetResourcePath().str()) + rel,
                                      Utf8Path(CPaintManagerUI::GetInstancePath().str()) + rel};
    // Held while load runs, so a file is decoded once even if two threads ask together; a loader
    // must not lock this mutex.
    std::lock_guard<std::mutex> l(R().mutex);
    for (const std::string& path : candidates) {
        auto it = cache.find(path);
        if (it == cache.end()) it = cache.emplace(path, load(path)).first;
        // A null entry means this folder lacks a usable file, and the search moves on to the
        // program folder.
        if (it->second) return it->second;
    }
    return Value{};
}

} // namespace

// The cache keeps ownership: callers must not destroy the surface, and need their own cairo
// reference to use it past ClearSkinImages.
cairo_surface_t* GetSkinImage(const std::wstring& file) { return FindSkinFile(R().images, file, LoadPng); }

std::shared_ptr<const GifImage> GetSkinGif(const std::wstring& file) {
    return FindSkinFile(R().gifs, file, [](const std::string& path) -> std::shared_ptr<const GifImage> {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return nullptr;
        auto loaded = std::make_shared<GifImage>(LoadGif(path));
        // A GIF without frames is cached as missing, so the program folder's copy gets its turn.
        if (loaded->frames.empty()) return nullptr;
        return loaded;
    });
}

// Also forgets remembered misses, so files added since are found. Animations still held through a
// shared_ptr survive; palette fields stay, as they do not depend on the skin.
void ClearSkinImages() {
    std::lock_guard<std::mutex> l(R().mutex);
    R().gifs.clear();
    for (auto& [path, s] : R().images) {
        if (s) cairo_surface_destroy(s);
    }
    R().images.clear();
}

cairo_surface_t* GetPaletteField(int width, int height) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
    std::lock_guard<std::mutex> l(R().mutex);
    // Creates a null entry for a new size, which the code below fills; later calls return the same
    // surface, owned by the cache.
    auto& slot = R().fields[{width, height}];
    if (slot) return slot;
    slot = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards.
    cairo_surface_flush(slot);
    unsigned char* data = cairo_image_surface_get_data(slot);
    const int stride = cairo_image_surface_get_stride(slot);
    for (int y = 0; y < height; ++y) {
        // Brightness is 1 in the top row and 1/height in the bottom one, so the field never
        // reaches pure black.
        const double v = 1.0 - static_cast<double>(y) / height;
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < width; ++x) {
            // Full saturation: the same colours the palette picks (hue across, brightness down).
            const double h = 6.0 * x / width;
            // Picks one of six hue sectors, with f the position inside it. With width 360, x = 90
            // and y = 0, h is 1.5, so i = 1, f = 0.5 and q = 0.5, giving red 128, green 255, blue
            // 0.
            const int i = static_cast<int>(h) % 6;
            const double f = h - std::floor(h);
            const double p = 0, q = v * (1 - f), t = v * f;
            double r, g, b;
            switch (i) {
            case 0: r = v; g = t; b = p; break;
            case 1: r = q; g = v; b = p; break;
            case 2: r = p; g = v; b = t; break;
            case 3: r = p; g = q; b = v; break;
            case 4: r = t; g = p; b = v; break;
            default: r = v; g = p; b = q; break;
            }
            row[x] = (static_cast<std::uint32_t>(std::lround(r * 255)) << 16) |
                     (static_cast<std::uint32_t>(std::lround(g * 255)) << 8) | static_cast<std::uint32_t>(std::lround(b * 255));
        }
    }
    cairo_surface_mark_dirty(slot);
    return slot;
}

// The returned map is borrowed; a caller that keeps it past a font change needs its own reference.
PangoFontMap* ProgramFontMap() {
    static FontRelease release;
    std::lock_guard<std::mutex> l(R().mutex);
    if (!R().fontMap) {
        R().fontMap = pango_cairo_font_map_new();
    }
    return R().fontMap;
}

void FontsChanged() {
    std::lock_guard<std::mutex> l(R().mutex);
    if (R().fontMap) g_object_unref(R().fontMap);
    R().fontMap = nullptr;
}

void RegisterProgramFontsOnce() {
    const std::string folder = Utf8Path(CPaintManagerUI::GetInstancePath().str()) + "res/Font";
    {
        std::lock_guard<std::mutex> l(R().mutex);
        // The lock ends with this block because RegisterProgramFontsNow takes the same mutex.
        if (R().fontFolders.count(folder)) return;
    }
    RegisterProgramFontsNow();
}

void RegisterProgramFontsNow() {
    const std::string folder = Utf8Path(CPaintManagerUI::GetInstancePath().str()) + "res/Font";
    std::lock_guard<std::mutex> l(R().mutex);
    // Recorded before the scan, so a missing or empty folder also counts as done for
    // RegisterProgramFontsOnce.
    R().fontFolders.insert(folder);
    std::error_code ec;
    bool added = false;
    // A folder that cannot be opened sets ec, and the loop body never runs.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
        const std::string file = it->path().string();
        added |= FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    }
    // A new map sees the added fonts; layouts made later use it.
    if (added && R().fontMap) {
        // Released here directly, since FontsChanged would lock the mutex already held.
        g_object_unref(R().fontMap);
        R().fontMap = nullptr;
    }
}

} // namespace ui
