/*
 * Turns the page's model into flat per-slot tables indexed by device key position, and sends them
 * to the keyboard through the one shared request block. PrepareAll rebuilds every table, while
 * PrepareSlot refreshes just the changed key, the current slot's lighting, the tags and the sleep
 * time. One of them has to run before BuildRequest, which sends a single group of settings, or
 * InitApply, which sends the whole current slot. Both fill g_keyboardRequest and then call Send,
 * so a field left over from one request is still there for the next. Results are not returned but
 * counted in writesSent and writeFailures, which the apply worker reads to decide about the
 * profile tag.
 */
#include "keyboard/page/KeyboardDeviceSettings.h"

#include <set>

#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "macro/MacroStore.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Keeps the low byte only: 0x184 becomes 0x84, and -1 becomes 0xFF.
constexpr std::uint8_t Low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Device codes of the two radio-colour modes, in the order of the model's radioColorMode. The
// apply worker tests read-back lighting against the same pair, so both lists have to agree.
constexpr int RADIO_MODE_CODES[2] = {0x81, 0x84};

CDuiString KnobName(const wchar_t* base, int slot) {
    return CDuiString(std::wstring(base) + std::to_wstring(slot));
}

// -1 when name is not one of the slot's knob records, else the knob position.
int KnobPosition(const CDuiString& name, int slot) {
    // The slot number is part of the name: for slot 1 only btn_KB_Scr_Up1 and btn_KB_Scr_Dn1
    // match. Another slot's knob name gives -1 and is then treated as an ordinary key.
    if (name == KnobName(L"btn_KB_Scr_Up", slot)) return 0;
    if (name == KnobName(L"btn_KB_Scr_Dn", slot)) return 1;
    return -1;
}

// Over Bluetooth LE no macro is uploaded, so a fallback must not name one.
int BleFallback(const KeyRecord* reset, bool fnLayer) {
    if (!reset) return KEYCODE_NONE;
    const int code = fnLayer ? reset->fnKey : reset->kbKey;
    return code >= KEYCODE_MACRO ? KEYCODE_NONE : code;
}

// The colour integer with its red and blue bytes exchanged (0x00RRGGBB to 0x00BBGGRR).
int SwapRedBlue(int colour) {
    // Unsigned arithmetic keeps the shifts free of sign effects. 0x00112233 splits into
    // 0x00002200, 0x00330000 and 0x00000011, which join to 0x00332211; the top byte stays where it
    // is.
    const auto c = static_cast<std::uint32_t>(colour);
    return static_cast<int>((c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu));
}

} // namespace

// Sizing the tables here keeps indexed access in range even before the first fill.
KeyboardDeviceSettings::KeyboardDeviceSettings() {
    SizeTables();
}

void KeyboardDeviceSettings::SizeTables() {
    // Each key table holds both layers in one row: key x is at x, its Fn assignment at x +
    // KEY_INDEX_FN_OFFSET. Knobs have separate tables per layer instead. Because assign overwrites
    // old contents, a key missing from the new model ends up with code 0 and empty GUIDs rather
    // than its former binding.
    const auto slots = static_cast<size_t>(DEVICE_SLOT_COUNT);
    const auto keys = static_cast<size_t>(KEY_TABLE_SLOTS);
    keyCodes.assign(slots, std::vector<int>(keys, 0));
    bleFallbackCodes.assign(slots, std::vector<int>(keys, 0));
    keyMemMacIds.assign(slots, std::vector<int>(keys, 0));
    keyGroupGuids.assign(slots, std::vector<CDuiString>(keys));
    keyMacroGuids.assign(slots, std::vector<CDuiString>(keys));
    knobCodes.assign(slots, std::vector<int>(KNOB_POSITIONS, 0));
    fnKnobCodes.assign(slots, std::vector<int>(KNOB_POSITIONS, 0));
}

