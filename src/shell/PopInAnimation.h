#pragma once
// The pop-in of the DPI pop-up: the window's content is captured once into a
// 32-bit bitmap and played in a fixed number of steps, each a little more
// opaque (shown where a compositor runs). The steps run on a timer of the
// animated window, which hands its WM_TIMER to HandleTimer.
#include "ui/PaintManagerUI.h"
#include "ui/RenderEngine.h"

#include <cstdint>
#include <memory>

// What one run of the animation draws from.
struct PopInFrames {
    HWND window = nullptr;
    std::shared_ptr<BitmapUI> bitmap;
    std::uint32_t* pixels = nullptr;
    long rowLength = 0;   // pixels per row
    long height = 0;
    int steps = 0;
    int first = 0;        // the two values of the caller, kept for the drawing
    int second = 0;
};

class PopInAnimation {
public:
    static constexpr int kSteps = 30;
    static constexpr int kFrameLimit = 81;
    static constexpr UINT_PTR kTimerId = 0x7A01;
    static constexpr std::uint32_t kStepMs = 10;

    explicit PopInAnimation(CPaintManagerUI* manager = nullptr) : manager_(manager) {}
    void SetPaintManager(CPaintManagerUI* manager) { manager_ = manager; }

    // Captures the window and starts a run. False while a run is going, when
    // the frame counter is at its limit (it starts over), or without a bitmap.
    bool PlayPopInAnimation(int first, int second);
    // Draws the next step; the run ends after its last one. True while it runs.
    bool Step();
    // True when the timer was the animation's (it then drew a step).
    bool HandleTimer(WPARAM timerId);
    bool IsRunning() const { return running_; }
    const PopInFrames& Frames() const { return frames_; }

    // Counts the steps drawn over every run.
    int frameCounter = 0;

private:
    void Setup(PopInFrames frames);
    void Start();

    CPaintManagerUI* manager_ = nullptr;
    PopInFrames frames_;
    int stepsDone_ = 0;
    bool running_ = false;
};

// Makes every pixel of the rectangle with colour but no alpha opaque (what the
// renderer leaves behind for text and lines). The rectangle is cut to the row.
void FixBitmapAlpha(std::uint32_t* pixels, long rowLength, const RECT& rect);
