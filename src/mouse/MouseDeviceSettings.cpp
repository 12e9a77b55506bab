/*
 * Turns the mouse model into device values and sends them item by item through one shared request
 * block. FillFromModel comes first: it takes a snapshot of all profiles, resolving buttons to
 * device slots and gears to values. InitApply then walks the items of the current profile, and
 * BuildRequest puts each into g_mouseRequest under the request mutex and writes it. Keys pass
 * through EncodeMouseFunction, which may send the key entry itself and leave a macro upload in the
 * block for the caller's write. ReadBack fetches the lighting mode, DPI stage and report rate from
 * the device.
 */
#include "mouse/MouseDeviceSettings.h"

#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "macro/MacroStore.h"
#include "mouse/MouseDataModel.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using E = DeviceKeyEntry;

constexpr std::uint8_t Low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

bool BleUp() { return g_bleConnected.load() != 0; }

// Despite the name, an index out of range becomes 0, not the nearest end: 9 with a count of 8
// gives 0, not 7.
int ClampIndex(int value, int count) { return value >= 0 && value < count ? value : 0; }

void PutEntry(DeviceRequest& r, const DeviceKeyEntry& e) { std::memcpy(r.keyCode, e.bytes.data(), 4); }

// The preset image a code uploads, or null when the program has none.
const MacroEntry* PresetFor(const std::vector<MacroEntry>& list, int index) {
    // The negative test must come first, as the cast would turn -1 into a huge index. The result
    // points into the list and holds only as long as the list is not changed.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(index)];
}

// Fills the block without sending it; the next write does that. It replaces the request type, so
// the key entry has to be written before this call or it would never go out.
void StageUpload(DeviceRequest& r, const MacroData& data, int slot) {
    r.type = REQ_MACRO;
    r.macroKnob = 0;
    r.sub = Low(slot);   // the device stores a button's macro under its slot
    r.macroIndex = static_cast<std::uint16_t>(slot);
    r.macro = data;
}

} // namespace

// Options 0 to 3 become 8, 4, 2 and 1, and an unknown option falls back to 8. ReadBack holds the
// reverse table, so the two must change together.
int MapReportRate(int option) {
    switch (option) {
    case 3: return 1;
    case 2: return 2;
    case 1: return 4;
    default: return 8;
    }
}

// Swaps red and blue and drops the alpha byte: 0xFF112233 becomes 0x00332211.
int MouseImageColour(std::uint32_t c) {
    return static_cast<int>(((c & 0xFF) << 16) | (((c >> 8) & 0xFF) << 8) | ((c >> 16) & 0xFF));
}

// keySlot matters only for the macro entries, which carry the slot their upload is stored under. A
// code with no case and outside the table yields a default entry. User macro codes are handled by
// EncodeMouseFunction before it gets here.
DeviceKeyEntry MouseFunctionEntry(int code, int keySlot) {
    const std::uint8_t slot = Low(keySlot);
    switch (code) {
    case 1: return E::Make(KEY_ENTRY_MOUSE, 0x01);    // left
    case 3: return E::Make(KEY_ENTRY_MOUSE, 0x02);    // right
    case 2: return E::Make(KEY_ENTRY_MOUSE, 0x04);    // middle
    case 4: return E::Make(KEY_ENTRY_MOUSE, 0x08);
    case 5: return E::Make(KEY_ENTRY_MOUSE, 0x10);
    case 6: return E::Make(KEY_ENTRY_DPI, 0x03);      // cycle
    case 11: return E::Make(KEY_ENTRY_DPI, 0x01);     // up
    case 12: return E::Make(KEY_ENTRY_DPI, 0x02);     // down
    case 10: return E::Make(KEY_ENTRY_REPORT_RATE, 0x03);
    case 16: return E::Make(KEY_ENTRY_LED, 0x04);
    case 17: return E::Make(KEY_ENTRY_LED, 0x02);
    case 53: return E::Make(KEY_ENTRY_LED, 0x03);
    case 20: case 21: return E::Make(KEY_ENTRY_LED, 0x01);
    case 50: return E::Make(KEY_ENTRY_PROFILE, 0x01);
    case 51: return E::Make(KEY_ENTRY_PROFILE, 0x02);
    case 22: return E::Make(KEY_ENTRY_PROFILE, 0x03);
    // The third byte is the profile index counted from 0, so code 25 selects index 2.
    case 23: case 24: case 25: case 26: return E::Make(KEY_ENTRY_PROFILE, 0x04, Low(code - 23));
    case 27: return E::Make(KEY_ENTRY_SYSTEM, 0x01);
    case 28: return E::Make(KEY_ENTRY_SYSTEM, 0x02);
    case 52: return E::Make(KEY_ENTRY_SYSTEM, 0x04);
    case 100: case 101: case 103: case 104: case 105: case 106: case 107: case 108: case 109: case 110:
        return E::Make(KEY_ENTRY_MACRO, 0x00, slot);
    case 102: return E::Make(KEY_ENTRY_MACRO, 0x01, slot);
    default: break;
    }
    // The position in this table is the code minus 29, so the entries must keep their order and
    // their number must match the range test below.
    static constexpr int kConsumer[] = {0x0223, 0x0183, 0x018A, 0x00E9, 0x00EA, 0x00B6,
                                        0x00B5, 0x00E2, 0x00CD, 0x0192, 0x00B7};   // codes 29..39
    if (code >= 29 && code <= 39) {
        const int usage = kConsumer[code - 29];
        // The usage is split low byte first: code 29 takes 0x0223 and sends 0x23, then 0x02.
        return E::Make(KEY_ENTRY_CONSUMER, Low(usage), Low(usage >> 8));
    }
    return {};
}