// Sends the block as it stands, so the caller must have filled it first. Failed writes count in
// writesSent too, and one failed repeat is enough to raise writeFailures even if another repeat
// got through.
void KeyboardDeviceSettings::Send(int bulk) {
    const DeviceRequest& r = g_keyboardRequest;
    const int result = WriteDeviceRequest(REQUEST_SLOT_KEYBOARD, bulk);
    ++writesSent;
    // A lighting write of a mode without an effect record reports 0 even when
    // it went out, so its result says nothing.
    const int m = r.ledMode & 0x3F;
    // The mask drops the two top bits: 0x81 gives 1, so its result counts, while 0x8A gives 10 and
    // a result of 0 is ignored.
    const bool silent = !bulk && r.type == REQ_LED && (m == 0 || m > 8);
    if (result <= 0 && !silent) ++writeFailures;
}

int KeyboardDeviceSettings::Times() const {
    // Every request goes out at least once: a full write that sent nothing
    // would still have its tag renewed.
    return std::max(1, writeTimes);
}

void KeyboardDeviceSettings::LightingStep(const KeyboardDataModel& model, int set) {
    // A mode outside the list has no record: the first mode stands in for it.
    const int stored = model.ledSets[set][0].curSelMode;
    const int m = stored >= 0 && stored < LED_MODE_COUNT ? stored : 0;
    const auto code = ledMap.find(m);
    if (code != ledMap.end()) ledDeviceMode[set] = Low(code->second);

    const KBLedMode& mode = model.ledSets[set][static_cast<size_t>(m)];
    // The scale is reversed for the device: a stored 1 is sent as 5, and a stored 5 as 1.
    ledBrightness[set] = 6 - mode.brightnessValue;
    ledSpeed[set] = Low(mode.frequencyValue);
    ledDirection[set] = mode.directionSel;

    // A radio-colour mode counts only when its device code says so: the model
    // keeps 0 for "none", which is also the index of a real mode.
    int radio = -1;
    for (int k = 0; k < 2 && radio < 0; ++k) {
        if (m == model.radioColorMode[k] && code != ledMap.end() && code->second == RADIO_MODE_CODES[k]) radio = k;
    }
    std::uint8_t mask = 0;
    for (int i = 0; i < LED_COLOR_SLOTS; ++i) {
        const KBLedColor& c = mode.colors[static_cast<size_t>(i)];
        // In a radio-colour mode the chosen slot alone gets a bit, whatever the enabled flags say:
        // slot 2 gives mask 0x04. In other modes the flags decide, so slots 0 and 3 give 0x09.
        const bool enabled = radio >= 0 ? i == model.radioColorSlot[radio] : c.enabled != 0;
        // Indexed by colour first and set second, the reverse of the key tables. Disabled colours
        // are filled in as well; the mask alone tells them apart.
        ledColours[i][set] = SwapRedBlue(c.color);
        if (enabled) mask = static_cast<std::uint8_t>(mask | (1u << i));
    }
    ledColourMask[set] = mask;
}

void KeyboardDeviceSettings::FillAll(const KeyboardDataModel& model, const MacroStore& macroStore) {
    // The upper bound, 35791394 for a 32-bit int, keeps the later multiplication by 60 from
    // overflowing.
    sleepMinutes = std::clamp(model.sleepTime, 0, std::numeric_limits<int>::max() / 60);   // becomes seconds
    slot = static_cast<std::uint8_t>(IsDeviceSlot(model.curProfile) ? model.curProfile : 0);
    SizeTables();

    for (int s = 0; s < DEVICE_SLOT_COUNT && s < static_cast<int>(model.keyMaps.size()); ++s) {
        // There may be fewer reset maps than slots; without one, the slot's keys fall back to
        // KEYCODE_NONE.
        const KeyMap* reset = s < static_cast<int>(model.resetKeyMaps.size()) ? &model.resetKeyMaps[static_cast<size_t>(s)] : nullptr;
        for (const auto& [name, r] : model.keyMaps[static_cast<size_t>(s)]) {
            const int knob = KnobPosition(name, s);
            if (knob >= 0) {
                knobCodes[s][knob] = r.kbKey;
                fnKnobCodes[s][knob] = r.fnKey;
                continue;
            }
            const int x = DeviceKeyIndex(r.matrixPos);
            if (x < 0) continue;
            const KeyRecord* rr = nullptr;
            if (reset) {
                const auto it = reset->find(name);
                if (it != reset->end()) rr = &it->second;
            }
            const int f = x + KEY_INDEX_FN_OFFSET;
            keyCodes[s][x] = r.kbKey;
            bleFallbackCodes[s][x] = BleFallback(rr, false);
            keyGroupGuids[s][x] = r.grpGuid;
            keyMacroGuids[s][x] = r.macGuid;
            keyMemMacIds[s][x] = r.memMacId;
            keyCodes[s][f] = r.fnKey;
            bleFallbackCodes[s][f] = BleFallback(rr, true);
            keyGroupGuids[s][f] = r.fnGrpGuid;
            keyMacroGuids[s][f] = r.fnMacGuid;
            keyMemMacIds[s][f] = r.fnMemMacId;
        }
    }

    ledMap = model.ledMap;
    ledModeMask = model.ledModeMask;
    for (int set = 0; set < DEVICE_SLOT_COUNT; ++set) LightingStep(model, set);
    std::copy(std::begin(model.randomTags), std::end(model.randomTags), tags);
    // Has to follow the key loop, because it collects the bindings from the GUID tables filled
    // there.
    CopyBoundMacros(macroStore);
    prepared_ = true;
}

