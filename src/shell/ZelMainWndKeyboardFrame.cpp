// What the keyboard page borrows from the frame: its message boxes, the layout
// file reader and the keyboard colour picker.
#include "shell/LayoutFile.h"
#include "shell/MsgWnd.h"
#include "shell/PopColorWnd.h"
#include "shell/ZelMainWnd.h"
#include "platform/Files.h"

// The window handle is copied into the callbacks when this method runs, so it must be called after
// the window exists. The layout callback holds the window object itself and must not outlive it.
void CZelMainWnd::ConnectKeyboardPageFrame() {
    KeyboardPage::FrameServices& f = keyboardPage.frame;
    const HWND self = m_hWnd;
    f.showPopup = [self](const CDuiString& title, const CDuiString& text, const CDuiString& button) {
        ShowMessagePopup(self, title, text, button);
    };
    f.showBox = [self](const CDuiString& title, const CDuiString& text, const CDuiString& ok, const CDuiString& cancel) {
        ShowMessageBox(self, title, text, 0, ok, cancel);
    };
    // False means the file could not be read, and then no control is touched. The names are
    // appended, so what the caller's list already held stays in front.
    f.applyLayout = [this](const CDuiString& path, std::vector<CDuiString>& names) {
        std::string bytes;
        if (!platform::ReadWholeFile(platform::ToFsPath(path.str(), true), bytes)) return false;
        LayoutContainer container;
        ReadLayoutText(container, bytes);
        ApplyLayoutContainer(container, &m_pm);
        for (const CDuiString& name : CollectControlNames(container)) names.push_back(name);
        return true;
    };
    f.pickColour = [self](DWORD colour) {
        auto* pop = new CPopColorWnd(2);   // deleted with its window
        if (!pop->Create(self, L"", WS_POPUP, WS_EX_TOOLWINDOW, 100, 100, 800, 572)) return;
        pop->initialColor = colour;
        pop->SetColor(colour);
        RECT window{};
        GetWindowRect(self, &window);
        // The size given at creation is replaced here. With the main window's corner at (100, 50),
        // the picker opens at (510, 250).
        MoveWindow(pop->GetHWND(), window.left + 410, window.top + 200, 374, 480);
        pop->ShowModal();
    };
}
