/*
 * Stands in for a blocking message box by appending each text and caption to a mutex-guarded list,
 * which TakeSystemMessageBoxes hands over and empties.
 */
#include "ui/SystemMessageBox.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::vector<std::pair<std::wstring, std::wstring>> g_boxes;
} // namespace

int SystemMessageBox(HWND, LPCTSTR text, LPCTSTR caption, UINT) {
    std::lock_guard<std::mutex> l(g_mutex);
    g_boxes.emplace_back(text ? text : L"", caption ? caption : L"");
    return static_cast<int>(IDOK);
}

namespace ui {
std::vector<std::pair<std::wstring, std::wstring>> TakeSystemMessageBoxes() {
    std::lock_guard<std::mutex> l(g_mutex);
    auto out = std::move(g_boxes);
    // A moved-from vector has unspecified contents, so it is cleared explicitly.
    g_boxes.clear();
    return out;
}
} // namespace ui