// -1 marks a button without a slot; a zero would direct keys to slot 0 before the first fill.
MouseDeviceSettings::MouseDeviceSettings() { std::fill(std::begin(keyPositions), std::end(keyPositions), -1); }

// Copies what the writes need, so a later change to the model reaches the device only after
// another fill. writeTimes and currentKeyIndex are not set here and keep the values they have on
// this object.
void MouseDeviceSettings::FillFromModel(const MouseDataModel& model, const MacroStore* macroStore) {
    savePowerSelect = model.savePowerSelect;
    // Minutes from the preferences file become seconds: no overflow on the way.
    sleepMinutes = std::clamp(model.sleepTime, 0, std::numeric_limits<int>::max() / 60);
    powerDownMinutes = std::clamp(model.powerDownTime, 0, std::numeric_limits<int>::max() / 60);
    straightLineCorrect = model.straightLineCorrect;
    rippleControl = model.rippleControl;
    // With both options at 1 the byte is 3: ripple control is bit 1 and straight-line correction
    // is bit 0.
    lineByte = Low(rippleControl * 2 + straightLineCorrect);
    // Chip 6 turns heights 0 and 1 into codes 0 and 2, chip 7 into 2 and 3; other heights pass
    // unchanged. Any other chip gets code 0.
    if (model.chipId == 6) lodCode = model.lodHeight == 0 ? 0 : model.lodHeight == 1 ? 2 : model.lodHeight;
    else if (model.chipId == 7) lodCode = model.lodHeight == 0 ? 2 : model.lodHeight == 1 ? 3 : model.lodHeight;
    else lodCode = 0;

    // The groups are borrowed, not copied, so the macro store must outlive every key write made
    // from this object.
    groups = macroStore ? &macroStore->groups : nullptr;
    profile = Low(model.CurrentProfileIndex());

    // With the fallback on, a macro button is sent over Bluetooth LE with its default function.
    // Without it the macro code stays, and InitApply passes that button over.
    const bool fallback = BleUp() && bleMacroFallback;
    int codes[MOUSE_PROFILE_COUNT][MOUSE_DEVICE_KEYS] = {};
    for (int p = 0; p < MOUSE_PROFILE_COUNT; ++p) {
        for (int n = 0; n < MOUSE_DEVICE_KEYS; ++n) {
            // Cleared before the map is read, because a button absent from the map is not visited
            // and would keep the GUIDs of an earlier fill.
            uiGroupGuids[p][n] = CDuiString();
            uiMacroGuids[p][n] = CDuiString();
        }
        if (static_cast<size_t>(p) >= model.keyMaps.size()) continue;
        for (const auto& [name, entry] : model.keyMaps[static_cast<size_t>(p)]) {
            const int n = MouseButtonIndex(name.str());
            if (n < 0 || n >= MOUSE_DEVICE_KEYS) continue;
            codes[p][n] = fallback && IsMouseMacroCode(entry.code) ? entry.defaultCode : entry.code;
            uiGroupGuids[p][n] = entry.grpGuid;
            uiMacroGuids[p][n] = entry.macGuid;
        }
    }

    // A button without a slot, or one beyond the device's keys, is written nowhere;
    // nothing of an earlier fill or another mouse may stand in for it.
    keyCount = std::clamp(model.keyNum, 0, MOUSE_DEVICE_KEYS);
    std::fill(std::begin(keyPositions), std::end(keyPositions), -1);
    currentKeyPos = -1;
    for (int p = 0; p < MOUSE_PROFILE_COUNT; ++p) {
        for (int s = 0; s < MOUSE_DEVICE_KEYS; ++s) {
            keyCodes[p][s] = 0;
            keyGroupGuids[p][s] = CDuiString();
            keyMacroGuids[p][s] = CDuiString();
        }
        for (int k = 0; k < keyCount; ++k) {
            // From here on arrays are indexed by device slot, while codes and the ui GUIDs are
            // indexed by button. If button 0 has map value 5, keyPositions[0] is 4 and its code
            // goes to keyCodes[p][4]. Should two buttons name the same slot, the later one wins.
            const int index = model.keyMapIndex[static_cast<size_t>(k)];
            if (index < 1 || index > MOUSE_DEVICE_KEYS) continue;
            const int pos = index - 1;
            keyPositions[k] = pos;
            keyCodes[p][pos] = codes[p][k];
            keyGroupGuids[p][pos] = uiGroupGuids[p][k];
            keyMacroGuids[p][pos] = uiMacroGuids[p][k];
            if (k == currentKeyIndex && p == profile) currentKeyPos = pos;
        }
    }

    ledMap = model.ledMap;
    ledModeMask = model.ledModeMask;

    for (int p = 0; p < MOUSE_PROFILE_COUNT; ++p) {
        const MouseAdvanced& a = model.advanced[static_cast<size_t>(p)];
        currentDpiLevel[p] = Low(ClampIndex(a.currentDpiLevel, MOUSE_DPI_STAGES));
        // Bluetooth LE fixes the rate code at 8 whatever the option says; InitApply does not send
        // the rate on that link at all.
        reportRateCode[p] = Low(BleUp() ? 8 : MapReportRate(a.reportRateOption));
        fireValues[p] = a.fireValue;
        for (int k = 0; k < MOUSE_DPI_STAGES; ++k) {
            const DpiLevel level = static_cast<size_t>(k) < a.dpiLevels.size() ? a.dpiLevels[static_cast<size_t>(k)] : DpiLevel{};
            // The stage comes first and the profile second in these arrays, the opposite of
            // keyCodes. GearCode and GearValue read gear 0 as gear 1, so a stage missing from the
            // model is described as gear 1, disabled.
            dpiStageCodes[k][p] = model.GearCode(level.value);
            dpiValues[k][p] = model.GearValue(level.value);
            dpiEnabled[k][p] = level.enabled;
            dpiColours[k][p] = MouseImageColour(level.colour);
        }
        const MouseLedProfile& modes = model.ledModes[static_cast<size_t>(p)];
        // Record 0 names the selected mode; the brightness, speed, direction and colours then come
        // from the record of that mode.
        const int m = ClampIndex(modes[0].curSelMode, MOUSE_LED_MODES);
        // The power-save choice travels in bit 6 of the mode code: code 0x83 with the choice at 1
        // becomes 0xC3. ReadBack removes that bit again.
        if (auto it = ledMap.find(m); it != ledMap.end()) ledModeCode[p] = Low(it->second | (savePowerSelect << 6));
        const MouseLedMode& record = modes[static_cast<size_t>(m)];
        // The device scale runs the other way: a stored brightness of 1 is sent as 5, and 5 as 1.
        ledBrightness[p] = 6 - record.brightnessValue;
        ledSpeed[p] = Low(record.frequencyValue);
        ledDirection[p] = record.directionSel;
        ledColourMask[p] = 0;
        for (int k = 0; k < MOUSE_LED_COLOURS; ++k) {
            const MouseLedColour c = static_cast<size_t>(k) < record.colours.size() ? record.colours[static_cast<size_t>(k)] : MouseLedColour{};
            ledColours[k][p] = MouseImageColour(c.colour);
            // One bit per colour in use: colours 0 and 2 enabled give 0x05.
            if (c.enabled == 1) ledColourMask[p] = static_cast<std::uint8_t>(ledColourMask[p] | (1 << k));
        }
    }

    for (int i = 0; i < MOUSE_TAG_COUNT; ++i) profileTags[i] = model.profileTags[static_cast<size_t>(i)];
}

