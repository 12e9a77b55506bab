// Feeds arbitrary text to the readers of the mouse configuration document and
// of an exported file's device name. The writer is left to the unit tests: it
// only sees values the reader has already stored.
#include "macro/MacroStore.h"
#include "mouse/MouseConfigFiles.h"
#include "platform/Diagnostics.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::DiagnosticsCapture quiet;
    quiet.Clear();
    nlohmann::json doc;
    if (!ParseMouseDocument(std::string(reinterpret_cast<const char*>(data), size), doc)) return 0;

    MouseDataModel m;
    m.FromJson(doc);
    // Every index the reader stored must be usable as one.
    if (m.curProfile != m.CurrentProfileIndex()) __builtin_trap();
    for (const auto& a : m.advanced) {
        if (a.dpiLevels.size() != MOUSE_DPI_STAGES || a.currentDpiLevel < 0 || a.currentDpiLevel >= MOUSE_DPI_STAGES ||
            a.reportRateOption < 0 || a.reportRateOption >= MOUSE_REPORT_RATE_OPTIONS)
            __builtin_trap();
    }
    for (const auto& p : m.ledModes) {
        if (p[0].curSelMode < 0 || p[0].curSelMode >= MOUSE_LED_MODES) __builtin_trap();
    }
    if (m.keyMaps.size() != MOUSE_KEY_MAP_COUNT) __builtin_trap();
    if (doc.is_object() && doc.contains("MouseName")) {
        try {
            (void)ReadNameUnits(doc.at("MouseName"));
        } catch (const nlohmann::json::exception&) {
        }
    }
    return 0;
}
