#pragma once
// The device-side image of a mouse's configuration: the apply worker fills it
// from the model, then has it turn one group of settings, or the whole current
// profile, into mouse requests (g_mouseRequest) for the device link.
//
// Only the apply worker calls in, while the page's applying flag is set:
// g_mouseRequest has no lock of its own.
#include "device/DeviceKeyEntry.h"
#include "device/MacroImage.h"
#include "macro/MacroData.h"
#include "mouse/MouseCodes.h"
#include "platform/Text.h"

#include <cstdint>
#include <map>
#include <vector>

class MacroStore;
class MouseDataModel;

// Report interval in milliseconds of a report-rate option: 3 -> 1, 2 -> 2, 1 -> 4, else 8.
int MapReportRate(int option);

// The entry of a mouse function code that needs no macro upload; the macro
// kinds (100..110, 120 and up) carry keySlot as their third byte. Codes without
// a device function give the zero entry.
DeviceKeyEntry MouseFunctionEntry(int code, int keySlot);

// 0xAARRGGBB (model) to 0x00BBGGRR (image), whose bytes 1, 0, 2 go on the wire.
int MouseImageColour(std::uint32_t modelColour);

class MouseDeviceSettings {
public:
    MouseDeviceSettings();

    const std::vector<MacroGroup>* groups = nullptr;
    // Preset images of codes 103..110 and 100..102. Nothing fills them, so those
    // codes write their entry and upload nothing.
    std::vector<MacroEntry> shortcutMacros;
    std::vector<MacroEntry> mouseMacros;
    int keyCodes[MOUSE_PROFILE_COUNT][MOUSE_DEVICE_KEYS] = {};
    CDuiString uiGroupGuids[MOUSE_PROFILE_COUNT][MOUSE_DEVICE_KEYS];
    CDuiString uiMacroGuids[MOUSE_PROFILE_COUNT][MOUSE_DEVICE_KEYS];
    CDuiString keyGroupGuids[MOUSE_PROFILE_COUNT][MOUSE_DEVICE_KEYS];
    CDuiString keyMacroGuids[MOUSE_PROFILE_COUNT][MOUSE_DEVICE_KEYS];
    int currentKeyIndex = 0;
    int currentKeyPos = -1;      // -1: the button has no device slot
    int fireResendPending = 0;
    int keysOnly = 0;
    int keyCount = MOUSE_DEVICE_KEYS;
    int writeTimes = MOUSE_WRITE_TIMES_DEFAULT;
    int keyPositions[MOUSE_DEVICE_KEYS] = {};
    int dpiColours[MOUSE_DPI_STAGES][MOUSE_PROFILE_COUNT] = {};
    int dpiStageCodes[MOUSE_DPI_STAGES][MOUSE_PROFILE_COUNT] = {};
    int dpiEnabled[MOUSE_DPI_STAGES][MOUSE_PROFILE_COUNT] = {};
    int dpiValues[MOUSE_DPI_STAGES][MOUSE_PROFILE_COUNT] = {};
    std::uint8_t profile = 0;
    std::uint8_t currentDpiLevel[MOUSE_PROFILE_COUNT] = {};
    std::uint8_t reportRateCode[MOUSE_PROFILE_COUNT] = {};
    int fireValues[MOUSE_PROFILE_COUNT] = {};
    std::map<int, int> ledMap;
    int readLedMode = -1;
    int readDpiLevel = -1;
    int readReportRate = -1;
    std::uint8_t ledModeCode[MOUSE_PROFILE_COUNT] = {};
    int ledBrightness[MOUSE_PROFILE_COUNT] = {};
    std::uint8_t ledSpeed[MOUSE_PROFILE_COUNT] = {};
    int ledDirection[MOUSE_PROFILE_COUNT] = {};
    std::uint16_t ledModeMask = 0;
    int ledColours[MOUSE_LED_COLOURS][MOUSE_PROFILE_COUNT] = {};
    std::uint8_t ledColourMask[MOUSE_PROFILE_COUNT] = {};
    std::uint16_t profileTags[MOUSE_TAG_COUNT] = {};
    int sleepMinutes = 0;
    int powerDownMinutes = 0;
    int straightLineCorrect = 0;
    int rippleControl = 0;
    std::uint8_t lineByte = 0;
    int lodCode = 0;
    // Over Bluetooth LE no macro is uploaded: with this set, a full write gives
    // every macro button its factory function instead (in the image only, so the
    // user's binding survives for the next wired write).
    int bleMacroFallback = 0;
    int savePowerSelect = 0;
    // Writes made, and those the device refused, since the worker last cleared
    // them: it renews no tag for a write that did not arrive.
    int writeAttempts = 0;
    int writeFailures = 0;

    // Copies the model into the image; the model is only read.
    void FillFromModel(const MouseDataModel& model, const MacroStore* macroStore);
    // Stages one request in g_mouseRequest and writes it once: 2 configuration
    // (kind = sub-code 1 tag, 2 current profile, 3 sleep, 4 power-down, 5 line
    // byte, 6 lift-off), 3 report rate, 4 the key of currentKeyPos, 6 DPI stages,
    // 7 stage colours, 9 lighting. Always 0; anything else writes nothing.
    int BuildRequest(int type, int profile, int kind);
    // The entry of code into the request's keyCode. A macro with something to
    // upload writes the key request itself and leaves the upload staged. 0 when
    // a macro code has nothing to play, else 1.
    int EncodeMouseFunction(int code, int profile);
    // The full write of profile, each request writeTimes times.
    void InitApply();
    // Lighting mode, DPI stage and report rate as the device has them (HID).
    void ReadBack();
    void DisconnectBle();

private:
    int Write();
    void SendKey(int index);
    // The macro bound to the current key; null when its group or macro is gone.
    const MacroEntry* BoundMacro(int profile) const;
};
