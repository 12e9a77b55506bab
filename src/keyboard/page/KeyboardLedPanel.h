#pragma once
// The lighting panel of the keyboard page.

class KeyboardDataModel;
class MacroStore;

class KeyboardLedPanel {
public:
    MacroStore* macroStore = nullptr;
    KeyboardDataModel* model = nullptr;
};
