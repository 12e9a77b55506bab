// The mouse over Bluetooth LE: button states and read-back answers from the
// library's events, and the report-rate options that exist only for a wired
// or receiver link.
#include "shell/ZelMainWnd.h"

#include "device/BleLink.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "shell/DpiPopup.h"
#include "ui/OptionGroupHelpers.h"
#include "ui/UiLib.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Where the answer report keeps its header: the command and sub-code it
// answers, and the offset of its data.
constexpr int kAnswerSub = 5;
// The low byte comes before the high byte. Bytes 0x04 and 0x01 give the offset 0x0104, which is
// 260.
constexpr int kAnswerOffsetLo = 6;
constexpr int kAnswerOffsetHi = 7;
// Every index into data in OnBleMouseReadBack counts from here, so data[0] is byte 9 of the
// report. The DPI colours of eight stages reach data[23], so the buffer must hold at least 33
// bytes.
constexpr int kAnswerData = 9;

// The top byte is fixed at 0xFF, so the colour is opaque: Colour(0x20, 0x10, 0x30) gives
// 0xFF201030.
std::uint32_t Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

} // namespace

// Compares the button bits with those of the previous report and queues an event for each release
// whose button is bound to a DPI, LED or profile function. Text that is not hexadecimal, or an
// empty catalogue, changes nothing.
void CZelMainWnd::OnBleMouseButtons(const char* text) {
    const auto bytes = HexTextToBytes(text ? std::string_view(text) : std::string_view());
    if (!bytes || findDev.catalog.empty()) return;
    // The buffer starts as zeros and the copy is capped at its size, so a short report reads as
    // zero further on and a long one is cut off.
    std::array<std::uint8_t, BLE_TEXT_BUFFER> r{};
    std::copy_n(bytes->begin(), std::min(bytes->size(), r.size()), r.begin());
    LoadKeyAndLedMaps(L"./res/MouseVantle/" + findDev.catalog[0].DevFolder.str());
    // One bit per button, low byte first: r[2] = 0x01 and r[3] = 0x02 give 0x0201, buttons 0 and 9
    // held.
    const int bits = r[2] | (r[3] << 8);
    for (int b = 0; b < 16; ++b) {
        const std::uint8_t now = static_cast<std::uint8_t>((bits >> b) & 1);
        // The stored state is updated before the release test. Without that, a press would leave
        // no trace and its release would look like no change.
        if (now == bleButtonState[static_cast<size_t>(b)]) continue;
        bleButtonState[static_cast<size_t>(b)] = now;
        if (now != 0) continue;
        // The map's keys count from 1 and the bits from 0. A bit without an entry falls back to
        // its own number, so bit 3 then asks for btn_MouseKey_Click3.
        const auto it = keyIndexMap.find(b + 1);
        const int index = it == keyIndexMap.end() ? b : it->second;
        const int code = mousePage.ButtonFunctionCode(CDuiString(L"btn_MouseKey_Click" + std::to_wstring(index)));
        switch (code) {
        case 6: case 11: case 12:
            // The report already carries the new stage, counted from 1. A stage outside 1 to 8, or
            // one that is switched off, queues nothing.
            if (r[8] >= 1 && r[8] <= 8 && mousePage.DpiStageEnabled(r[8])) deviceEventQueue.Push({0, DEVICE_EVENT_DPI, b, r[8]});
            break;
        case 16: case 21:
            deviceEventQueue.Push({0, DEVICE_EVENT_LED, b, r[9]});
            break;
        case 22: case 23: case 24: case 25: case 26:
            deviceEventQueue.Push({0, DEVICE_EVENT_PROFILE, b, r[6]});
            break;
        default:
            break;   // a report rate has no meaning over Bluetooth LE
        }
    }
}

