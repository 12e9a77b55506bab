// What the keyboard model reads from the device folder: feature values, the key
// matrix, the extra keys, and the default key table built from them.
#include "keyboard/model/DefaultKeyTable.h"
#include "keyboard/model/KBConfigDocument.h"
#include "keyboard/model/KeyboardDataModel.h"

#include "platform/Files.h"
#include "platform/Ini.h"

#include <nlohmann/json.hpp>

namespace {

std::wstring ConfigFile(const CDuiString& folder, const wchar_t* name) {
    // Names in the Config folder are matched without regard to case.
    return platform::FromFsPath(platform::ToFsPath(folder.str() + L"/Config/" + name, true));
}

// Applies no range check: callers narrow the number themselves where they need to, as with the LED
// codes and WriteTimes.
int ReadIniDecimal(const std::wstring& path, const wchar_t* section, const std::wstring& key) {
    return text::ToInt(IniReadString(path, section, key));
}

} // namespace

// Walks both texts with a small buffer of one or two units each, so a surrogate pair on one side
// can be compared with two single characters on the other. U+1F600 becomes D83D DE00 and therefore
// sorts before U+FF01, although its code point is larger.
bool Utf16Less::Less(std::wstring_view a, std::wstring_view b) {
    // Characters above U+FFFF become a surrogate pair; compare unit by unit.
    auto units = [](wchar_t ch, std::uint16_t out[2]) -> int {
        auto cp = static_cast<std::uint32_t>(ch);
        if (cp < 0x10000) {
            out[0] = static_cast<std::uint16_t>(cp);
            return 1;
        }
        cp -= 0x10000;
        out[0] = static_cast<std::uint16_t>(0xD800 + (cp >> 10));
        out[1] = static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF));
        return 2;
    };
    size_t i = 0;
    size_t j = 0;
    std::uint16_t ua[2];
    std::uint16_t ub[2];
    int na = 0, nb = 0, ia = 0, ib = 0;
    for (;;) {
        // A used-up buffer is refilled from the next character; a count of 0 after this marks the
        // end of that text. Both counts start at 0, so the first round loads both sides.
        if (ia == na) {
            if (i == a.size()) {
                na = 0;
            } else {
                na = units(a[i++], ua);
            }
            ia = 0;
        }
        if (ib == nb) {
            if (j == b.size()) {
                nb = 0;
            } else {
                nb = units(b[j++], ub);
            }
            ib = 0;
        }
        // The text that ends first is the smaller one. Two equal texts end together and give
        // false, as the strict ordering of std::map requires.
        if (na == 0 || nb == 0) return na == 0 && nb != 0;
        if (ua[ia] != ub[ib]) return ua[ia] < ub[ib];
        ++ia;
        ++ib;
    }
}

void KeyboardDataModel::LoadDeviceFeature(const CDuiString& folder) {
    const std::wstring path = ConfigFile(folder, L"DeviceFeature.ini");
    ledMap.clear();
    std::uint16_t mask = 0;
    for (int n = 0; n < LED_MODE_COUNT; ++n) {
        const int code = ReadIniDecimal(path, L"LEDMAP", L"LED" + std::to_wstring(n) + L"_MAP") & 0xFF;
        ledMap[n] = code;
        // Code 0 stays in ledMap but sets no bit. Otherwise 0x81 sets bit 0 and 0x8E bit 13, while
        // 0x80 gives bit 31, which the 16-bit mask drops.
        if (code != 0) {
            // Non-negative residue: codes below 0x81 wrap to the high bits.
            const unsigned bit = static_cast<unsigned>(code - 0x81) & 31u;
            mask = static_cast<std::uint16_t>(mask | ((1u << bit) & 0xFFFFu));
        }
    }
    ledModeMask = mask;
    fnEn = ReadIniDecimal(path, L"Init", L"FnEn");
    writeTimes = ReadIniDecimal(path, L"Config", L"WriteTimes");
    // An out-of-range value is replaced by the default, not clamped: 11 becomes 4, not 10.
    if (writeTimes <= 0 || writeTimes > WRITE_TIMES_MAX) writeTimes = WRITE_TIMES_DEFAULT;
    for (int n = 0; n < PROFILE_TAG_COUNT; ++n) {
        randomTags[n] = static_cast<std::uint16_t>(ReadIniDecimal(path, L"RANDOM", L"Profile" + std::to_wstring(n)));
    }
}

