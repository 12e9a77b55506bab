#pragma once
// The lighting panel of the keyboard page: which controls a lighting mode
// offers, from the [LEDEN] rows of the device folder, and the message texts of
// the import and export.
#include "platform/Text.h"

#include <map>
#include <vector>

class CPaintManagerUI;
class KeyboardDataModel;
class MacroStore;

inline constexpr int LED_ROW_COLUMNS = 38;

class KeyboardLedPanel {
public:
    MacroStore* macroStore = nullptr;
    KeyboardDataModel* model = nullptr;
    std::map<int, std::vector<CDuiString>> ledModes;
    CDuiString msgTitle, msgText, msgButton, msgCancel;

    // Shows the controls the row of mode offers; a short row changes nothing.
    void ApplyLedModeControls(CPaintManagerUI* paintManager, int mode) const;
};
