// The main window's language texts, width rules, font faces and extra fonts.
#include "shell/ZelMainWnd.h"

#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Ini.h"
#include "platform/JsonDepth.h"
#include "shell/LanguageFile.h"
#include "shell/StringHelpers.h"
#include "ui/UiLib.h"

#include <nlohmann/json.hpp>

namespace {

// Places a control at rc so that later layout passes keep it there: they give
// every control its fixed size, and a floating one its fixed offset too.
void PlaceControl(CControlUI* control, RECT rc) {
    // A floating control's fixed offset counts from its parent's corner, while rc uses the
    // coordinates of GetPos. With the parent at left 100 and rc.left 130, the offset stored is 30.
    // Without a parent, the zeroed rectangle makes the offset rc's own corner.
    if (control->IsFloat()) {
        RECT parent{};
        if (CControlUI* p = control->GetParent()) parent = p->GetPos();
        control->SetFixedXY(SIZE{rc.left - parent.left, rc.top - parent.top});
    }
    control->SetFixedWidth(static_cast<int>(rc.Width()));
    control->SetFixedHeight(static_cast<int>(rc.Height()));
    control->SetPos(rc);
}

// The font names become files under ./res/Font/ that are created and later
// deleted, so only a plain file name is taken.
bool IsPlainFileName(const CDuiString& name) {
    const std::wstring& s = name.str();
    // A separator or a dot name would lead out of the font folder the name is appended to, and an
    // embedded null would cut the path short wherever it is passed as a C string.
    return !s.empty() && s != L"." && s != L".." && s.find_first_of(L"/\\") == std::wstring::npos &&
           s.find(L'\0') == std::wstring::npos;
}

// A value that is not a JSON string makes get throw, which the catch in LoadExtraFonts turns into
// the end of reading.
CDuiString JsonText(const nlohmann::json& value) {
    return CDuiString(text::AnsiToWide(Utf8ToAnsi(value.get<std::string>())));
}

} // namespace

// Only the members change here; the controls get the texts and widths in ApplyLanguage. Each list
// is assigned as a whole, so a key missing in the new file does not keep the old language's text.
void CZelMainWnd::LoadLanguageFile(const CDuiString& file) {
    windowTitle = IniReadString(file.str(), L"WindowName", L"WindowName", L"", 4096);
    fontFace.Format(L"%s", IniReadString(file.str(), L"FontName", L"FontName").c_str());
    publicLedUiTexts = ReadIniSection(file, L"PublicLedUI");
    othersUiTexts = ReadIniSection(file, L"OthersUI");
    macroUiTexts = ReadIniSection(file, L"MacroUI");
    macroPopUiTexts = ReadIniSection(file, L"MacroPopUI");
    mouseUiTexts = ReadIniSection(file, L"MouseUI");
    keyboardPopUiTexts = ReadIniSection(file, L"KeyboardPopUI");
    keyboardUiTexts = ReadIniSection(file, L"KeyboardUI");
    mouseTexts = ReadIniSection(file, L"Mouse");
    keyboardTexts = ReadIniSection(file, L"Keyboard");
    macroTexts = ReadIniSection(file, L"Macro");
    controlWidths = ReadControlWidths(file);
}

// The file is loaded first because every later step reads the members it fills. ToggleSkin calls
// this again after building the controls anew, since the new ones have none of the texts, widths
// or pinned positions set here.
void CZelMainWnd::ApplyLanguage(int index) {
    LoadLanguageFile(InstanceFile(LanguageFileForIndex(index)));

    SetWindowTitle(m_hWnd, windowTitle.str());
    // The tray tip follows the language, so the icon is made anew each time.
    trayIcon.DeleteTrayIcon();
    trayIcon.CreateTrayIcon(m_hWnd, MAIN_WINDOW_ICON, windowTitle, WM_TrayIcon);

    // Turns a language list into the key and text pairs the macro page takes, in the same order.
    auto pairs = [](const LanguageTextList& list) {
        MacroPage::TextList out;
        for (const LanguageText& t : list) out.emplace_back(t.key, t.text);
        return out;
    };
    macroPage.pageTexts = pairs(macroTexts);
    macroPage.popupTexts = pairs(macroPopUiTexts);
    macroPage.LoadTexts();
    keyboardPage.languageTexts = keyboardTexts;
    keyboardPage.LoadTexts();
    LoadMousePageTexts();

    // ReloadText asks the registered interface for each text, so the window has to be registered
    // first; the questions arrive in QueryControlText.
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->ReloadText();

    // Widths and positions below are read from a finished layout.
    m_pm.EnsureLayout();
    // Each rule maps a control kind to a control name and a width. Names not found in the current
    // skin are passed over, and so are kinds other than the four tested below.
    for (const ControlWidthRule& rule : controlWidths) {
        for (const auto& [kind, target] : rule) {
            const auto& [name, width] = target;
            CControlUI* control = name.IsEmpty() ? nullptr : m_pm.FindControl(name);
            if (!control) continue;
            if (kind == L"option" || kind == L"button" || kind == L"edit") {
                // Zero leaves these kinds at the width they have, whereas for a label zero means
                // fitting it to its text.
                if (width != 0) control->SetFixedWidth(width);
            } else if (kind == L"label") {
                // The label is measured with its new text, which is why this follows ReloadText.
                // Its top left corner stays: at left 20 with an estimated width of 85, the right
                // edge becomes 105.
                if (width == 0) {
                    const RECT pos = control->GetPos();
                    const SIZE size = control->EstimateSize(SIZE{pos.Width(), pos.Height()});
                    PlaceControl(control, RECT{pos.left, pos.top, pos.left + size.cx, pos.top + size.cy});
                } else {
                    control->SetFixedWidth(width);
                }
            }
        }
    }

    for (const wchar_t* name : {L"HLayout_Edit_Time", L"bindkey_num_layout"}) {
        if (CControlUI* layout = m_pm.FindControl(name)) {
            const RECT pos = layout->GetPos();
            // A row of a page not laid out yet (hidden) has no place to keep:
            // pinned there it would shrink to nothing.
            if (pos.Width() <= 0 || pos.Height() <= 0) continue;
            // Must come before PlaceControl, which stores the offset only for a control that
            // already floats. Without it the row would get a fixed size but could still be moved
            // by its neighbours.
            layout->SetFloat(true);
            PlaceControl(layout, pos);
        }
    }

    {
        // Held over the whole loop, so nobody else taking this mutex finds some slots with the new
        // face and others with the old one.
        std::lock_guard<std::recursive_mutex> l(m_pm.Mutex());
        for (int slot = 0; slot < CPaintManagerUI::kFontSlots; ++slot) {
            TFontInfoUI* info = m_pm.GetFontInfo(slot);
            if (!info) continue;
            info->sFontName = fontFace;
            // A slot not in use only takes the new name; nothing is rebuilt for it here.
            if (info->bInUse) m_pm.RebuildFont(slot);
        }
    }
}

