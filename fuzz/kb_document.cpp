// Feeds arbitrary text to every reader of the keyboard configuration documents.
// The builders are left to the unit tests: in this build they would take most of
// every run, and they only see values that the readers have already checked.
#include "keyboard/model/KBConfigDocument.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "macro/MacroStore.h"
#include "platform/Diagnostics.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A few keys of the real table: every reader copies the default key map into
// each slot, and with the whole table that copying would dominate every run.
// Other names are skipped as unknown keys.
KeyboardDataModel BaseModel() {
    KeyboardDataModel m;
    m.BuildDefaultKeyMap();
    KeyMap few;
    for (const wchar_t* name : {L"btn_KBKey_A", L"btn_KBKey_B", L"btn_KBKey_Sleep"}) {
        auto it = m.defaultKeyMap.find(CDuiString(name));
        if (it == m.defaultKeyMap.end()) std::abort();
        few.insert(*it);
    }
    m.defaultKeyMap = std::move(few);
    m.keyMaps.assign(KEY_SLOT_COUNT, m.defaultKeyMap);
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const KeyboardDataModel base = BaseModel();
    static platform::DiagnosticsCapture quiet;
    quiet.Clear();
    nlohmann::json doc;
    if (!kbdoc::ParseDocument(std::string(reinterpret_cast<const char*>(data), size), doc)) return 0;

    KeyboardDataModel m = base;
    MacroStore store;
    m.macroStore = &store;
    m.ReadSlotConfigJson(doc, true);
    m.ReadSlotConfigJson(doc, false);
    m.ReadLedConfigJson(doc);
    m.ReadProfileJson(doc);
    m.ImportSingleProfileJson(doc, 1);
    m.ImportAllSlotsJson(doc);
    return 0;
}
