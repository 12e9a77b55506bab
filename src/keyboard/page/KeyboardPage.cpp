#include "keyboard/page/KeyboardPage.h"

#include "platform/Diagnostics.h"

void KeyboardPage::LoadTexts() { OutputDebugString(L"pending: KeyboardPage::LoadTexts\n"); }

void KeyboardPage::SaveCurrentProfile() { OutputDebugString(L"pending: KeyboardPage::SaveCurrentProfile\n"); }
