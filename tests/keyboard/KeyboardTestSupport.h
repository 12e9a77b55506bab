#pragma once
// Small builders shared by the keyboard model tests.
#include "keyboard/model/KBConfigDocument.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "platform/Files.h"
#include "support/TestHarness.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kbtest {

using nlohmann::json;

// A mode object with every value given.
inline json Mode(int sel, int bright, int speed, int dir, int colorBase = 0x100) {
    KBLedMode m;
    m.curSelMode = sel;
    m.brightnessValue = bright;
    m.frequencyValue = speed;
    m.directionSel = dir;
    for (int c = 0; c < LED_COLOR_SLOTS; ++c) m.colors[static_cast<size_t>(c)] = {c % 2, colorBase + c};
    return kbdoc::LedModeJson(m);
}

// 14 modes whose brightness is `bright` (mode m gets curselmode m).
inline json LedSet(int bright, int colorBase = 0x100) {
    json a = json::array();
    for (int m = 0; m < LED_MODE_COUNT; ++m) a.push_back(Mode(m, bright, 3, 0, colorBase));
    return a;
}

// The slot-array layout with as many slots as maps are given (the device
// folder's own files carry four).
inline json SlotArrayDocument(const std::vector<KeyMap>& maps, const KBLedSet* sets, int setCount, int ver, int cur) {
    json kb = json::object(), fn = json::object(), kbMac = json::object(), fnMac = json::object();
    for (const auto& [name, r0] : maps.front()) {
        const std::string n = kbdoc::KeyNameToJson(name);
        for (const auto& m : maps) {
            const KeyRecord& r = m.at(name);
            kb[n].push_back(r.kbKey);
            fn[n].push_back(r.fnKey);
            kbMac[n].push_back(kbdoc::BindingJson("MemMacId", r.grpGuid, r.macGuid, r.memMacId));
            fnMac[n].push_back(kbdoc::BindingJson("FnMemMacId", r.fnGrpGuid, r.fnMacGuid, r.fnMemMacId));
        }
    }
    json leds = json::array();
    for (int s = 0; s < setCount; ++s) leds.push_back(kbdoc::LedSetJson(sets[s]));
    return json{{"KBconfig",
                 {{"KBKey", kb}, {"FnKey", fn}, {"KBKeyMacro", kbMac}, {"FnKeyMacro", fnMac}, {"KBled", leds},
                  {"KBmain", {{"ver", ver}, {"curporfile", cur}}}}}};
}

// A device folder "dev" under a temporary program folder.
class DeviceFolder {
public:
    DeviceFolder() : prog_(false) { testsupport::fs::create_directories(prog_.Path() / "dev" / "Config"); }
    CDuiString Path() const { return CDuiString(platform::FromFsPath(prog_.Path() / "dev")); }
    void Write(const std::string& name, const std::string& content) const { prog_.Write("dev/Config/" + name, content); }
    void WriteJson(const std::string& name, const json& doc) const { Write(name, doc.dump(4)); }
    std::string Read(const std::string& name) const { return prog_.Read("dev/Config/" + name); }
    CDuiString File(const std::string& name) const { return Path() + L"/Config/" + text::Utf8ToWide(name); }
    const testsupport::fs::path& Root() const { return prog_.Path(); }

private:
    testsupport::TempProgramFolder prog_;
};

// Number of lines the readers wrote to the standard output stream.
inline size_t ConsoleLines(const platform::DiagnosticsCapture& cap) { return cap.Texts().size(); }

} // namespace kbtest
