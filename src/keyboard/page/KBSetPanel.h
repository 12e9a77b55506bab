#pragma once
// The key-assignment panel of the keyboard page.

class KeyboardDataModel;
class MacroStore;

class KBSetPanel {
public:
    MacroStore* macroStore = nullptr;
    KeyboardDataModel* model = nullptr;
};
