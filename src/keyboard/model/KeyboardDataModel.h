#pragma once
// The in-memory keyboard configuration behind the keyboard page: key assignments
// of every slot on both layers with their macro bindings, lighting per slot, the
// factory copies, a one-profile buffer and what the device folder describes.
// A plain record: the page, its panels, the apply worker and the encoder use the
// fields directly.
#include "keyboard/model/KeyboardCodes.h"
#include "platform/Text.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

class MacroStore;

inline constexpr int KEY_SLOT_COUNT = 4;
inline constexpr int LED_SET_COUNT = 3;
inline constexpr int DEVICE_SLOT_COUNT = 2;
inline constexpr int LED_MODE_COUNT = 14;
inline constexpr int LED_COLOR_SLOTS = 7;
inline constexpr int PROFILE_TAG_COUNT = 4;
inline constexpr int KEY_MATRIX_ROWS = 20;
inline constexpr int KEY_MATRIX_COLS = 8;
inline constexpr int WRITE_TIMES_DEFAULT = 4;
// Each request goes out at most this often (the mouse's bound): a larger value
// only makes one apply run for hours.
inline constexpr int WRITE_TIMES_MAX = 10;
inline constexpr int MACRO_BINDINGS_PER_SLOT = 24;
// matrixPos of a key that has no place in the key matrix.
inline constexpr const wchar_t* MATRIX_POS_NONE = L"Null1";

// Orders text by its UTF-16 code units, case-sensitive. wchar_t holds code
// points here, and characters above U+FFFF sort as surrogates (below U+E000).
struct Utf16Less {
    static bool Less(std::wstring_view a, std::wstring_view b);
    bool operator()(const CDuiString& a, const CDuiString& b) const { return Less(a.str(), b.str()); }
};

struct KeyRecord {
    int keyCode = 0;       // the key's own code (default table code or extra key "number")
    int kbKey = 0;         // base-layer function code
    CDuiString grpGuid;
    CDuiString macGuid;
    CDuiString text;
    int memMacId = 0;
    CDuiString matrixPos = MATRIX_POS_NONE;
    int fnKey = 0;         // Fn-layer function code, 0 = none
    CDuiString fnGrpGuid;
    CDuiString fnMacGuid;
    CDuiString fnText;
    int fnMemMacId = 0;
};

using KeyMap = std::map<CDuiString, KeyRecord, Utf16Less>;

struct KBLedColor {
    int enabled = 0;
    int color = 0;   // 0xRRGGBB; files hold it as an unsigned 32-bit number
};

// Always seven colour pairs: a cleared record holds seven {0, 0}, so nothing that
// walks the seven slots can run past a short list.
struct KBLedMode {
    int curSelMode = 0;       // in record 0 of a set: the slot's selected mode
    int brightnessValue = 0;
    int frequencyValue = 0;   // effect speed
    int directionSel = 0;
    std::array<KBLedColor, LED_COLOR_SLOTS> colors{};

    void Clear() { *this = KBLedMode{}; }
};

using KBLedSet = std::array<KBLedMode, LED_MODE_COUNT>;

inline void ClearLedSet(KBLedSet& set) {
    for (auto& m : set) m.Clear();
}

struct ExtKeyDef {
    int number = 0;   // the extra key's own code
    int map = 0;      // the code whose name it shows
};

struct MacroMemoryEntry {
    int memMacId = 0;
    CDuiString grpGuid;
    CDuiString macGuid;
    int useCount = 0;
};

class KeyboardDataModel {
public:
    int radioColorMode[2] = {0, 0};
    int radioColorSlot[2] = {0, 0};
    std::vector<KeyMap> keyMaps;        // KEY_SLOT_COUNT once loaded
    // The device folder whose configuration LoadSlotConfig (the user's file)
    // last read into keyMaps; empty before. Nothing is written to a device from
    // a model that was not loaded for it.
    CDuiString configFolder;
    std::vector<KeyMap> resetKeyMaps;   // KEY_SLOT_COUNT once loaded
    KBLedSet resetLedSets[LED_SET_COUNT]{};
    KeyMap bufKeyMap;
    KBLedSet bufLedSet{};
    int bufCurProfile = 0;
    KBLedSet importLedSets[2]{};
    bool exportSlotOverride = false;
    int exportSlot = 0;
    std::map<CDuiString, ExtKeyDef, Utf16Less> extKeys;
    std::vector<std::vector<MacroMemoryEntry>> macroMemLists =
        std::vector<std::vector<MacroMemoryEntry>>(KEY_SLOT_COUNT);
    KeyMap defaultKeyMap;
    std::map<CDuiString, int, Utf16Less> keyMatrix;
    int ver = 0;
    int curProfile = 0;
    int writeTimes = WRITE_TIMES_DEFAULT;
    std::uint16_t randomTags[PROFILE_TAG_COUNT] = {0, 0, 0, 0};
    std::map<int, int> ledMap;
    std::uint16_t ledModeMask = 0;
    int sleepTime = 0;
    int fnEn = 0;
    KBLedSet ledSets[LED_SET_COUNT]{};
    MacroStore* macroStore = nullptr;   // borrowed, set by the main window

    // Device folder (folder = the keyboard's resource folder, without "/Config").
    void LoadDeviceFeature(const CDuiString& folder);
    void LoadKeyMatrix(const CDuiString& folder);
    void LoadExtKeys(const CDuiString& folder);
    void BuildDefaultKeyMap();
    CDuiString MatrixPositionOfCode(int code) const;
    void RefreshMatrixPositions(bool reset);

    // Slot-array documents of the device folder. false when the file was missing
    // or not read to its end.
    bool LoadSlotConfig(const CDuiString& resPath, bool reset);
    bool LoadLedConfig(const CDuiString& path);
    // The same on a parsed document.
    bool ReadSlotConfigJson(const nlohmann::json& doc, bool reset);
    bool ReadLedConfigJson(const nlohmann::json& doc);

    // All-slots export and import.
    void BuildAllSlotsExportJson(nlohmann::json& out) const;
    bool ImportAllSlotsJson(const nlohmann::json& doc);

    // Single-profile documents.
    bool ReadProfileFile(const CDuiString& path);
    bool ReadProfileJson(const nlohmann::json& doc);   // the same on a parsed document
    void BuildProfileJson(nlohmann::json& out);
    void BuildProfileExportJson(nlohmann::json& out) const;
    bool ImportSingleProfileJson(const nlohmann::json& doc, int slot);

    // Writers; false when nothing was written (empty path, folder missing...).
    bool SaveProfileFile(const CDuiString& path);
    bool SaveProfileExportFile(const CDuiString& path) const;
    bool SaveAllSlotsExportFile(const CDuiString& path) const;

    // The key map of a slot for building documents: the default key map when the
    // slot does not exist (nothing loaded yet).
    const KeyMap& SlotKeyMapOrDefault(int slot) const;
};

// True when slot indexes a device slot (0..DEVICE_SLOT_COUNT-1).
inline bool IsDeviceSlot(int slot) { return slot >= 0 && slot < DEVICE_SLOT_COUNT; }