// Fills one entry for each of the 160 cells, "0_0" to "19_7", with the key code at that place. It
// loads the extra keys too, so it has to run before BuildDefaultKeyMap, which reads them, and
// before RefreshMatrixPositions, which searches the matrix.
void KeyboardDataModel::LoadKeyMatrix(const CDuiString& folder) {
    const std::wstring path = ConfigFile(folder, L"KBconfig.ini");
    keyMatrix.clear();
    for (int i = 0; i < KEY_MATRIX_ROWS; ++i) {
        for (int j = 0; j < KEY_MATRIX_COLS; ++j) {
            const std::wstring pos = std::to_wstring(i) + L"_" + std::to_wstring(j);
            keyMatrix[CDuiString(pos)] = ReadIniDecimal(path, L"KBconfig", pos);
        }
    }
    LoadExtKeys(folder);
}

void KeyboardDataModel::LoadExtKeys(const CDuiString& folder) {
    // Emptied first: a folder without the file has no extra keys, and must not
    // keep those of the keyboard loaded before it.
    extKeys.clear();
    nlohmann::json doc;
    if (!kbdoc::ReadJsonFile(ConfigFile(folder, L"ExtKeys.json"), doc)) return;
    // An error ends the reading at the faulty entry; the extra keys added before it are kept.
    try {
        const nlohmann::json* list = kbdoc::OptionalMember(doc, "ExtKeys");
        if (!list) return;
        if (!list->is_array()) throw kbdoc::DocError("ExtKeys must be an array");
        for (const auto& e : *list) {
            const std::string& name = kbdoc::StringMember(e, "name");
            ExtKeyDef def;
            def.number = kbdoc::ReadCode(kbdoc::Member(e, "number"));
            def.map = kbdoc::ReadCode(kbdoc::Member(e, "map"));
            // Reached only when name, number and map were all read, so no half-filled entry is
            // stored. With a repeated name the first entry stays.
            extKeys.try_emplace(CDuiString(text::AnsiToWide(name)), def);
        }
    } catch (const std::exception& e) {
        kbdoc::ReportReadError(e);
    }
}

// The built-in rows go in first, so an extra key with the same name does not replace one. Built-in
// keys start with kbKey equal to their own code; extra keys keep their number in keyCode but all
// get 11111 as kbKey. matrixPos is left at MATRIX_POS_NONE here.
void KeyboardDataModel::BuildDefaultKeyMap() {
    defaultKeyMap.clear();
    for (const auto& row : DefaultKeyRows()) {
        KeyRecord r;
        r.keyCode = row.code;
        r.kbKey = row.code;
        defaultKeyMap.try_emplace(CDuiString(row.name), r);
    }
    for (const auto& [name, def] : extKeys) {
        KeyRecord r;
        r.keyCode = def.number;
        r.kbKey = EXTKEY_ASSIGNED_CODE;
        defaultKeyMap.try_emplace(name, r);
    }
}

// A reverse search through the matrix. When several cells hold the code, the first in text order
// is returned, not the first by row: "10_0" comes before "2_0".
CDuiString KeyboardDataModel::MatrixPositionOfCode(int code) const {
    for (const auto& [pos, value] : keyMatrix) {
        if (value == code) return pos;
    }
    return MATRIX_POS_NONE;
}

// Slot 0 leads: its key codes decide the positions, which are then copied to the same names in the
// other slots. A key that slot 0 lacks keeps the position it had.
void KeyboardDataModel::RefreshMatrixPositions(bool reset) {
    std::vector<KeyMap>& maps = reset ? resetKeyMaps : keyMaps;
    // front() must not be called on an empty vector, which is the state before the slots are
    // loaded.
    if (maps.empty() || maps.front().empty()) return;
    for (auto& [name, rec] : maps.front()) {
        rec.matrixPos = MatrixPositionOfCode(rec.keyCode);
        // By name rather than in step, so maps that drifted apart stay correct.
        for (size_t n = 1; n < maps.size(); ++n) {
            auto it = maps[n].find(name);
            if (it != maps[n].end()) it->second.matrixPos = rec.matrixPos;
        }
    }
}

// Returns a reference into the model, not a copy, so it must not be held across a reload or resize
// of keyMaps.
const KeyMap& KeyboardDataModel::SlotKeyMapOrDefault(int slot) const {
    if (slot >= 0 && static_cast<size_t>(slot) < keyMaps.size()) return keyMaps[static_cast<size_t>(slot)];
    return defaultKeyMap;
}