// Copies the macros that some key in any slot or layer is bound to, so that encoding reads this
// object's own copy and not the page's store. The set holds each GUID pair once, however many keys
// share it. Rebuilding the copy invalidates data pointers that FindMacro handed out earlier.
void KeyboardDeviceSettings::CopyBoundMacros(const MacroStore& macroStore) {
    std::set<std::pair<std::wstring, std::wstring>> bound;
    for (std::size_t s = 0; s < keyGroupGuids.size() && s < keyMacroGuids.size(); ++s) {
        for (std::size_t x = 0; x < keyGroupGuids[s].size() && x < keyMacroGuids[s].size(); ++x) {
            if (!keyGroupGuids[s][x].IsEmpty() && !keyMacroGuids[s][x].IsEmpty()) bound.emplace(keyGroupGuids[s][x].str(), keyMacroGuids[s][x].str());
        }
    }
    boundGroups_.clear();
    for (const MacroGroup& g : macroStore.groups) {
        MacroGroup copy;
        for (const MacroEntry& m : g.macros) {
            if (bound.count({g.grpGuid, m.macroGuid})) copy.macros.push_back(m);
        }
        if (copy.macros.empty()) continue;
        copy.grpGuid = g.grpGuid;
        copy.grpName = g.grpName;
        boundGroups_.push_back(std::move(copy));
    }
    groups = &boundGroups_;
}

// Also undoes the fallback codes that InitApply writes into keyCodes over Bluetooth LE.
void KeyboardDeviceSettings::PrepareAll(const KeyboardDataModel& model, const MacroStore& macroStore, const KeyNameTable&) {
    FillAll(model, macroStore);
}

// changedKey must be set before this call. The first call fills everything, since later requests
// may read any table. Macros are copied last because the changed key may now be bound to one that
// the previous copy lacked. The worker also calls this after renewing tags, to bring the new ones
// into the table before sending them.
void KeyboardDeviceSettings::PrepareSlot(const KeyboardDataModel& model, const MacroStore& macroStore, int) {
    if (!prepared_) FillAll(model, macroStore);
    FillChangedKey(model);
    CopyBoundMacros(macroStore);
}