// A result of 0 counts as a failure, like a negative one. The counters are only added to here, so
// they cover everything since they were last set.
int MouseDeviceSettings::Write() {
    ++writeAttempts;
    const int result = WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0);
    if (result <= 0) ++writeFailures;
    return result;
}

// Always returns 0; whether a write worked shows only in writeFailures. The lock is held from
// filling to sending, because a macro key needs two writes from the same block. An invalid p means
// profile 0, and kind matters only for REQ_CONFIG.
int MouseDeviceSettings::BuildRequest(int type, int p, int kind) {
    std::lock_guard lock(MouseRequestMutex());   // the block is ours until the write is out
    p = ClampIndex(p, MOUSE_PROFILE_COUNT);
    DeviceRequest& r = g_mouseRequest;
    switch (type) {
    case REQ_CONFIG:
        // Kind 0 names no item: writing it would repeat whatever sub-code the
        // previous request left in the block.
        if (kind < 1 || kind > 6) return 0;
        r.type = REQ_CONFIG;
        r.sub = Low(kind);
        r.profileIndex = Low(p);
        if (kind == 1) r.profileTags[p] = profileTags[p];
        if (kind == 3) r.sleepSeconds = static_cast<std::uint16_t>(sleepMinutes * 60);
        // Sent directly instead of through Write, so the result of this item enters neither
        // counter.
        if (kind == 4) {
            r.powerDownSeconds = static_cast<std::uint16_t>(powerDownMinutes * 60);
            WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0);   // the device takes no such item: nothing goes out
            return 0;
        }
        if (kind == 5) r.configByte5 = lineByte;
        if (kind == 6) r.configByte6 = Low(lodCode);
        Write();
        return 0;
    case REQ_REPORT_RATE:
        r.type = REQ_REPORT_RATE;
        r.reportRate = reportRateCode[p];
        Write();
        return 0;
    case REQ_KEY_CODE:
        // A button without a slot returns before the block is touched, so nothing is sent for it.
        if (currentKeyPos < 0 || currentKeyPos >= MOUSE_DEVICE_KEYS) return 0;
        r.type = REQ_KEY_CODE;
        // EncodeMouseFunction takes the slot from the block, so this must be set before it is
        // called.
        r.keySlot = static_cast<std::uint16_t>(currentKeyPos);
        r.knobFlag = 0;
        std::memset(r.keyCode, 0, sizeof r.keyCode);
        EncodeMouseFunction(keyCodes[p][currentKeyPos], p);
        Write();   // the key, or the upload a macro code staged
        return 0;
    case REQ_DPI:
        r.type = REQ_DPI;
        r.dpiStageMask = 0;
        // The loop adds to this field, so it has to start at 0 for every request.
        r.dpiStageFlags = 0;
        for (int k = 0; k < MOUSE_DPI_STAGES; ++k) {
            if (dpiEnabled[k][p]) r.dpiStageMask = static_cast<std::uint8_t>(r.dpiStageMask | (1 << k));
            r.dpiValues[k] = dpiValues[k][p];
            // Each stage owns two bits: gear codes 1 and 2 for the first two stages give 1 + (2 <<
            // 2) = 9.
            r.dpiStageFlags += (dpiStageCodes[k][p] & 3) << (2 * k);
        }
        // The device counts stages from 1, which leaves 0 free for ReadBack to recognise a missing
        // answer.
        r.dpiCurrentStage = static_cast<std::uint8_t>(currentDpiLevel[p] + 1);
        Write();
        return 0;
    case REQ_COLOURS:
        r.type = REQ_COLOURS;
        for (int k = 0; k < MOUSE_DPI_STAGES; ++k) r.colourTable[k] = dpiColours[k][p];
        Write();
        return 0;
    case REQ_LED: {
        r.type = REQ_LED;
        r.ledMode = ledModeCode[p];
        r.ledEffect[0] = ledSpeed[p];
        r.ledEffect[1] = Low(ledDirection[p]);
        r.ledEffect[2] = Low(ledBrightness[p]);
        r.ledEffect[3] = ledColourMask[p];
        r.ledValue = ledModeMask;
        for (int k = 0; k < MOUSE_LED_COLOURS; ++k) r.ledColours[k] = ledColours[k][p];
        // Modes without an effect record write record 0 only, and report 0 for it.
        const int m = r.ledMode & 0x3F;
        // Counted by hand instead of through Write, which would record a failure for every mode.
        // The mask strips the power-save bit and bit 7, so 0xC3 is mode 3, and only modes 1 to 8
        // can fail.
        ++writeAttempts;
        if (WriteDeviceRequest(REQUEST_SLOT_MOUSE, 0) <= 0 && m >= 1 && m <= 8) ++writeFailures;
        return 0;
    }
    default:
        return 0;
    }
}

