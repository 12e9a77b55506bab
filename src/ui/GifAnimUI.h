#pragma once
// An animated image: the GIF named by bkimage (in the skin folder, else the
// program folder). Playing advances the frames on a timer of the window, each
// after its own delay; with autoplay (the default) it starts when first drawn.
#include "ui/ControlUI.h"
#include "ui/GifDecoder.h"

#include <memory>

class CGifAnimUI : public CControlUI {
public:
    ~CGifAnimUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(IPainter& painter, const RECT& paint) override;
    void PlayGif();
    void PauseGif();
    // Pauses and goes back to the first frame.
    void StopGif();
    bool IsPlaying() const;
    bool IsAutoPlay() const;

    // The frames (null when the file is missing or not a GIF) and the one shown.
    std::shared_ptr<const ui::GifImage> GetGif();
    int GetCurrentFrame() const;

    static constexpr UINT kFrameTimer = 1;

private:
    void ScheduleNext();
    bool m_bPlaying = false;
    bool m_bAutoPlay = true;
    bool m_bAutoPlayDone = false;
    int m_frame = 0;
    std::shared_ptr<const ui::GifImage> m_gif;
    std::wstring m_loadedFile;
};
