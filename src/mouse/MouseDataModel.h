#pragma once
// One mouse's configuration: the description read from its device folder, the
// button functions of every profile with their macro bindings, DPI stages,
// report rate, fire value, lighting, and the power options from the preferences.
// The containers always have their full shape (4 x 13 buttons, 3 x 8 stages,
// 3 x 14 lighting modes of 7 colours), so no reader of the model meets a short
// vector, whatever the files held.
#include "mouse/MouseCodes.h"
#include "platform/Text.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

struct MouseKeyEntry {
    int defaultCode = 0;
    int code = 0;
    CDuiString displayName;
    CDuiString macGuid;
    CDuiString grpGuid;
};

// Button names are ASCII, so wide-text order is the ordinal UTF-16 order
// ("btn_MouseKey_Click10" before "btn_MouseKey_Click2").
using MouseKeyMap = std::map<CDuiString, MouseKeyEntry>;

struct DpiLevel {
    int enabled = 0;
    int value = 0;              // gear index 1..dpiGearCount; 0 stands for 1
    std::uint32_t colour = 0;   // 0xAARRGGBB
};

struct MouseAdvanced {
    std::vector<DpiLevel> dpiLevels = std::vector<DpiLevel>(MOUSE_DPI_STAGES);
    int fireValue = 0;
    int reportRateOption = 0;   // 0..3
    int currentDpiLevel = 0;    // 0..7
};

struct MouseLedColour {
    int enabled = 0;
    std::uint32_t colour = 0;   // 0xAARRGGBB
};

struct MouseLedMode {
    int curSelMode = 0;         // record 0: the profile's lighting mode 0..13
    int brightnessValue = 0;
    int frequencyValue = 0;
    int directionSel = 0;
    std::vector<MouseLedColour> colours = std::vector<MouseLedColour>(MOUSE_LED_COLOURS);
};

struct MouseFunctionName {
    CDuiString itemName;
    CDuiString displayName;
};

using MouseLedProfile = std::array<MouseLedMode, MOUSE_LED_MODES>;

class MouseDataModel {
public:
    MouseDataModel();

    // The device folder LoadMouseConfigFile last read the configuration for;
    // empty before. Nothing is written to a device, or saved, from a model that
    // was not loaded for it.
    CDuiString configFolder;
    // Set when that folder's MouseConfig.json exists but did not read completely:
    // the first save over it keeps it aside.
    mutable bool keepConfigFileOnSave = false;   // file bookkeeping, cleared by that save

    // Device description ([Config], [LEDMAP], [Chip<id>] of DeviceFeature.ini).
    int ledModeSwitchEnable = 0;
    int writeTimes = MOUSE_WRITE_TIMES_DEFAULT;
    std::map<int, int> ledMap;
    std::uint16_t ledModeMask = 0;
    int dpiGearCount = 0;
    int uiDpiStageCount = MOUSE_DPI_STAGES;
    std::map<int, CDuiString> gearLabels;
    std::map<int, int> gearValues;
    std::map<int, int> gearCodes;
    std::array<std::uint16_t, 8> remoteFirmwareVersion{};
    std::array<std::uint16_t, 16> remoteCustomVersion{};
    std::array<std::uint16_t, 8> dongleFirmwareVersion{};

    // Power options (res/Set.ini, the preferences window).
    int savePowerSelect = 0;
    int sleepTime = 0;
    int powerDownTime = 0;
    int straightLineCorrect = 0;
    int rippleControl = 0;
    int lodHeight = 0;

    // Configuration file.
    int ver = 0;
    int curProfile = 0;

    std::array<std::uint16_t, MOUSE_TAG_COUNT> profileTags{};
    int keyNum = 0;
    std::array<int, MOUSE_DEVICE_KEYS> keyMapIndex{};
    std::array<int, MOUSE_DEVICE_KEYS> keyDefaults{};

    std::vector<MouseKeyMap> keyMaps;
    MouseKeyMap keyMapTemplate;
    std::array<MouseAdvanced, MOUSE_PROFILE_COUNT> advanced{};
    std::array<MouseLedProfile, MOUSE_PROFILE_COUNT> ledModes{};

    int chipId = 0;
    std::map<int, MouseFunctionName> functionNames;

    // Reads the description from folder + "/Config/DeviceFeature.ini"; chipId
    // selects the [Chip<id>] section. Every field it owns is replaced, so nothing
    // of a previously read mouse stays.
    void ReadDeviceFeature(const CDuiString& folder);
    void FillKeyNames();
    CDuiString KeyNameForCode(int code) const;
    CDuiString ItemNameForCode(int code) const;
    // Adds the pop-up item "ItemValue<code>_<text>" with the text shown for it;
    // false (nothing added) when the name holds no code.
    bool AddFunctionItem(const CDuiString& itemName, const CDuiString& displayName);

    // The configuration document (MouseConfig.json without "MouseName").
    void ToJson(nlohmann::json& document) const;
    // Reads a document into the model. On the first error the text goes to the
    // debugger output, reading stops and what was read stays; false then.
    bool FromJson(const nlohmann::json& document);
    // Everything the configuration files hold back to its defaults, in full shape.
    void ResetConfiguration();
    // The thirteen buttons with code 0, "InitNull" and no binding.
    static MouseKeyMap BuildKeyMapTemplate();

    // Checked lookups for the users of indexes that came from files.
    int CurrentProfileIndex() const;                       // curProfile, or 0 outside 0..2
    int CurrentDpiValue(int stage) const;                  // gear index of a stage of the current profile
    int DeviceSlotOfButton(int button) const;              // 0..15, or -1 when the button has none
    int GearValue(int gear) const;                         // gear 0 stands for 1; 0 when absent
    int GearCode(int gear) const;
};
