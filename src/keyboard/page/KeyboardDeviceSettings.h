#pragma once
// The device-side image of the keyboard configuration: the apply worker fills it
// from the model, then has it turn one group of settings, or the whole current
// profile slot, into keyboard requests for the device link.
//
// Only the apply worker calls in, while the page's apply flag is set:
// g_keyboardRequest has no lock of its own.
#include "keyboard/model/KeyboardDataModel.h"
#include "keyboard/model/KeyNames.h"
#include "keyboard/page/KeyboardRequestEncoding.h"
#include "macro/MacroData.h"
#include "platform/Text.h"

#include <cstdint>
#include <map>
#include <vector>

class MacroStore;

class KeyboardDeviceSettings {
public:
    // The tables are sized from the start, so that a partial write before the
    // first full one finds no empty table.
    KeyboardDeviceSettings();

    // The bound macros' groups, copied from the store by PrepareAll and
    // PrepareSlot on the UI thread: the worker never reads the live store.
    const std::vector<MacroGroup>* groups = nullptr;
    // Images of the preset shortcut codes. Nothing fills it: those codes have
    // no function on the device rather than naming a macro that is not there.
    std::vector<MacroEntry> presetMacros;
    std::vector<std::vector<int>> knobCodes;           // [slot][position]
    std::vector<std::vector<int>> fnKnobCodes;
    bool fnLayer = false;
    std::vector<std::vector<int>> keyCodes;            // [slot][device key index]
    std::vector<std::vector<int>> bleFallbackCodes;
    std::vector<std::vector<CDuiString>> keyGroupGuids;
    std::vector<std::vector<CDuiString>> keyMacroGuids;
    std::vector<std::vector<int>> keyMemMacIds;
    std::vector<int> macroKeys;
    DeviceKeyEntry bulkEntries[BULK_KEY_ENTRIES]{};
    CDuiString changedKey;
    int keyIndex = -1;                                 // -1: the changed key has no device index
    bool keysOnly = false;
    int writeTimes = WRITE_TIMES_DEFAULT;
    std::uint8_t slot = 0;
    std::map<int, int> ledMap;
    int readLedMode = -1;
    std::uint8_t readColourMask = 0;
    std::uint8_t ledDeviceMode[LED_SET_COUNT] = {};
    int ledBrightness[LED_SET_COUNT] = {};
    std::uint8_t ledSpeed[LED_SET_COUNT] = {};
    int ledDirection[LED_SET_COUNT] = {};
    std::uint16_t ledModeMask = 0;
    int ledColours[LED_COLOR_SLOTS][LED_SET_COUNT] = {};
    std::uint8_t ledColourMask[LED_SET_COUNT] = {};
    std::uint16_t tags[PROFILE_TAG_COUNT] = {};
    int sleepMinutes = 0;
    // Device writes made, and those the device link reported as failed, since
    // the caller last cleared them: a profile tag may only be renewed for
    // changes that reached the device.
    int writesSent = 0;
    int writeFailures = 0;

    // The current slot's image and the entry of changedKey. The first call
    // builds the whole image, as PrepareAll would, when none was built yet.
    void PrepareSlot(const KeyboardDataModel& model, const MacroStore& macroStore, int profile);
    // Every per-slot table of both slots, their lighting and the four tags.
    void PrepareAll(const KeyboardDataModel& model, const MacroStore& macroStore, const KeyNameTable& keyNameTable);

    // Stages one request in g_keyboardRequest and writes it once: type 2 (kind
    // 1 tag, 2 current profile, 3 sleep time), 4 key, 5 knob, 9 lighting.
    // Always 0; a slot or key without a place on the device writes nothing.
    int BuildRequest(int type, int slot, int kind);
    // The full write of the current slot in the device's order, each request
    // writeTimes times; with keysOnly the knobs, keys and macros only.
    void InitApply();
    // One macro upload per key of macroKeys.
    void UploadMacros();
    // The entry of code for the key at keyIndex of slot into the request's
    // keyCode. A bound macro with something to play also writes the staged
    // request and stages the macro's upload, unless encodeOnly. 0 when a macro
    // or preset code has nothing to play (zero entry), else 1.
    int EncodeKeyFunction(int code, int slot, bool encodeOnly);

private:
    enum class Target { Key, Knob };
    struct BoundMacro {
        const MacroData* data = nullptr;
        std::uint8_t repeat = 0;
        std::uint8_t id = 0;
    };

    void SizeTables();
    // Copies the groups and macros that the key tables name into boundGroups_.
    void CopyBoundMacros(const MacroStore& macroStore);
    void FillChangedKey(const KeyboardDataModel& model);
    void FillAll(const KeyboardDataModel& model, const MacroStore& macroStore);
    void LightingStep(const KeyboardDataModel& model, int set);
    int Encode(int code, int s, int index, Target target, bool encodeOnly);
    // The macro a code plays at a key index; false when there is none.
    bool FindMacro(int code, int s, int index, BoundMacro& out) const;
    void StageKnob(int position, int code, int s);
    int Times() const;
    // Writes the staged request (bulk: the bulk key write) and counts the result.
    void Send(int bulk);

    bool prepared_ = false;
    std::vector<MacroGroup> boundGroups_;
};
