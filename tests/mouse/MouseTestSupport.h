/*
 * Builds temporary device folders and a sample mouse model, and turns a model into JSON or text. A
 * test fills a folder through Write, passes its path on as a CDuiString and inspects the result
 * with Read and Exists. Document lets the model write itself into an empty object, and Text dumps
 * that object, so whole models can be compared as strings.
 */
#pragma once
// Device folders and models shared by the mouse model tests.
#include "macro/MacroStore.h"
#include "mouse/MouseConfigFiles.h"
#include "mouse/MouseDataModel.h"
#include "platform/Files.h"
#include "support/TestHarness.h"

#include <nlohmann/json.hpp>

#include <string>

namespace mousetest {

using nlohmann::json;

// Device folders under a temporary program folder ("a", "b", ...).
class Folders {
public:
    Folders() : prog_(false) {}
    // Creates the Config folder below it first, so the returned path exists even if no file has
    // been written.
    CDuiString Folder(const std::string& name) const {
        testsupport::fs::create_directories(prog_.Path() / name / "Config");
        return CDuiString(platform::FromFsPath(prog_.Path() / name));
    }
    void Write(const std::string& folder, const std::string& file, const std::string& content) const {
        prog_.Write(folder + "/Config/" + file, content);
    }
    std::string Read(const std::string& folder, const std::string& file) const {
        return prog_.Read(folder + "/Config/" + file);
    }
    // Unlike Write and Read, this and the two path methods take a path from the program folder and
    // add no Config part.
    bool Exists(const std::string& rel) const { return testsupport::fs::exists(prog_.Path() / rel); }
    testsupport::fs::path Path(const std::string& rel) const { return prog_.Path() / rel; }
    CDuiString WidePath(const std::string& rel) const { return CDuiString(platform::FromFsPath(prog_.Path() / rel)); }

private:
    testsupport::TempProgramFolder prog_;
};

// A model whose every value differs from the defaults and from its neighbours,
// so a value read into the wrong place shows.
inline MouseDataModel DistinctModel() {
    MouseDataModel m;
    for (size_t i = 0; i < m.keyMaps.size(); ++i) {
        int n = 0;
        for (auto& [name, e] : m.keyMaps[i]) {
            e.code = static_cast<int>(i) * 20 + n++;
            // n has already been advanced, so this is the third entry. Profile 1 starts 20, 21,
            // macro, 23.
            if (n == 3) {
                e.code = MOUSE_MACRO_CODE_BASE;
                e.grpGuid = L"G" + std::to_wstring(i);
                e.macGuid = L"M" + std::to_wstring(i);
            }
        }
    }
    for (size_t p = 0; p < m.advanced.size(); ++p) {
        MouseAdvanced& a = m.advanced[p];
        a.currentDpiLevel = static_cast<int>(p) + 1;
        a.fireValue = 10 + static_cast<int>(p);
        a.reportRateOption = static_cast<int>(p);
        // Gears run on across profiles: 1 to 8 in profile 0, then from 9 in profile 1.
        for (size_t j = 0; j < a.dpiLevels.size(); ++j)
            a.dpiLevels[j] = DpiLevel{static_cast<int>(j % 2), static_cast<int>(p * 8 + j + 1), 0xFF000000u + static_cast<std::uint32_t>(p * 8 + j)};
    }
    for (size_t p = 0; p < m.ledModes.size(); ++p) {
        for (size_t k = 0; k < m.ledModes[p].size(); ++k) {
            MouseLedMode& mode = m.ledModes[p][k];
            // Record 0 holds the profile's selected mode, so it varies with p; the others hold
            // their own index.
            mode.curSelMode = k == 0 ? static_cast<int>(p) + 2 : static_cast<int>(k);
            mode.brightnessValue = 1 + static_cast<int>(k % 5);
            mode.frequencyValue = 1 + static_cast<int>(k % 7);
            mode.directionSel = static_cast<int>(p);
            // The colour tells its place: p 1, k 2, c 3 adds 1023.
            for (size_t c = 0; c < mode.colours.size(); ++c)
                mode.colours[c] = MouseLedColour{static_cast<int>(c % 2), 0x80000000u + static_cast<std::uint32_t>(p * 1000 + k * 10 + c)};
        }
    }
    m.ver = 7;
    m.curProfile = 2;
    return m;
}

inline json Document(const MouseDataModel& m) {
    json doc = json::object();
    m.ToJson(doc);
    return doc;
}

inline std::string Text(const MouseDataModel& m) { return DumpJsonFile(Document(m)); }

} // namespace mousetest
