#pragma once
// The preferences window's object. Its window (setting.xml) comes with the
// preferences page; the main window also builds one at start-up only to bring
// the auto-start entry in line with [Set].
#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Setting {
public:
    std::vector<std::pair<CDuiString, CDuiString>> controlTexts;
    HWND owner = nullptr;
    CDuiString settingsPath;
    int closeOption = 0;
    int remind = 0;
    int languageIndex = 0;
    std::uint8_t dpiPopEn = 0;
    int autoOpen = 0;
    int autoHide = 0;
    int savePowerSelect = 0;
    int straightLineCorrect = 0;
    int rippleCtrl = 0;
    int lodHeight = 0;
    int sleepTime = 0;
    int pdTime = 0;
    std::uint8_t chargeCount = 0;
    CDuiString chargeText;
    int loading = 0;
    int* keyboardApplyBusy = nullptr;
    int* keyboardSlotSwitchPending = nullptr;
    int overallLightControl = 0;
    int redPoint = 0;

    // Start with the session on or off under the entry name: 1 done, 0 failed,
    // -1 (switching off only) when there was no entry. The entry starts this
    // program, with " -silent" while autoHide is set.
    int SetAutoStart(bool on, const CDuiString& name);
};

// "lan_cn", "lan_en", ... by language index; any other index "lan_en".
CDuiString LanguageCodeForIndex(int index);
