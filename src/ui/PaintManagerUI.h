#pragma once
// One window's control tree: lookups, option groups, focus, the input path and
// notification delivery. Its lock guards the state of every control it owns, so
// worker threads can read and set controls without data races; code that runs
// handlers is brought to the UI thread by its callers.
#include "ui/ControlUI.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class COptionUI;

struct TFontInfoUI {
    CDuiString sFontName;
    int iSize = 12;
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
    bool bInUse = false;   // the slot holds a font
    int buildCount = 0;    // how often the font was (re)built
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // Program folder (with a trailing separator) and the current skin folder under it.
    static void SetInstance(const CDuiString& instancePath);
    static CDuiString GetInstancePath();
    static void SetResourcePath(LPCTSTR path);
    static CDuiString GetResourcePath();
    // Reloads shared skin resources; the control trees stay.
    static void ReloadSkin();
    static int ReloadSkinCount();
    // Every live paint manager, in creation order.
    static std::vector<CPaintManagerUI*> GetPaintManagers();

    void Init(HWND hWnd, LPCTSTR name = nullptr);
    HWND GetPaintWindow() const;
    CDuiString GetName() const;

    // Takes ownership of the tree and attaches every control to this manager.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const;
    // Calls SetManager on a subtree (used by containers when children are added).
    bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // Drops references to a control that is being destroyed.
    void ReapObjects(CControlUI* control);
    // Controls removed with delayed destruction die here, on the next pump.
    void AddDelayedCleanup(CControlUI* control);
    void DoDelayedCleanup();

    CControlUI* FindControl(LPCTSTR name) const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, LPCTSTR name) const;
    CControlUI* FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index = 0) const;

    // Options carrying group="name", in tree order; null when there is none.
    const std::vector<COptionUI*>* GetOptionGroup(LPCTSTR groupName);
    // Deselects, without notifying, every other option of the group.
    void DeselectGroupPeers(COptionUI* selected);

    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0, bool async = false);

    CControlUI* GetFocus() const;
    void SetFocus(CControlUI* control);
    void SetFocusNeeded(CControlUI* control) { SetFocus(control); }
    CControlUI* GetHotControl() const;

    // The window's input path: hit test, hot and pushed state, focus, typing.
    // Returns true when the message was consumed.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Window-level values from the skin's <Window> element.
    SIZE GetInitSize() const;
    void SetInitSize(int cx, int cy);
    SIZE GetClientSize() const;
    void SetClientSize(int cx, int cy);
    RECT GetCaptionRect() const;
    void SetCaptionRect(RECT rc);
    SIZE GetRoundCorner() const;
    void SetRoundCorner(int cx, int cy);
    SIZE GetMinInfo() const;
    void SetMinInfo(int cx, int cy);
    SIZE GetMaxInfo() const;
    void SetMaxInfo(int cx, int cy);
    RECT GetSizeBox() const;
    void SetSizeBox(RECT rc);
    void SetWindowAttribute(LPCTSTR name, LPCTSTR value);
    CDuiString GetWindowAttribute(LPCTSTR name) const;

    // Font slots (100 of them).
    static constexpr int kFontSlots = 100;
    int AddFont(int id, LPCTSTR fontName, int size, bool bold, bool underline, bool italic, bool isDefault = false);
    TFontInfoUI* GetFontInfo(int id);
    // Rebuilds the font of a slot from its info (after a face change).
    bool RebuildFont(int id);
    int GetDefaultFontIndex() const;

    // Attribute lists applied to every control of a class before its own attributes.
    void AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR attrList);
    CDuiString GetDefaultAttributeList(LPCTSTR controlName) const;

    // Layout: a pass runs when something asked for it and a position is read.
    void NeedUpdate();
    bool IsUpdateNeeded() const;
    void EnsureLayout();
    int LayoutCount() const;
    // The whole client area, or one rectangle (client coordinates), is painted
    // again by the next paint; the rectangles wait in the invalid region.
    void Invalidate();
    void Invalidate(const RECT& rc);
    int InvalidateCount() const;
    bool HasInvalidRegion() const;
    // The waiting rectangles (clipped to the client area); the region is empty afterwards.
    std::vector<RECT> TakeInvalidRegion();

    // Timers of controls: WM_TIMER reaches the control as UIEVENT_TIMER with its
    // own id. They need a window; false without one.
    bool SetTimer(CControlUI* control, UINT id, UINT elapseMs);
    bool KillTimer(CControlUI* control, UINT id);
    bool HasTimer(CControlUI* control, UINT id) const;

    // With a native window, an invalidation asks the window for a paint (one
    // waiting request at a time, from any thread).
    void SetPaintRequests(bool enabled);
    void PaintRequestDone();

    void SetPainter(IPainter* painter);
    void Paint();

    std::recursive_mutex& Mutex() const { return m_mutex; }

    // Sends the "windowinit" notification once in the manager's life.
    bool SendWindowInitOnce();
    bool WindowInitSent() const;

private:
    void CollectGroup(CControlUI* control, const std::wstring& group, std::vector<COptionUI*>& out) const;

    mutable std::recursive_mutex m_mutex;
    HWND m_hWnd = nullptr;
    CDuiString m_name;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    CControlUI* m_pEventRClick = nullptr;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<CControlUI*> m_delayedCleanup;
    std::map<std::wstring, std::vector<COptionUI*>> m_groupCache;
    std::map<std::wstring, std::wstring> m_defaultAttrs;   // lower-case class tag -> list
    std::map<std::wstring, std::wstring> m_windowAttrs;
    TFontInfoUI m_fonts[kFontSlots];
    int m_defaultFont = -1;
    SIZE m_initSize{800, 600};
    SIZE m_clientSize{800, 600};
    RECT m_caption{};
    SIZE m_roundCorner{};
    SIZE m_minInfo{};
    SIZE m_maxInfo{};
    RECT m_sizeBox{};
    bool m_bUpdateNeeded = true;
    bool m_bInLayout = false;
    int m_layoutCount = 0;
    int m_invalidateCount = 0;
    std::vector<RECT> m_invalid;
    struct ControlTimer {
        CControlUI* control;
        UINT id;
        UINT_PTR windowId;
    };
    std::vector<ControlTimer> m_timers;
    UINT_PTR m_nextTimerId = 0;
    bool m_windowInitSent = false;
    bool m_paintRequests = false;
    bool m_paintRequested = false;
    void RequestPaint();
    IPainter* m_painter = nullptr;
};
