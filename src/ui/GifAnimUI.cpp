/*
 * Plays a GIF by stepping a frame index on a window timer and repainting. GetGif loads the image
 * when it is first needed and again when bkimage names another file. ScheduleNext arms the timer
 * with the shown frame's delay, and DoEvent moves on one frame at each tick and arms it again. The
 * methods nest while holding the control's lock, which works because the mutex is recursive.
 */
#include "ui/GifAnimUI.h"

#include "ui/PaintManagerUI.h"
#include "ui/PaintResources.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

CGifAnimUI::~CGifAnimUI() {
    if (auto* pm = GetManager()) pm->KillTimer(this, kFrameTimer);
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

std::shared_ptr<const ui::GifImage> CGifAnimUI::GetGif() {
    Lock l(Mutex());
    const std::wstring file = ui::ParseImageText(GetBkImage().str()).file;
    // A failed load is remembered too: the null result stays until bkimage names another file.
    if (file != m_loadedFile) {
        m_loadedFile = file;
        m_gif = ui::GetSkinGif(file);
        m_frame = 0;
    }
    return m_gif;
}

int CGifAnimUI::GetCurrentFrame() const { Lock l(Mutex()); return m_frame; }

void CGifAnimUI::ScheduleNext() {
    auto gif = GetGif();
    auto* pm = GetManager();
    if (!pm) return;
    // A still image needs no timer, so one left from an earlier file is killed.
    if (!gif || gif->frames.size() < 2) {
        pm->KillTimer(this, kFrameTimer);
        return;
    }
    const auto& frame = gif->frames[static_cast<size_t>(m_frame) % gif->frames.size()];
    pm->SetTimer(this, kFrameTimer, static_cast<UINT>(frame.delayMs));
}

void CGifAnimUI::PlayGif() {
    Lock l(Mutex());
    m_bPlaying = true;
    // Pausing sets this as well, so a pause made before the first paint is not undone by autoplay.
    m_bAutoPlayDone = true;
    ScheduleNext();
    Invalidate();
}

void CGifAnimUI::PauseGif() {
    Lock l(Mutex());
    m_bPlaying = false;
    m_bAutoPlayDone = true;
    if (auto* pm = GetManager()) pm->KillTimer(this, kFrameTimer);
}

void CGifAnimUI::StopGif() {
    Lock l(Mutex());
    PauseGif();
    m_frame = 0;
    Invalidate();
}

bool CGifAnimUI::IsPlaying() const { Lock l(Mutex()); return m_bPlaying; }
bool CGifAnimUI::IsAutoPlay() const { Lock l(Mutex()); return m_bAutoPlay; }

void CGifAnimUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kFrameTimer) {
        Lock l(Mutex());
        auto gif = GetGif();
        if (!m_bPlaying || !gif || gif->frames.empty()) return;
        // With three frames, 2 wraps to 0.
        m_frame = (m_frame + 1) % static_cast<int>(gif->frames.size());
        ScheduleNext();
        Invalidate();
        return;
    }
    CControlUI::DoEvent(event);
}

void CGifAnimUI::DoPaint(IPainter& painter, const RECT& paint) {
    if (!IsVisible()) return;
    {
        Lock l(Mutex());
        if (m_bAutoPlay && !m_bAutoPlayDone) PlayGif();
    }
    CControlUI::DoPaint(painter, paint);
}
