#pragma once
// The operating system's plain message box. Headless it does not block: the
// text and caption are recorded and the box answers IDOK at once.
#include "ui/UiDefs.h"

#include <utility>
#include <vector>

inline constexpr UINT MB_OK = 0x0;

int SystemMessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type = MB_OK);

namespace ui {
// Every box shown so far as (text, caption); taking them clears the record.
std::vector<std::pair<std::wstring, std::wstring>> TakeSystemMessageBoxes();
} // namespace ui