// Reads mouseTexts, so the language file must be loaded before. A key the language lacks gives the
// built-in text, so no message is left blank for want of an entry. The left click and import
// messages share the MessageOK entry.
void CZelMainWnd::LoadMousePageTexts() {
    const auto text = [this](const wchar_t* key, const wchar_t* fallback) {
        const LanguageText* entry = FindLanguageText(mouseTexts, key);
        return entry ? entry->text : CDuiString(fallback);
    };
    mousePage.layoutErrorTitle = text(L"LayoutTitle", kMouseLayoutErrorTitle);
    mousePage.layoutErrorText = text(L"LayoutErr", kMouseLayoutErrorText);
    mousePage.leftClickTitle = text(L"LeftClickTitle", kMouseLeftClickTitle);
    mousePage.leftClickText = text(L"LeftClickWarn", kMouseLeftClickText);
    mousePage.leftClickConfirm = text(L"MessageOK", kMouseOk);
    mousePage.leftClickCancel = text(L"MessageCancel", kMouseCancel);
    mousePage.ledPanel.importTitle = text(L"ImportTitle", kMouseImportTitle);
    mousePage.ledPanel.importText = text(L"ImportWarn", kMouseImportText);
    mousePage.ledPanel.importButton = text(L"MessageOK", kMouseOk);
}

bool CZelMainWnd::LanguageIndexFromName(const CDuiString& name, int& index) { return FindLanguageIndex(name, index); }

// Unlike the overload above, which writes to the caller's variable, this one hands over the
// window's own languageIndex to be set.
bool CZelMainWnd::LanguageIndexFromName(const CDuiString& name) { return FindLanguageIndex(name, languageIndex); }

// The lists are searched in this order and the first match wins: a name in both OthersUI and
// KeyboardUI shows the OthersUI text. The pointer leads into the list entry itself, so it must not
// be kept past the next LoadLanguageFile, which replaces the lists.
LPCTSTR CZelMainWnd::QueryControlText(LPCTSTR name) {
    if (!name) return nullptr;
    for (const LanguageTextList* list : {&othersUiTexts, &macroUiTexts, &mouseUiTexts, &keyboardUiTexts}) {
        if (const LanguageText* entry = FindLanguageText(*list, name)) return entry->text.GetData();
    }
    return nullptr;
}

// The file adds to fontFiles, and a name already there takes the new path. If the file cannot be
// read, the fonts already in the map are still registered below.
void CZelMainWnd::LoadExtraFonts(const CDuiString& path) {
    std::string data;
    if (platform::ReadWholeFile(platform::ToFsPath(path.str()), data)) {
        try {
            const nlohmann::json doc = nlohmann::json::parse(platform::JsonTextWithinDepth(data));
            for (const auto& font : doc.at("Font")) {
                const CDuiString name = JsonText(font.at("FontName"));
                const CDuiString file = JsonText(font.at("FontPath"));
                fontFiles[name] = file;
            }
        } catch (const nlohmann::json::exception& e) {
            // The fonts read before the error stay in the list.
            OutputDebugStringA(e.what());
        }
    }

    platform::FontBackend& fonts = platform::GetFontBackend();
    for (const auto& [name, file] : fontFiles) {
        if (!IsPlainFileName(name)) {
            OutputDebugString(L"font name is not a file name: " + name.str() + L"\n");
            continue;
        }
        const CDuiString resource = L"./res/Font/" + name;
        if (!fonts.CreateFontResourceFile(resource.str(), file.str())) continue;
        if (!fonts.AddFontResource(file.str())) continue;
        // Recorded only once both steps have succeeded, because RemoveExtraFonts undoes exactly
        // what this map holds.
        tempFonts[resource] = file;
        fonts.BroadcastFontChange();
    }
}

// Undoes LoadExtraFonts from tempFonts. The resource file is deleted even when the font could not
// be removed, but other windows are told only of a real removal. Clearing the map makes a second
// call do nothing.
void CZelMainWnd::RemoveExtraFonts() {
    platform::FontBackend& fonts = platform::GetFontBackend();
    for (const auto& [resource, file] : tempFonts) {
        const bool removed = fonts.RemoveFontResource(file.str());
        fonts.DeleteFontResourceFile(resource.str());
        if (removed) fonts.BroadcastFontChange();
    }
    tempFonts.clear();
}
