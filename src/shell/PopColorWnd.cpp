/*
 * Lets the user pick a colour from swatches, a palette or typed values, and keeps all of these in
 * step. Notify routes each input to SelectSwatch, ApplyColor or TakeEditedText, which update the
 * shared member color and then the controls. Colours are 24-bit values with red in the high byte.
 * Changes to the custom swatches stay in memory until "popok" writes them to the presets file and
 * sends the colour to the owner window.
 */
#include "shell/PopColorWnd.h"

#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "ui/UiLib.h"

#include <cwchar>
#include <optional>
#include <string>

namespace {

constexpr DWORD kColorMask = 0xFFFFFF;

std::wstring KeyOf(int i) { return std::to_wstring(i); }

DWORD ReadColor(const CDuiString& file, const wchar_t* section, int i) {
    const std::wstring text = IniReadString(file.str(), section, KeyOf(i), L"", 260);
    // Presets are stored as decimal numbers: "16711680" is 0xFF0000, pure red. A missing entry or
    // text that is no number reads as 0, black.
    return static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 10)) & kColorMask;
}

// Hexadecimal digits only (any case); longer text keeps its low 24 bits.
std::optional<DWORD> ParseHex(CDuiString text) {
    text.MakeUpper();
    if (text.IsEmpty()) return std::nullopt;
    static const std::wstring_view kDigits = L"0123456789ABCDEF";
    DWORD value = 0;
    for (wchar_t ch : text.str()) {
        const size_t digit = kDigits.find(ch);
        if (digit == std::wstring_view::npos) return std::nullopt;
        // Masking at each digit drops the oldest one: "1234567" passes through 0x123456 and ends
        // as 0x234567.
        value = ((value << 4) | static_cast<DWORD>(digit)) & kColorMask;
    }
    return value;
}

// Decimal digits only; above 255 counts as 255.
std::optional<DWORD> ParseChannel(const CDuiString& text) {
    if (text.IsEmpty()) return std::nullopt;
    DWORD value = 0;
    for (wchar_t ch : text.str()) {
        if (ch < L'0' || ch > L'9') return std::nullopt;
        // The cap applies after every digit, so long input cannot overflow: "300" runs 3, 30, 255.
        // Signs and spaces are refused above.
        value = std::min<DWORD>(255, value * 10 + static_cast<DWORD>(ch - L'0'));
    }
    return value;
}

// The swatch number after the prefix: one digit 0..7.
int SwatchIndex(const CDuiString& name, std::wstring_view prefix) {
    const std::wstring& s = name.str();
    // "def_color3" gives 3, while "def_color10" is one character too long and gives -1.
    if (s.size() != prefix.size() + 1 || s.compare(0, prefix.size(), prefix) != 0) return -1;
    const wchar_t ch = s.back();
    if (ch < L'0' || ch >= L'0' + CPopColorWnd::kSwatches) return -1;
    return ch - L'0';
}

} // namespace

CPopColorWnd::CPopColorWnd(int kindOfPage) : kind(kindOfPage) {}
CPopColorWnd::~CPopColorWnd() = default;

CDuiString CPopColorWnd::PresetsFile() const {
    // Kind 2 uses the keyboard's presets; any other kind uses the mouse's.
    return CPaintManagerUI::GetInstancePath() + (kind == 2 ? L"res\\KeyboardVantle\\KeyboardA\\Config\\PopColor.ini"
                                                           : L"res\\MouseVantle\\MouseA\\Config\\PopColor.ini");
}

void CPopColorWnd::InitWindow() {
    const CDuiString file = PresetsFile();
    // Clearing first keeps the list positions equal to the swatch numbers if this runs again.
    defaultColors.clear();
    customColors.clear();
    for (int i = 0; i < kSwatches; ++i) {
        defaultColors.push_back(ReadColor(file, L"Default", i));
        PaintSwatch(L"def_color", i, defaultColors.back());
        customColors.push_back(ReadColor(file, L"SelfDefine", i));
        PaintSwatch(L"cust_color", i, customColors.back());
    }
    ShowColorValues(color);
}

void CPopColorWnd::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

LRESULT CPopColorWnd::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

void CPopColorWnd::PaintSwatch(LPCTSTR prefix, int index, DWORD c) {
    CDuiString name;
    name.Format(L"%s%d", prefix, index);
    // Swatches are opaque whatever the stored value.
    if (CControlUI* swatch = m_pm.FindControl(name)) swatch->SetBkColor(0xFF000000 | (c & kColorMask));
}

