// The mouse model's shape, its device description and its name lookups.
#include "mouse/MouseDataModel.h"

#include "platform/Ini.h"

#include <algorithm>

namespace {

constexpr size_t kIniBuffer = 260;

std::wstring FeaturePath(const CDuiString& folder) { return folder.str() + L"/Config/DeviceFeature.ini"; }

// A missing key reaches text::ToInt as empty text, so callers cannot tell it from a bad value;
// they range-check the number instead of testing for the key.
int ReadNumber(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
    return text::ToInt(IniReadString(path, section, key, L"", kIniBuffer));
}

// The array is zeroed before copying, so a shorter text leaves no units of the previous one
// behind. Text longer than N is cut, and then no zero ends it: ten units into an array of eight
// keep the first eight.
template <size_t N>
void CopyUnits(const std::wstring& text, std::array<std::uint16_t, N>& out) {
    const std::vector<std::uint16_t> units = text::WideToUtf16Units(text);
    out.fill(0);
    std::copy_n(units.begin(), std::min(units.size(), N), out.begin());
}

// The label piece of a gear row: blanks off both ends, tabs anywhere.
CDuiString GearLabel(std::wstring piece) {
    const size_t b = piece.find_first_not_of(L' ');
    const size_t e = piece.find_last_not_of(L' ');
    // A piece of blanks only finds no first character, so it becomes an empty label instead of
    // passing npos to substr, which would throw.
    piece = b == std::wstring::npos ? std::wstring() : piece.substr(b, e - b + 1);
    piece.erase(std::remove(piece.begin(), piece.end(), L'\t'), piece.end());
    return CDuiString(std::move(piece));
}

// Returns at least one piece, even for empty text, which is why the caller may read pieces[0]
// unchecked. Empty pieces are kept so that positions stay fixed: "a,,b" gives three pieces with an
// empty one in the middle.
std::vector<std::wstring> SplitAtComma(const std::wstring& s) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(L',', start);
        pieces.push_back(s.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
        if (comma == std::wstring::npos) return pieces;
        start = comma + 1;
    }
}

void ResetAdvanced(MouseAdvanced& a) {
    // The default member values leave each stage at gear 0; the loop below sets gear 1 explicitly,
    // the gear that 0 stands for in the lookups.
    a = MouseAdvanced{};
    for (DpiLevel& d : a.dpiLevels) d.value = 1;
    // A profile always keeps one stage in use.
    a.dpiLevels[0].enabled = 1;
}

} // namespace

MouseDataModel::MouseDataModel() { ResetConfiguration(); }

MouseKeyMap MouseDataModel::BuildKeyMapTemplate() {
    MouseKeyMap map;
    for (int n = 0; n < MOUSE_BUTTON_COUNT; ++n) {
        MouseKeyEntry e;
        e.displayName = L"InitNull";
        map.emplace(CDuiString(MouseButtonName(n)), e);
    }
    return map;
}

// Touches only what the configuration document holds. The device description, the power options,
// the function names and configFolder stay, so a reset does not require reading the device folder
// again.
void MouseDataModel::ResetConfiguration() {
    keyMapTemplate = BuildKeyMapTemplate();
    // Each profile gets its own copy of the template, so editing a button in one profile changes
    // neither the others nor the template.
    keyMaps.assign(MOUSE_KEY_MAP_COUNT, keyMapTemplate);
    for (MouseAdvanced& a : advanced) ResetAdvanced(a);
    for (MouseLedProfile& p : ledModes) p.fill(MouseLedMode{});
    ver = 0;
    curProfile = 0;
}