// Finds the macro of the button in currentKeyIndex, by button and not by slot. Returns null
// without a store, for a button out of range, or when either GUID is empty. The result points into
// the borrowed groups.
const MacroEntry* MouseDeviceSettings::BoundMacro(int p) const {
    if (!groups || currentKeyIndex < 0 || currentKeyIndex >= MOUSE_DEVICE_KEYS) return nullptr;
    const CDuiString& group = uiGroupGuids[p][currentKeyIndex];
    const CDuiString& macro = uiMacroGuids[p][currentKeyIndex];
    if (group.IsEmpty() || macro.IsEmpty()) return nullptr;
    // Both GUIDs must name a stored macro: a button whose macro is gone must not
    // play another one in its place.
    const MacroEntry* found = nullptr;
    for (const MacroGroup& g : *groups) {
        if (g.grpGuid != group.str()) continue;
        for (const MacroEntry& m : g.macros) {
            if (m.macroGuid == macro.str()) found = &m;   // the last match wins
        }
    }
    return found;
}

// Expects the caller to hold the request lock, with the type and slot already in the block. On
// return one request is still unsent: the plain key entry, or the macro upload after the entry was
// sent here. A result of 0 means that a macro code had no events to upload.
int MouseDeviceSettings::EncodeMouseFunction(int code, int p) {
    p = ClampIndex(p, MOUSE_PROFILE_COUNT);
    DeviceRequest& r = g_mouseRequest;
    std::memset(r.keyCode, 0, sizeof r.keyCode);
    const int slot = r.keySlot & 0xFF;

    if (IsMouseMacroCode(code)) {
        const MacroEntry* m = BoundMacro(p);
        // keyCode is still all zero at this point, so the caller's write sends a zeroed entry for
        // a button whose macro is gone or empty.
        if (!m || m->data.EventCount() == 0) return 0;
        PutEntry(r, E::Make(KEY_ENTRY_MACRO, MacroRepeatMode(m->data.rptType), Low(slot)));
        Write();
        StageUpload(r, ConvertMacroForDevice(m->data), slot);
        return 1;
    }

    PutEntry(r, MouseFunctionEntry(code, slot));
    const MacroEntry* preset = nullptr;
    bool convert = false;
    if (code == 100 || code == 101) {
        // mouseMacros is used by position: code 100 takes image 0, code 101 image 1 and the fire
        // key image 2. shortcutMacros starts at code 103.
        preset = PresetFor(mouseMacros, code - 100);
        convert = code == 101;
    } else if (code == MOUSE_CODE_FIRE) {
        preset = PresetFor(mouseMacros, 2);
        convert = true;
        fireResendPending = 0;
    } else if (code >= 103 && code <= MOUSE_MAX_FIXED_CODE) {
        preset = PresetFor(shortcutMacros, code - 103);
    } else {
        return 1;
    }
    // Without a preset image the entry alone goes out (the caller's write).
    if (!preset || preset->data.EventCount() == 0) return 0;
    // This must be a copy: the fire value is added to the delays below, and doing that in the
    // preset would make them grow with every send. A delay of 10 with a fire value of 50 goes out
    // as 60.
    MacroData data = convert ? ConvertMacroForDevice(preset->data) : preset->data;
    if (code == MOUSE_CODE_FIRE) {
        for (int i = 0; i < data.EventCount(); ++i) data.macDly[static_cast<size_t>(i)] += static_cast<std::uint32_t>(fireValues[p]);
    }
    Write();
    StageUpload(r, data, slot);
    return 1;
}