void CPopColorWnd::ShowColorValues(DWORD c) {
    auto show = [this](LPCTSTR name, LPCTSTR fmt, DWORD value) {
        if (CControlUI* edit = m_pm.FindControl(name)) {
            CDuiString text;
            text.Format(fmt, value);
            edit->SetText(text);
        }
    };
    c &= kColorMask;
    // For 0x0A0B0C the edits show "0A0B0C", 10, 11 and 12.
    show(L"colorHex", L"%06X", c);
    show(L"colorR", L"%d", c >> 16);
    show(L"colorG", L"%d", (c >> 8) & 0xFF);
    show(L"colorB", L"%d", c & 0xFF);
}

// Sets the starting colour: unlike ApplyColor it also records initialColor, and it leaves the
// custom swatches as they are.
void CPopColorWnd::SetColor(DWORD c) {
    color = c & kColorMask;
    initialColor = color;
    // GetInterface confirms the control's real type before any palette method is called; a control
    // of another kind under this name is passed over.
    if (auto* palette = static_cast<CColorPaletteUI*>(m_pm.FindControl(L"Pallet"));
        palette && palette->GetInterface(L"ColorPalette")) {
        palette->SetSelectColor(color);
    }
    ShowColorValues(color);
}

void CPopColorWnd::ApplyColor(DWORD c) {
    color = c & kColorMask;
    if (auto* palette = static_cast<CColorPaletteUI*>(m_pm.FindControl(L"Pallet"));
        palette && palette->GetInterface(L"ColorPalette")) {
        palette->SetSelectColor(color);
    }
    ShowColorValues(color);
    // While a custom swatch is selected, every colour change is stored in it and repainted at
    // once. With -1, as after choosing a default swatch, the custom colours stay unchanged.
    if (selectedCustom >= 0 && selectedCustom < static_cast<int>(customColors.size())) {
        customColors[selectedCustom] = color;
        PaintSwatch(L"cust_color", selectedCustom, color);
    }
}

void CPopColorWnd::SelectSwatch(bool custom, int index) {
    const std::vector<DWORD>& colors = custom ? customColors : defaultColors;
    if (index < 0 || index >= static_cast<int>(colors.size())) return;
    // At most one of the two selections is set. Choosing a default swatch therefore also ends the
    // editing of a custom one.
    selectedCustom = custom ? index : -1;
    selectedDefault = custom ? -1 : index;
    color = colors[index];
    if (auto* palette = static_cast<CColorPaletteUI*>(m_pm.FindControl(L"Pallet"));
        palette && palette->GetInterface(L"ColorPalette")) {
        palette->SetSelectColor(color);
    }
    ShowColorValues(color);
}

void CPopColorWnd::TakeEditedText(CControlUI* edit) {
    const CDuiString name = edit->GetName();
    const CDuiString text = edit->GetText();
    std::optional<DWORD> next;
    if (name == L"colorHex") {
        next = ParseHex(text);
    } else if (std::optional<DWORD> channel = ParseChannel(text)) {
        // A channel edit replaces one byte and keeps the other two: with 0x102030, typing 255 in
        // colorG gives 0x10FF30.
        DWORD r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
        if (name == L"colorR") r = *channel;
        else if (name == L"colorG") g = *channel;
        else b = *channel;
        next = (r << 16) | (g << 8) | b;
    }
    // Text that does not parse gives way to the colour as it was.
    if (next) ApplyColor(*next);
    else ShowColorValues(color);
}

void CPopColorWnd::Notify(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (!sender) return;
    const CDuiString name = sender->GetName();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (name == L"popok") {
            // The order matters: the presets are saved before the owner is told, and SendMessage
            // returns only after the owner has handled the colour, so the box is still there
            // during that call.
            const CDuiString file = PresetsFile();
            for (int i = 0; i < static_cast<int>(customColors.size()); ++i) {
                CDuiString value;
                value.Format(L"%u", static_cast<unsigned>(customColors[i]));
                IniWriteString(file.str(), L"SelfDefine", KeyOf(i), value.str());
            }
            ::SendMessage(GetOwnerWindow(m_hWnd), WM_PopColorOk, static_cast<WPARAM>(kind), static_cast<LPARAM>(color));
            Close(1);
        } else if (name == L"popcancel") {
            // Cancel writes nothing, so edited custom swatches are lost with the window.
            Close(0);
        } else if (int n = SwatchIndex(name, L"def_color"); n >= 0) {
            SelectSwatch(false, n);
        } else if (int m = SwatchIndex(name, L"cust_color"); m >= 0) {
            SelectSwatch(true, m);
        }
    } else if (msg.sType == DUI_MSGTYPE_COLORCHANGED) {
        // The colour is taken only from a sender that is itself a palette.
        if (auto* palette = static_cast<CColorPaletteUI*>(sender->GetInterface(L"ColorPalette"))) {
            ApplyColor(palette->GetSelectColor());
        }
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS || msg.sType == DUI_MSGTYPE_RETURN) {
        if (name == L"colorHex" || name == L"colorR" || name == L"colorG" || name == L"colorB") TakeEditedText(sender);
    }
}
