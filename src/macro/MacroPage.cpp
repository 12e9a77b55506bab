#include "macro/MacroPage.h"

#include "platform/Diagnostics.h"

std::vector<CDuiString> MacroPage::Init(CPaintManagerUI* manager, HWND hwnd) {
    paintManager = manager;
    window = hwnd;
    LoadAttributes();
    store.LoadMacroConfig();
    RebuildTree();
    LoadTexts();
    return controlNames;
}

void MacroPage::LoadAttributes() { OutputDebugString(L"pending: MacroPage::LoadAttributes\n"); }

void MacroPage::RebuildTree() { OutputDebugString(L"pending: MacroPage::RebuildTree\n"); }

void MacroPage::LoadTexts() { OutputDebugString(L"pending: MacroPage::LoadTexts\n"); }
