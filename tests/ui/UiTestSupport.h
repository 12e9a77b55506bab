/*
 * Gives UI tests two ways to observe notifications and one way to build controls without a window.
 * A log object or a real window stores what it receives as strings of the form type:sender, then
 * passes the message to a hook that the test can replace at run time. The window also reports its
 * final message through a flag owned by the test, which must outlive it.
 */
#pragma once
// Small helpers shared by the UI layer tests.
#include "support/UiDriver.h"

#include <functional>
#include <string>
#include <vector>

namespace uitest {

struct Seen {
    std::wstring type;
    std::wstring sender;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Records notifications; an optional hook runs for each one.
class NotifyLog : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override {
        // Filtered focus messages return before both the log and the hook, so a hook never sees
        // them while the flag is set.
        if (ignoreFocus && (msg.sType == L"setfocus" || msg.sType == L"killfocus")) return;
        // The entry is copied before the hook runs, so a hook may change or remove the sender. A
        // null sender is logged with an empty name.
        seen.push_back({msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : L"", msg.wParam, msg.lParam});
        if (hook) hook(msg);
    }
    std::vector<std::wstring> Types() const {
        std::vector<std::wstring> out;
        for (auto& s : seen) out.push_back(s.type + L":" + s.sender);
        return out;
    }
    std::vector<Seen> seen;
    std::function<void(TNotifyUI&)> hook;
    bool ignoreFocus = false;
};

// A window built from skin text given to it.
class TestWindow : public WindowImplBase {
public:
    explicit TestWindow(std::wstring skin, bool* deleted = nullptr, bool selfDelete = false)
        : skin_(std::move(skin)), deleted_(deleted), selfDelete_(selfDelete) {}
    LPCTSTR GetWindowClassName() const override { return L"TestWindow"; }
    CDuiString GetSkinFile() override { return skin_; }
    void InitWindow() override { events.push_back(L"InitWindow"); }
    void Notify(TNotifyUI& msg) override {
        events.push_back(msg.sType.str() + L":" + (msg.pSender ? msg.pSender->GetName().str() : L""));
        if (onNotify) onNotify(msg);
    }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override {
        // Cleared first, so a message counts as handled only if the hook sets the flag itself.
        bHandled = false;
        return onMessage ? onMessage(uMsg, wParam, lParam, bHandled) : 0;
    }
    void OnFinalMessage(HWND hWnd) override {
        WindowImplBase::OnFinalMessage(hWnd);
        if (deleted_) *deleted_ = true;
        // Must stay last, because the flag pointer is a member. Pass selfDelete only for objects
        // made with new; a window on the stack must leave it false.
        if (selfDelete_) delete this;
    }
    CControlUI* Find(LPCTSTR name) { return m_pm.FindControl(name); }

    std::vector<std::wstring> events;
    std::function<void(TNotifyUI&)> onNotify;
    std::function<LRESULT(UINT, WPARAM, LPARAM, bool&)> onMessage;

private:
    std::wstring skin_;
    bool* deleted_;
    bool selfDelete_;
};

// Builds a tree from skin text into a paint manager that has no window.
inline CControlUI* Build(CPaintManagerUI& pm, const wchar_t* xml, IDialogBuilderCallback* cb = nullptr) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(xml, nullptr, cb, &pm);
    if (root) pm.AttachDialog(root);
    return root;
}

} // namespace uitest