// chipId must be set before the call, because the gear table comes from the section it names. The
// slot numbers are stored as read; DeviceSlotOfButton does the range check.
void MouseDataModel::ReadDeviceFeature(const CDuiString& folder) {
    const std::wstring ini = FeaturePath(folder);

    // Cleared first so that entries the loops do not reach read as 0, which means no slot. The
    // file counts keys from 1 and the arrays from 0: K1_MAP lands in keyMapIndex[0].
    keyMapIndex.fill(0);
    keyDefaults.fill(0);
    for (int n = 1; n <= MOUSE_FEATURE_KEYS; ++n) keyMapIndex[n - 1] = ReadNumber(ini, L"KEYMAP", L"K" + std::to_wstring(n) + L"_MAP");
    for (int n = 1; n <= MOUSE_FEATURE_KEYS; ++n) keyDefaults[n - 1] = ReadNumber(ini, L"KEYMAP", L"K" + std::to_wstring(n) + L"_DEF");
    keyNum = ReadNumber(ini, L"KEYMAP", L"KeyNum");
    // The device has 16 key slots; a count beyond them is no count at all.
    if (keyNum < 0 || keyNum > MOUSE_DEVICE_KEYS) keyNum = 0;

    ledMap.clear();
    std::uint32_t mask = 0;
    for (int m = 0; m < MOUSE_LED_MODES; ++m) {
        const int c = ReadNumber(ini, L"LEDMAP", L"LED" + std::to_wstring(m) + L"_MAP") & 0xFF;
        // Every mode gets an entry, even with code 0, but a zero code sets no bit in the mask.
        ledMap[m] = c;
        // Unsigned, so a code below 0x81 wraps instead of shifting by a negative count.
        if (c != 0) mask |= 1u << ((static_cast<std::uint32_t>(c) - 0x81u) & 31u);
    }
    // Only bits 0 to 15 survive. Code 0x81 sets bit 0 and 0x83 sets bit 2, while 0x80 wraps round
    // to bit 31 and is dropped here.
    ledModeMask = static_cast<std::uint16_t>(mask & 0xFFFF);

    ledModeSwitchEnable = ReadNumber(ini, L"Config", L"LED_MODE_SW_EN");
    writeTimes = ReadNumber(ini, L"Config", L"WriteTimes");
    // This number bounds the repeat loops of the device writes, so a value outside the range must
    // not get through: 0 would send nothing.
    if (writeTimes < 1 || writeTimes > MOUSE_MAX_WRITE_TIMES) writeTimes = MOUSE_WRITE_TIMES_DEFAULT;
    uiDpiStageCount = ReadNumber(ini, L"Config", L"UI_DPI_GEAR_NUM");
    // Missing or out of range: offer every stage rather than none.
    if (uiDpiStageCount < 1 || uiDpiStageCount > MOUSE_DPI_STAGES) uiDpiStageCount = MOUSE_DPI_STAGES;
    CopyUnits(IniReadString(ini, L"Config", L"RemoteFirmWareVersion", L"", kIniBuffer), remoteFirmwareVersion);
    CopyUnits(IniReadString(ini, L"Config", L"RemoteCustomVersion", L"", kIniBuffer), remoteCustomVersion);
    CopyUnits(IniReadString(ini, L"Config", L"DongleFirmWareVersion", L"", kIniBuffer), dongleFirmwareVersion);

    // Emptied before the chip check, so an unusable chip id leaves no gears at all and GearValue
    // and GearCode answer 0.
    gearLabels.clear();
    gearValues.clear();
    gearCodes.clear();
    dpiGearCount = 0;
    // The chip id is a status byte; anything else names no section.
    if (chipId >= 0 && chipId <= 0xFF) {
        const std::wstring chip = L"Chip" + std::to_wstring(chipId);
        dpiGearCount = ReadNumber(ini, chip, L"DPI_GEAR_NUM");
        if (dpiGearCount < 0 || dpiGearCount > MOUSE_MAX_DPI_GEARS) dpiGearCount = 0;
        for (int j = 1; j <= dpiGearCount; ++j) {
            // A row reads label, value, code, so "1600,15,2" gives label 1600, value 15 and code
            // 2. Rows are numbered from 1, like the gear indexes stored in the stages, and a
            // missing second or third piece counts as 0.
            const std::vector<std::wstring> pieces = SplitAtComma(IniReadString(ini, chip, std::to_wstring(j), L"", kIniBuffer));
            gearLabels[j] = GearLabel(pieces[0]);
            gearValues[j] = pieces.size() > 1 ? text::ToInt(pieces[1]) : 0;
            gearCodes[j] = pieces.size() > 2 ? text::ToInt(pieces[2]) : 0;
        }
    }

    // The cast keeps the low 16 bits of each tag, so 65537 would be stored as 1.
    for (int i = 0; i < MOUSE_TAG_COUNT; ++i) {
        profileTags[static_cast<size_t>(i)] =
            static_cast<std::uint16_t>(ReadNumber(ini, L"RANDOM", L"Profile" + std::to_wstring(i)));
    }
}

// Run this after the device description, the function names and the configuration are in place,
// since it derives both fields from them. An unknown button name gets default code 0.
void MouseDataModel::FillKeyNames() {
    for (MouseKeyMap& map : keyMaps) {
        for (auto& [name, entry] : map) {
            entry.displayName = KeyNameForCode(entry.code);
            const int n = MouseButtonIndex(name.str());
            entry.defaultCode = n >= 0 ? keyDefaults[static_cast<size_t>(n)] : 0;
        }
    }
}

CDuiString MouseDataModel::KeyNameForCode(int code) const {
    auto it = functionNames.find(code);
    return it == functionNames.end() ? CDuiString(L"Unknown Key") : it->second.displayName;
}

CDuiString MouseDataModel::ItemNameForCode(int code) const {
    auto it = functionNames.find(code);
    return it == functionNames.end() ? CDuiString(L"Unknown Key") : it->second.itemName;
}

bool MouseDataModel::AddFunctionItem(const CDuiString& itemName, const CDuiString& displayName) {
    const int code = ParseMouseItemCode(itemName.str());
    if (code < 0) return false;
    // Items are keyed by code alone, so a second item with the same code replaces the first one's
    // names.
    functionNames[code] = MouseFunctionName{itemName, displayName};
    return true;
}

int MouseDataModel::CurrentProfileIndex() const {
    return curProfile >= 0 && curProfile < MOUSE_PROFILE_COUNT ? curProfile : 0;
}

int MouseDataModel::CurrentDpiValue(int stage) const {
    if (stage < 0 || stage >= MOUSE_DPI_STAGES) return 0;
    const auto& levels = advanced[static_cast<size_t>(CurrentProfileIndex())].dpiLevels;
    // The result is a gear index, not a DPI figure; pass it to GearValue or GearCode. A 0 returned
    // for a bad stage would be read there as gear 1.
    return static_cast<size_t>(stage) < levels.size() ? levels[static_cast<size_t>(stage)].value : 0;
}

int MouseDataModel::DeviceSlotOfButton(int button) const {
    if (button < 0 || button >= MOUSE_DEVICE_KEYS) return -1;
    const int v = keyMapIndex[static_cast<size_t>(button)];
    // The file's slots start at 1: a stored 5 becomes slot 4, and a stored 0 or 17 becomes -1.
    return v >= 1 && v <= MOUSE_DEVICE_KEYS ? v - 1 : -1;
}

int MouseDataModel::GearValue(int gear) const {
    // A stage that was never given a gear holds 0 and is shown as the first gear, so it needs no
    // special case in the callers.
    auto it = gearValues.find(gear == 0 ? 1 : gear);
    return it == gearValues.end() ? 0 : it->second;
}

int MouseDataModel::GearCode(int gear) const {
    auto it = gearCodes.find(gear == 0 ? 1 : gear);
    return it == gearCodes.end() ? 0 : it->second;
}
