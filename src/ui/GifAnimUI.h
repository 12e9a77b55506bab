#pragma once
// An animated image. Headless there are no frames; the play state is kept.
#include "ui/ControlUI.h"

class CGifAnimUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void PlayGif();
    void PauseGif();
    void StopGif();
    bool IsPlaying() const;
    bool IsAutoPlay() const;
private:
    bool m_bPlaying = false;
    bool m_bAutoPlay = true;
};