void KeyboardDeviceSettings::FillChangedKey(const KeyboardDataModel& model) {
    sleepMinutes = std::clamp(model.sleepTime, 0, std::numeric_limits<int>::max() / 60);   // becomes seconds
    slot = static_cast<std::uint8_t>(IsDeviceSlot(model.curProfile) ? model.curProfile : 0);
    // All four, so that a tag sent for any slot is the model's current one.
    std::copy(std::begin(model.randomTags), std::end(model.randomTags), tags);
    ledMap = model.ledMap;
    ledModeMask = model.ledModeMask;
    LightingStep(model, slot);

    // A key that is absent or has no place in the matrix gets no write, rather
    // than the previous key's entry or the key at row 0, column 0.
    keyIndex = -1;
    if (static_cast<size_t>(slot) >= model.keyMaps.size()) return;
    const KeyMap& map = model.keyMaps[slot];
    const auto it = map.find(changedKey);
    if (it == map.end()) return;
    const KeyRecord& r = it->second;
    // The page's Fn state picks the layer to be written. For a key the layer is folded into
    // keyIndex; for a knob it is kept in fnLayer, which BuildRequest reads.
    const bool fn = model.fnEn != 0;

    const int knob = KnobPosition(it->first, slot);
    if (knob >= 0) {
        keyIndex = knob;
        fnLayer = fn;
        (fn ? fnKnobCodes : knobCodes)[slot][knob] = fn ? r.fnKey : r.kbKey;
        return;
    }
    const int x = DeviceKeyIndex(r.matrixPos);
    if (x < 0) return;
    keyIndex = fn ? x + KEY_INDEX_FN_OFFSET : x;
    keyCodes[slot][keyIndex] = fn ? r.fnKey : r.kbKey;
    keyGroupGuids[slot][keyIndex] = fn ? r.fnGrpGuid : r.grpGuid;
    keyMacroGuids[slot][keyIndex] = fn ? r.fnMacGuid : r.macGuid;
    keyMemMacIds[slot][keyIndex] = fn ? r.fnMemMacId : r.memMacId;
}

// Fills out only when it returns true. The data pointer then refers into groups and lasts until
// the macros are next copied.
bool KeyboardDeviceSettings::FindMacro(int code, int s, int index, BoundMacro& out) const {
    if (!IsDeviceSlot(s) || index < 0 || index >= KEY_TABLE_SLOTS) return false;
    // No preset shortcut has an image to upload, so none may name one.
    if (code < KEYCODE_MACRO) return false;
    // Both GUIDs must name a stored macro: a key whose macro is gone has
    // nothing to play, and must not play another macro in its place.
    const CDuiString& group = keyGroupGuids[s][index];
    const CDuiString& macro = keyMacroGuids[s][index];
    if (!groups || group.IsEmpty() || macro.IsEmpty()) return false;
    const MacroEntry* found = nullptr;
    for (const MacroGroup& g : *groups) {
        if (g.grpGuid != group.str()) continue;
        for (const MacroEntry& m : g.macros) {
            if (m.macroGuid == macro.str()) found = &m;   // the last match wins
        }
    }
    if (!found) return false;
    out = {&found->data, MacroRepeatMode(found->data.rptType), Low(keyMemMacIds[s][index])};
    return true;
}

// Writes the four-byte entry for code into r.keyCode and returns 1, or leaves zeros and returns 0
// when there is nothing to play. Unless encodeOnly is set, a macro takes two writes: this method
// sends the key request, then turns the block into the macro request that the caller's Send
// delivers. The caller must therefore have set type, keySlot and knobFlag beforehand.
int KeyboardDeviceSettings::Encode(int code, int s, int index, Target target, bool encodeOnly) {
    DeviceRequest& r = g_keyboardRequest;
    std::memset(r.keyCode, 0, sizeof r.keyCode);
    if (code < KEYCODE_MACRO && PresetMacroIndex(code) < 0) {
        const DeviceKeyEntry e = KeyboardFunctionEntry(code);
        std::memcpy(r.keyCode, e.bytes.data(), sizeof r.keyCode);
        return 1;
    }
    // Knob positions hold no macro binding of their own.
    BoundMacro m;
    // The order of the tests matters: m.data is set only once FindMacro has succeeded.
    if (target == Target::Knob || !FindMacro(code, s, index, m) || m.data->EventCount() == 0) return 0;
    const DeviceKeyEntry e = DeviceKeyEntry::Make(KEY_ENTRY_MACRO, m.repeat, m.id);
    std::memcpy(r.keyCode, e.bytes.data(), sizeof r.keyCode);
    if (!encodeOnly) {
        Send(0);   // the caller's key request, then its macro for the caller's write
        r.type = REQ_MACRO;
        r.sub = m.id;
        r.macroKnob = 0;
        r.macro = ConvertMacroForDevice(*m.data);
        r.macroIndex = r.keySlot;
    }
    return 1;
}