// Stores one answer in the mouse page and its model. The low four bits of index choose the kind of
// answer, and the answer's own sub-code or offset chooses the part.
void CZelMainWnd::OnBleMouseReadBack(const char* text, int index) {
    const auto bytes = HexTextToBytes(text ? std::string_view(text) : std::string_view());
    if (!bytes) return;   // a text that is not hexadecimal pairs drives nothing
    std::array<std::uint8_t, BLE_TEXT_BUFFER> buf{};
    std::copy_n(bytes->begin(), std::min(bytes->size(), buf.size()), buf.begin());
    const std::uint8_t* data = buf.data() + kAnswerData;
    // Answers are decoded by their own header: several reads go out before the
    // first answer arrives, so the last request says nothing about this one.
    const int sub = buf[kAnswerSub];
    const int offset = buf[kAnswerOffsetLo] | (buf[kAnswerOffsetHi] << 8);
    MousePage& page = mousePage;
    MouseDataModel& model = page.model;
    // Clamped because p indexes the model's arrays directly, whatever number the page holds.
    const size_t p = static_cast<size_t>(std::clamp(page.profile, 0, MOUSE_PROFILE_COUNT - 1));

    switch (index & 0xF) {
    case 1: {
        const int chip = data[2];
        model.chipId = chip;
        // Compared before lastChipId is overwritten, otherwise the chip would never count as
        // changed.
        page.chipChanged = chip != page.lastChipId ? 1 : 0;
        page.lastChipId = chip;
        model.ReadDeviceFeature(page.devicePath);
        page.RefreshAdvancedPage();
        // Bit 7 of data[1] is the charging flag and the lower seven bits are the level: 0xD5 means
        // charging at 85. Levels above 100 are shown as 100.
        SetVisibleIfExists(L"in_charge", data[1] >= 0x80);
        // A one-time refresh: bleLinkUp is cleared below, so later answers leave the bar and its
        // text alone until the flag is set again.
        if (bleLinkUp) {
            const int level = std::min(data[1] & 0x7F, 100);
            auto* bar = static_cast<CProgressUI*>(m_pm.FindControl(L"battery_progress"));
            auto* colours = static_cast<CProgressUI*>(m_pm.FindControl(L"battery_progress2"));
            if (bar && bar->GetInterface(L"Progress")) {
                // The second bar lends its two colours: its background colour for levels above 20,
                // its foreground colour for 20 and below.
                if (colours && colours->GetInterface(L"Progress")) bar->SetForeColor(level > 20 ? colours->GetBkColor() : colours->GetForeColor());
                bar->SetValue(level);
            }
            if (CControlUI* t = m_pm.FindControl(L"battery_Text")) t->SetText(CDuiString(std::to_wstring(level)));
            bleLinkUp = 0;
        }
        break;
    }
    case 2:
        switch (sub) {
        case 1:
            // High byte first here, unlike the offset and the DPI values: 0x12, 0x34 becomes
            // 0x1234.
            for (int i = 0; i < 4; ++i) page.readTags[i] = static_cast<std::uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
            break;
        case 2:
            page.profile = data[0] > 2 ? 0 : data[0];
            break;
        case 3: {
            // Values outside 60 to 3600 are replaced by 60, so sleepTime stays within 1 to 60.
            // Bytes 0x2C, 0x01 give 300, stored as 5.
            int s = data[0] | (data[1] << 8);
            if (s < 60 || s > 3600) s = 60;
            model.sleepTime = s / 60;
            break;
        }
        case 5:
            // Two settings share one byte: a value of 2 turns ripple control on and leaves line
            // correction off.
            model.rippleControl = data[0] >> 1;
            model.straightLineCorrect = data[0] & 1;
            break;
        case 6:
            model.lodHeight = data[0];
            break;
        default:
            break;
        }
        break;
    case 6: {
        // A current stage outside 1..8 is no stage: the answer is not taken.
        if (data[1] < 1 || data[1] > MOUSE_DPI_STAGES) break;
        MouseAdvanced& a = model.advanced[p];
        // The device counts stages from 1, the model from 0.
        a.currentDpiLevel = data[1] - 1;
        for (int i = 0; i < MOUSE_DPI_STAGES; ++i) {
            DpiLevel& d = a.dpiLevels[static_cast<size_t>(i)];
            d.enabled = (data[0] >> i) & 1;
            const int dpi = data[2 + 2 * i] | (data[3 + 2 * i] << 8);
            // Each stage has a two-bit code, four stages to a byte. For i = 5 the byte is
            // data[19], shifted by 2, so 0x0C gives code 3.
            const int flags = i < 4 ? data[18] : data[19];
            const int code = (flags >> (2 * (i % 4))) & 3;
            // The device sends a DPI number but the model stores a gear index. Value and code must
            // both match, and without a match the stage keeps its earlier gear.
            for (const auto& [gear, value] : model.gearValues) {
                if (value == dpi && model.GearCode(gear) == code) d.value = gear;   // the last match
            }
        }
        break;
    }
    case 7:
        for (int i = 0; i < MOUSE_DPI_STAGES; ++i) {
            // The bytes arrive as green, red, blue: 10 20 30 in hexadecimal becomes 0xFF201030.
            model.advanced[p].dpiLevels[static_cast<size_t>(i)].colour = Colour(data[3 * i + 1], data[3 * i], data[3 * i + 2]);
        }
        break;
    case 9:
        if (offset == 0) {
            {
                // g_mouseRequest is shared under this mutex, so the lock covers that one write and
                // is released before the model is touched.
                std::lock_guard lock(MouseRequestMutex());
                g_mouseRequest.ledMode = data[0];
            }
            model.ledModeMask = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
            // Bit 6 is no part of the mode code, so 0x45 is looked up as 5. An unknown code leaves
            // page.ledMode as it was.
            const int m = data[0] & ~0x40;
            for (const auto& [mode, code] : model.ledMap) {
                if (mode >= 0 && mode < MOUSE_LED_MODES && (code & 0xFF) == m) {
                    page.ledMode = mode;
                    break;
                }
            }
        } else {
            // Goes to the mode in page.ledMode, which the answer at offset 0 sets, so that answer
            // has to be handled first.
            MouseLedMode& record = model.ledModes[p][static_cast<size_t>(std::clamp(page.ledMode, 0, MOUSE_LED_MODES - 1))];
            record.frequencyValue = data[0];
            record.directionSel = data[1];
            // The device's scale runs the other way: 2 from the device is stored as 4.
            record.brightnessValue = 6 - data[2];
            for (int k = 0; k < MOUSE_LED_COLOURS; ++k) {
                MouseLedColour& c = record.colours[static_cast<size_t>(k)];
                c.enabled = (data[3] >> k) & 1;
                c.colour = Colour(data[5 + 3 * k], data[4 + 3 * k], data[6 + 3 * k]);
            }
        }
        break;
    default:
        break;
    }
}

// With show at 0 the group is set to option 0 and hidden, while the stored reportRateOption stays
// untouched for the next time it is shown.
void CZelMainWnd::ShowMouseReportRate(int show) {
    MousePage& page = mousePage;
    const int option = page.model.advanced[static_cast<size_t>(std::clamp(page.profile, 0, MOUSE_PROFILE_COUNT - 1))].reportRateOption;
    // The selection only shows the stored option: it is not a user's choice.
    page.skipNextSelect = 1;
    SelectOptionInGroup(&m_pm, L"MouseUsbRate", show ? option : 0);
    page.skipNextSelect = 0;
    SetVisibleIfExists(L"MouseAdv_UsbRate", show != 0);
    for (int i = 1; i <= 4; ++i) SetVisibleIfExists((L"btn_MouseAdv_UsbRate" + std::to_wstring(i)).c_str(), show != 0);
}

void CZelMainWnd::SetDpiPopupSliderMax(int max) {
    // Kept in the window as well, so the limit is not lost while no pop-up is open.
    dpiSliderMax = max;
    if (dpiPopup) dpiPopup->SetDpiSliderMax(max);
}
