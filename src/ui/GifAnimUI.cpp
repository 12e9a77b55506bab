#include "ui/GifAnimUI.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

LPCTSTR CGifAnimUI::GetClass() const { return L"GifAnimUI"; }
void* CGifAnimUI::GetInterface(LPCTSTR name) {
    if (name && std::wstring_view(name) == L"GifAnim") return this;
    return CControlUI::GetInterface(name);
}
void CGifAnimUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (ui::ToLower(name ? name : L"") == L"autoplay") {
        Lock l(Mutex());
        m_bAutoPlay = ui::ParseBool(value ? value : L"");
    }
    CControlUI::SetAttribute(name, value);
}
void CGifAnimUI::PlayGif() { Lock l(Mutex()); m_bPlaying = true; Invalidate(); }
void CGifAnimUI::PauseGif() { Lock l(Mutex()); m_bPlaying = false; }
void CGifAnimUI::StopGif() { Lock l(Mutex()); m_bPlaying = false; Invalidate(); }
bool CGifAnimUI::IsPlaying() const { Lock l(Mutex()); return m_bPlaying; }
bool CGifAnimUI::IsAutoPlay() const { Lock l(Mutex()); return m_bAutoPlay; }