int KeyboardDeviceSettings::EncodeKeyFunction(int code, int s, bool encodeOnly) {
    return Encode(code, s, keyIndex, Target::Key, encodeOnly);
}

// Prepares the block without sending it. As a knob never takes the macro path, Encode sends
// nothing here and the caller's Send is the only write.
void KeyboardDeviceSettings::StageKnob(int position, int code, int s) {
    DeviceRequest& r = g_keyboardRequest;
    r.type = REQ_KNOB_CODE;
    r.knobFlag = 1;
    std::memset(r.keyCode, 0, sizeof r.keyCode);
    r.keySlot = static_cast<std::uint16_t>(fnLayer ? position + KNOB_INDEX_FN_OFFSET : position);
    Encode(code, s, position, Target::Knob, false);
}

// The return value is 0 on every path, so callers learn the outcome from the two counters. A
// refused request leaves writesSent unchanged, which is how a partial apply knows to keep the old
// tag. kind matters for REQ_CONFIG alone.
int KeyboardDeviceSettings::BuildRequest(int type, int s, int kind) {
    DeviceRequest& r = g_keyboardRequest;
    switch (type) {
    case REQ_CONFIG:
        if (s < 0 || s >= PROFILE_TAG_COUNT) return 0;
        switch (kind) {
        case 1:
            r.sub = 1;
            r.profileTags[s] = tags[s];
            break;
        case 2:
            if (!IsDeviceSlot(s)) return 0;
            r.sub = 2;
            break;
        case 3:
            r.sub = 3;
            // The field has 16 bits: 1092 minutes are sent as 65520 seconds, while 1093 would be
            // 65580 and are cut to 65535.
            r.sleepSeconds = static_cast<std::uint16_t>(std::clamp(sleepMinutes * 60, 0, int{std::numeric_limits<std::uint16_t>::max()}));
            break;
        default:
            return 0;   // no sub-code of our own: the block's last one is not ours to resend
        }
        r.type = REQ_CONFIG;
        r.profileIndex = static_cast<std::uint8_t>(s);
        Send(0);
        return 0;
    case REQ_KEY_CODE:
        if (!IsDeviceSlot(s) || keyIndex < 0 || keyIndex >= KEY_TABLE_SLOTS) return 0;
        // Set again on every call, because a macro key leaves the block as REQ_MACRO and a repeat
        // would otherwise start from that.
        r.type = REQ_KEY_CODE;
        r.keySlot = static_cast<std::uint16_t>(keyIndex);
        r.knobFlag = 0;
        Encode(keyCodes[s][keyIndex], s, keyIndex, Target::Key, false);
        Send(0);
        return 0;
    case REQ_KNOB_CODE:
        if (!IsDeviceSlot(s) || keyIndex < 0 || keyIndex >= KNOB_POSITIONS) return 0;
        StageKnob(keyIndex, (fnLayer ? fnKnobCodes : knobCodes)[s][keyIndex], s);
        Send(0);
        return 0;
    case REQ_LED:
        if (!IsDeviceSlot(s)) return 0;
        r.type = REQ_LED;
        r.ledMode = ledDeviceMode[s];
        r.ledEffect[0] = ledSpeed[s];
        r.ledEffect[1] = Low(ledDirection[s]);
        r.ledEffect[2] = Low(ledBrightness[s]);
        r.ledEffect[3] = ledColourMask[s];
        r.ledValue = ledModeMask;
        for (int i = 0; i < LED_COLOR_SLOTS; ++i) r.ledColours[i] = ledColours[i][s];
        Send(0);
        return 0;
    default:
        return 0;
    }
}