// index is not checked and must be a valid position in keyPositions. Both current fields are set
// because the request uses the slot while the macro lookup uses the button. Each repeat builds the
// whole key again, so a macro sent three times makes six writes.
void MouseDeviceSettings::SendKey(int index) {
    currentKeyIndex = index;
    currentKeyPos = keyPositions[index];
    for (int n = 0; n < writeTimes; ++n) BuildRequest(REQ_KEY_CODE, profile, 0);
}

void MouseDeviceSettings::InitApply() {
    OutputDebugString(L"InitApply应用应用应用应用应用应用应用应用应用应用。。。。\n");
    const int N = writeTimes;
    const int p = profile;
    // Read once, so the report rate and the key filter follow the same link state throughout the
    // run.
    const bool ble = BleUp();
    auto times = [&](int type, int kind) {
        for (int n = 0; n < N; ++n) BuildRequest(type, p, kind);
    };
    auto keys = [&] {
        for (int i = 0; i < keyCount; ++i) {
            if (keyPositions[i] < 0) continue;
            // Over Bluetooth LE no macro is uploaded, so its button is left as it is.
            if (ble && IsMouseMacroCode(keyCodes[p][keyPositions[i]])) continue;
            SendKey(i);
        }
    };
    // In this mode only the buttons go out; the configuration, DPI, colour and lighting items on
    // the device are left alone.
    if (keysOnly) {
        keys();
        return;
    }
    // The tag comes last, from the worker, once the content arrived: a tag
    // written first would mark a half-written profile as complete.
    times(REQ_CONFIG, 2);
    if (!ble) times(REQ_REPORT_RATE, 0);
    keys();
    times(REQ_DPI, 0);
    times(REQ_COLOURS, 0);
    times(REQ_LED, 0);
    times(REQ_CONFIG, 3);
    times(REQ_CONFIG, 4);
    times(REQ_CONFIG, 5);
    times(REQ_CONFIG, 6);
}

