#pragma once
// Windows of the UI layer on top of the platform's window handles.
//
// Create builds the control tree from GetSkinFile() (under the resource path)
// with the window as builder callback, calls InitWindow, and posts the one
// "windowinit" notification, which arrives through the message loop like the
// first paint would. HandleCustomMessage sees every message before the layer
// does. Objects may delete themselves in OnFinalMessage: ShowModal and the
// default close handling never touch the object after its window is gone.
#include "ui/DialogBuilder.h"
#include "ui/NativeWindow.h"
#include "ui/PaintManagerUI.h"
#include "platform/Window.h"

#include <memory>

class CWindowWnd : public IMessageHandler {
public:
    CWindowWnd();
    ~CWindowWnd() override;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Null when the window could not be built; its OnFinalMessage has then run
    // (so an object that deletes itself there is gone).
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
    HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc);
    HWND CreateDuiWindow(HWND parent, LPCTSTR name, DWORD style = 0, DWORD exStyle = 0);

    void ShowWindow(bool show = true, bool takeFocus = true);
    // Disables the owner, shows the window and runs a nested loop until the
    // window is destroyed; returns the code given to Close.
    UINT ShowModal();
    // Asks the window to close (posts WM_CLOSE with the code).
    void Close(UINT ret = IDOK);
    // On the owner window when it is shown, otherwise on the work area.
    void CenterWindow();
    void ResizeClient(int cx = -1, int cy = -1);
    void SetWindowText(LPCTSTR title);
    void SetIcon(UINT resourceId);
    UINT GetIcon() const { return m_iconId; }
    DWORD GetStyle() const { return m_style; }
    void SetStyle(DWORD style) { m_style = style; }
    DWORD GetExStyle() const { return m_exStyle; }
    void SetExStyle(DWORD style) { m_exStyle = style; }

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    virtual LPCTSTR GetWindowClassName() const = 0;

protected:
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Runs last, after the window is gone; the object may delete itself here.
    virtual void OnFinalMessage(HWND hWnd);
    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) final;

    struct ModalState {
        UINT code = 0;
    };

    HWND m_hWnd = nullptr;
    std::shared_ptr<ModalState> m_modal;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    UINT m_iconId = 0;
    bool m_createFailed = false;
};

class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    virtual void InitWindow() {}
    void OnFinalMessage(HWND hWnd) override;
    void Notify(TNotifyUI& msg) override;
    virtual void OnClick(TNotifyUI& msg);
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LPCTSTR QueryControlText(LPCTSTR name) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    virtual CDuiString GetSkinFile() = 0;
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);

    CPaintManagerUI& GetPaintManager() { return m_pm; }
    // True for controls that do not react to the mouse themselves.
    static bool IsInStaticControl(CControlUI* control);

protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    CPaintManagerUI m_pm;
    // The window on the desktop, when there is a window system.
    std::unique_ptr<ui::NativeWindow> m_native;
};