// Sends the current slot in the order profile, tag, knobs, keys, macros, lighting, sleep time.
// With keysOnly set, just the knobs, keys and macros go out.
void KeyboardDeviceSettings::InitApply() {
    OutputDebugString(L"InitApply应用应用应用应用应用应用应用应用应用应用。。。。\n");
    DeviceRequest& r = g_keyboardRequest;
    const int n = Times();
    const int s = IsDeviceSlot(slot) ? slot : 0;
    const bool ble = !keysOnly && g_bleConnected.load() != 0;

    if (!keysOnly) {
        for (int t = 0; t < n; ++t) BuildRequest(REQ_CONFIG, s, 2);
        // This is the tag the model holds now; the worker sends a fresh one after all writes have
        // succeeded.
        for (int t = 0; t < n; ++t) BuildRequest(REQ_CONFIG, s, 1);
    }

    for (const bool fn : {true, false}) {
        // StageKnob takes the layer from this member, so it must be set before the positions are
        // staged.
        fnLayer = fn;
        const std::vector<int>& codes = (fn ? fnKnobCodes : knobCodes)[s];
        for (int p = 0; p < static_cast<int>(codes.size()); ++p) {
            keyIndex = p;
            for (int t = 0; t < n; ++t) {
                StageKnob(p, codes[static_cast<size_t>(p)], s);
                Send(0);
            }
        }
    }
    fnLayer = false;

    macroKeys.clear();
    // One setup serves all blocks: with encodeOnly, Encode neither sends nor changes the type.
    r.type = REQ_KEY_CODE;
    r.knobFlag = 0;
    r.keySlot = 0;
    std::vector<int>& codes = keyCodes[s];
    // KEY_TABLE_SLOTS must be a multiple of BULK_KEY_ENTRIES, or the last block would index past
    // the end of the tables.
    for (int k0 = 0; k0 < KEY_TABLE_SLOTS; k0 += BULK_KEY_ENTRIES) {
        for (int i = 0; i < BULK_KEY_ENTRIES; ++i) {
            const int k = k0 + i;
            int& code = codes[static_cast<size_t>(k)];
            BoundMacro m;
            // Asked before the fallback below, since FindMacro rejects any code under
            // KEYCODE_MACRO.
            if (FindMacro(code, s, k, m)) macroKeys.push_back(k);
            // code is a reference, so the fallback stays in keyCodes until the tables are next
            // rebuilt.
            if (ble && code >= KEYCODE_MACRO) code = bleFallbackCodes[s][k];
            keyIndex = k;
            Encode(code, s, k, Target::Key, true);
            // r.keyCode serves as scratch space here; the entry is saved before the next key
            // overwrites it.
            std::memcpy(bulkEntries[i].bytes.data(), r.keyCode, sizeof r.keyCode);
        }
        for (int t = 0; t < n; ++t) {
            r.bulkKeyIndex = static_cast<std::uint16_t>(k0);
            // Entries are packed four bytes apart, so entry 3 starts at byte 12.
            for (int i = 0; i < BULK_KEY_ENTRIES; ++i) std::memcpy(r.bulkKeyCodes + 4 * i, bulkEntries[i].bytes.data(), 4);
            Send(1);
        }
    }

    if (keysOnly) {
        UploadMacros();
        return;
    }
    if (!ble) UploadMacros();
    for (int t = 0; t < n; ++t) BuildRequest(REQ_LED, s, 0);
    for (int t = 0; t < n; ++t) BuildRequest(REQ_CONFIG, s, 3);
}

// Sends one upload per noted key, without the writeTimes repeats. Keys sharing a macro each get
// their own upload, told apart by macroIndex.
void KeyboardDeviceSettings::UploadMacros() {
    DeviceRequest& r = g_keyboardRequest;
    const int s = IsDeviceSlot(slot) ? slot : 0;
    for (const int k : macroKeys) {
        if (k < 0 || k >= KEY_TABLE_SLOTS) continue;
        // The key's code may have been replaced by its fallback; its binding stays.
        BoundMacro m;
        if (!FindMacro(KEYCODE_MACRO, s, k, m)) continue;
        r.macroIndex = static_cast<std::uint16_t>(k);
        r.type = REQ_MACRO;
        r.macroKnob = 0;
        r.sub = m.id;
        r.macro = ConvertMacroForDevice(*m.data);
        Send(0);
    }
}
