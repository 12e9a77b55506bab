#include "preferences/Setting.h"

#include "platform/Files.h"
#include "preferences/AutoStartEntry.h"

#include <array>

int Setting::SetAutoStart(bool on, const CDuiString& name) {
    if (!autostart::IsValidEntryName(name.str())) return 0;
    if (!on) {
        if (!autostart::EntryExists(name.str())) return -1;
        return autostart::RemoveEntry(name.str()) ? 1 : 0;
    }
    std::vector<std::wstring> args;
    if (autoHide) args.push_back(L"-silent");
    return autostart::WriteEntry(name.str(), platform::GetExecutablePath(), args) ? 1 : 0;
}

CDuiString LanguageCodeForIndex(int index) {
    static constexpr std::array<const wchar_t*, 23> codes = {
        L"lan_cn", L"lan_en", L"lan_fr", L"lan_bili", L"lan_de", L"lan_sp", L"lan_it", L"lan_ru",
        L"lan_tu", L"lan_po", L"lan_th", L"lan_kr", L"lan_jp", L"lan_ar", L"lan_pl", L"lan_cz",
        L"lan_se", L"lan_nl", L"lan_pobr", L"lan_cntw", L"lan_nlbe", L"lan_da", L"lan_sl"};
    if (index < 0 || index >= static_cast<int>(codes.size())) return L"lan_en";
    return codes[static_cast<size_t>(index)];
}
