#pragma once
// Builders shared by the keyboard request tests: a small model, macros and the
// bytes of a device key entry.
#include "device/DeviceRequest.h"
#include "keyboard/model/KeyboardDataModel.h"
#include "keyboard/page/KeyboardDeviceSettings.h"
#include "macro/MacroStore.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kbpagetest {

using Entry = std::array<std::uint8_t, 4>;

inline Entry RequestEntry(const DeviceRequest& r) {
    Entry e{};
    std::memcpy(e.data(), r.keyCode, 4);
    return e;
}

inline KeyRecord Key(const wchar_t* matrixPos, int kbKey, int fnKey = 0) {
    KeyRecord r;
    r.matrixPos = matrixPos;
    r.kbKey = kbKey;
    r.fnKey = fnKey;
    return r;
}

inline KeyRecord& BindBase(KeyRecord& r, const wchar_t* group, const wchar_t* macro, int id) {
    r.kbKey = KEYCODE_MACRO;
    r.grpGuid = group;
    r.macGuid = macro;
    r.memMacId = id;
    return r;
}

inline KeyRecord& BindFn(KeyRecord& r, const wchar_t* group, const wchar_t* macro, int id) {
    r.fnKey = KEYCODE_MACRO;
    r.fnGrpGuid = group;
    r.fnMacGuid = macro;
    r.fnMemMacId = id;
    return r;
}

// Four empty slots, their reset copies, and modes 0..2 mapped to device codes
// 0x83, 0x81 and 0x84.
inline KeyboardDataModel EmptyModel() {
    KeyboardDataModel m;
    m.keyMaps.assign(KEY_SLOT_COUNT, KeyMap{});
    m.resetKeyMaps.assign(KEY_SLOT_COUNT, KeyMap{});
    m.ledMap = {{0, 0x83}, {1, 0x81}, {2, 0x84}};
    m.ledModeMask = 0x0007;
    return m;
}

// A macro of key-down / key-up pairs with 10 ms delays: {code, state} per event.
inline MacroEntry Macro(const wchar_t* guid, std::uint8_t rptType,
                        std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> events) {
    MacroEntry e;
    e.macroGuid = guid;
    e.data.rptType = rptType;
    e.data.macRpt = 1;
    for (const auto& [code, state] : events) {
        const auto i = e.data.num++;
        e.data.macVal[i] = code;
        e.data.macSta[i] = state;
        e.data.macDly[i] = 10;
    }
    return e;
}

inline MacroGroup Group(const wchar_t* guid, std::vector<MacroEntry> macros) {
    MacroGroup g;
    g.grpGuid = guid;
    g.macros = std::move(macros);
    return g;
}

} // namespace kbpagetest