// Each field is set to 0 before its read, because the block still holds the last request and its
// old value could pass for an answer. A result of -1 means the device gave nothing usable.
void MouseDeviceSettings::ReadBack() {
    std::lock_guard lock(MouseRequestMutex());
    DeviceRequest& r = g_mouseRequest;
    // No device mode is 0, so a 0 left after the read means record 0 never came.
    r.type = REQ_LED;
    r.ledMode = 0;
    ReadDeviceRequest(REQUEST_SLOT_MOUSE);
    readLedMode = -1;
    if (r.ledMode != 0) {
        // Drops the power-save bit so that the code compares with the map: 0xC3 becomes 0x83. If
        // two modes share a code, the lower mode number is taken.
        const int code = r.ledMode & ~0x40;
        for (const auto& [mode, c] : ledMap) {
            if ((c & 0xFF) == code) {
                readLedMode = mode;
                break;
            }
        }
    }

    r.type = REQ_DPI;
    r.dpiCurrentStage = 0;
    const bool dpi = ReadDeviceRequest(REQUEST_SLOT_MOUSE) != 0;
    // Undoes the offset of the DPI write: stage 1 becomes level 0. A 0 or a stage beyond the last
    // one gives -1.
    readDpiLevel = dpi && r.dpiCurrentStage >= 1 && r.dpiCurrentStage <= MOUSE_DPI_STAGES ? r.dpiCurrentStage - 1 : -1;

    // A rate the device did not give is no rate: it must not become option 0.
    r.type = REQ_REPORT_RATE;
    r.reportRate = 0;
    const bool rate = ReadDeviceRequest(REQUEST_SLOT_MOUSE) != 0;
    switch (rate ? r.reportRate : 0) {
    case 1: readReportRate = 3; break;
    case 2: readReportRate = 2; break;
    case 4: readReportRate = 1; break;
    case 8: readReportRate = 0; break;
    default: readReportRate = -1; break;
    }
}

void MouseDeviceSettings::DisconnectBle() {
    // A request of its own, so the contents of the shared block stay as they are.
    DeviceRequest request;
    request.type = REQ_BLE_DISCONNECT;
    TransferMouseRequest(request, true);
}
