#pragma once
// The base of every control: identity, text, visibility, enabled state, position
// and the attributes the skins and layout files set by name.
#include "ui/UiDefs.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace ui {
// Attribute value helpers shared by the controls and the builder.
bool ParseBool(const std::wstring& value);
RECT ParseRect(const std::wstring& value);   // "l,t,r,b"; missing numbers are 0
SIZE ParseSize(const std::wstring& value);   // "cx,cy"
DWORD ParseColor(const std::wstring& value); // "#AARRGGBB", "0xAARRGGBB" or decimal
long ParseLong(const std::wstring& value);
// The parts of an image text: "name.png" or "file='name' source='l,t,r,b' ...".
struct ImageInfo {
    std::wstring file;
    RECT source{};
    bool hasSource = false;
    RECT corner{};        // nine-part margins: the edges keep their size, the middle stretches
    RECT dest{};          // where inside the control, relative to its top left
    bool hasDest = false;
    int fade = 255;       // opacity 0..255
};
ImageInfo ParseImageText(const std::wstring& text);
std::wstring ToLower(std::wstring s);
} // namespace ui

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual CDuiString GetName() const;
    virtual void SetName(LPCTSTR name);
    virtual LPCTSTR GetClass() const;
    // The object behind an interface name ("Control", "Label", "IContainer"...), or null.
    virtual void* GetInterface(LPCTSTR name);
    virtual UINT GetControlFlags() const { return 0; }

    CPaintManagerUI* GetManager() const { return m_pManager.load(); }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    CControlUI* GetParent() const { return m_pParent.load(); }

    virtual CDuiString GetText() const;
    virtual void SetText(LPCTSTR text);
    // The text the skin gave; the resource manager restores it when a language has none.
    CDuiString GetSkinText() const;
    bool IsResourceText() const;
    void SetResourceText(bool resource);
    CDuiString GetToolTip() const;
    void SetToolTip(LPCTSTR text);

    // Own flag and the one inherited from hidden ancestors; IsVisible needs both.
    virtual bool IsVisible() const;
    bool IsOwnVisible() const;
    virtual void SetVisible(bool visible = true);
    virtual void SetInternVisible(bool visible = true);
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool enabled = true);
    virtual bool IsMouseEnabled() const;
    virtual void SetMouseEnabled(bool enabled = true);
    virtual bool IsFocused() const;
    virtual void SetFocus();
    virtual bool IsFloat() const;
    virtual void SetFloat(bool isFloat = true);

    // Client rectangle after layout.
    virtual RECT GetPos() const;
    virtual void SetPos(RECT rc, bool needInvalidate = true);
    virtual void Move(SIZE offset, bool needInvalidate = true);
    // Placement wishes: fixed position (float controls, relative to the parent),
    // fixed size (0 = take what the layout gives), limits and padding.
    SIZE GetFixedXY() const;
    void SetFixedXY(SIZE xy);
    int GetFixedWidth() const;
    virtual void SetFixedWidth(int cx);
    int GetFixedHeight() const;
    virtual void SetFixedHeight(int cy);
    int GetMinWidth() const;
    void SetMinWidth(int cx);
    int GetMaxWidth() const;
    void SetMaxWidth(int cx);
    int GetMinHeight() const;
    void SetMinHeight(int cy);
    int GetMaxHeight() const;
    void SetMaxHeight(int cy);
    RECT GetPadding() const;
    void SetPadding(RECT rc);
    int GetWidth() const;
    int GetHeight() const;
    virtual SIZE EstimateSize(SIZE available);

    // Look: colours are 0xAARRGGBB, images are the skin's image texts as given.
    DWORD GetBkColor() const;
    void SetBkColor(DWORD color);
    DWORD GetTextColor() const;
    void SetTextColor(DWORD color);
    CDuiString GetBkImage() const;
    void SetBkImage(LPCTSTR image);
    int GetFont() const;
    void SetFont(int index);
    // Any image attribute by name ("normalimage", "hotimage", "thumbimage"...).
    CDuiString GetImage(LPCTSTR attribute) const;
    void SetImage(LPCTSTR attribute, LPCTSTR value);
    // The last value given to an attribute, as text (empty when never set).
    CDuiString GetAttribute(LPCTSTR name) const;

    CDuiString GetUserData() const;
    void SetUserData(LPCTSTR text);
    UINT_PTR GetTag() const;
    void SetTag(UINT_PTR tag);

    // Applies one attribute; names are compared without regard to case.
    virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
    // "name=\"value\" name2=\"value2\"" as in the skins' Default lists.
    void ApplyAttributeList(LPCTSTR list);

    virtual void Invalidate();
    virtual void NeedUpdate();
    virtual void NeedParentUpdate();
    bool IsUpdateNeeded() const;
    int InvalidateCount() const;

    virtual bool Activate();
    virtual void DoEvent(TEventUI& event);
    virtual void DoPaint(IPainter& painter, const RECT& paint);

    // Tree search: flags below; proc answers the control or null.
    using FindControlProc = CControlUI* (*)(CControlUI*, void*);
    virtual CControlUI* FindControl(FindControlProc proc, void* data, UINT flags);

    // Hot and pushed state (input path).
    bool IsHot() const;
    bool IsPushed() const;

    // Guards control state; the paint manager's lock once attached.
    std::recursive_mutex& Mutex() const;

protected:
    using Lock = std::lock_guard<std::recursive_mutex>;
    void SendNotify(LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetParentOnly(CControlUI* parent) { m_pParent = parent; }

    std::atomic<CPaintManagerUI*> m_pManager{nullptr};
    std::atomic<CControlUI*> m_pParent{nullptr};
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sSkinText;
    bool m_bSkinTextSet = false;
    bool m_bResourceText = false;
    CDuiString m_sToolTip;
    CDuiString m_sUserData;
    UINT_PTR m_pTag = 0;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bUpdateNeeded = true;
    bool m_bHot = false;
    bool m_bPushed = false;
    int m_invalidateCount = 0;
    RECT m_rcItem{};
    SIZE m_cXY{};
    SIZE m_cxyFixed{};
    SIZE m_cxyMin{};
    SIZE m_cxyMax{9999, 9999};
    RECT m_rcPadding{};
    DWORD m_dwBkColor = 0;
    DWORD m_dwTextColor = 0;
    int m_iFont = -1;
    std::map<std::wstring, std::wstring> m_attributes;   // lower-case name -> last value
};

// FindControl flags.
inline constexpr UINT UIFIND_ALL = 0x00000000;
inline constexpr UINT UIFIND_VISIBLE = 0x00000001;
inline constexpr UINT UIFIND_ENABLED = 0x00000002;
inline constexpr UINT UIFIND_HITTEST = 0x00000004;
inline constexpr UINT UIFIND_TOP_FIRST = 0x00000008;
inline constexpr UINT UIFIND_ME_FIRST = 0x80000000;

// Control flags.
inline constexpr UINT UIFLAG_TABSTOP = 0x00000001;
inline constexpr UINT UIFLAG_SETCURSOR = 0x00000002;
inline constexpr UINT UIFLAG_WANTRETURN = 0x00000004;
