// Feeds arbitrary text to every reader of the keyboard configuration documents.
#include "keyboard/model/KBConfigDocument.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "macro/MacroStore.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

struct Setup {
    std::filesystem::path dir;
    KeyboardDataModel base;
    Setup() {
        dir = std::filesystem::temp_directory_path() / ("kb_document_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Config");
        base.BuildDefaultKeyMap();
        base.keyMaps.assign(KEY_SLOT_COUNT, base.defaultKeyMap);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    static platform::DiagnosticsCapture quiet;
    quiet.Clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CDuiString folder(platform::FromFsPath(setup.dir));
    platform::WriteFileAtomic(setup.dir / "Config" / "KBConfig.json", text);

    KeyboardDataModel m = setup.base;
    MacroStore store;
    m.macroStore = &store;
    m.LoadSlotConfig(folder, false);
    m.LoadLedConfig(folder + L"/Config/KBConfig.json");
    m.ReadProfileFile(folder + L"/Config/KBConfig.json");
    try {
        const auto doc = nlohmann::json::parse(text);
        m.ImportSingleProfileJson(doc, 1);
        m.ImportAllSlotsJson(doc);
    } catch (const std::exception&) {
    }
    // Whatever was read must still build documents without fault.
    nlohmann::json out;
    m.BuildProfileJson(out);
    m.BuildAllSlotsExportJson(out);
    (void)kbdoc::DocumentText(out);
    return 0;
}
