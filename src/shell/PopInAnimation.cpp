/*
 * Fades a window in: its root control is drawn once into a bitmap, then the window's opacity
 * climbs on a timer. PlayPopInAnimation fills the frame data, Setup stores it with the step count
 * at zero, and Start sets the first opacity and the timer. HandleTimer must then be given the
 * window's WM_TIMER ids, since its calls to Step move the run on and end it.
 */
#include "shell/PopInAnimation.h"

#include "platform/Window.h"

#include <algorithm>

void FixBitmapAlpha(std::uint32_t* pixels, long rowLength, const RECT& rect) {
    if (!pixels || rowLength <= 0) return;
    // Columns are clipped to the row, but there is no height to check the bottom edge against, so
    // the caller must keep it inside the buffer.
    const long left = std::max(0L, rect.left);
    const long right = std::min(rowLength, rect.right);
    for (long y = std::max(0L, rect.top); y < rect.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(rowLength);
        for (long x = left; x < right; ++x) {
            std::uint32_t& p = row[x];
            // 0x00123456 becomes 0xFF123456, while 0x00000000 stays transparent and a partial
            // alpha is kept.
            if ((p & 0xFF000000u) == 0 && (p & 0x00FFFFFFu) != 0) p |= 0xFF000000u;
        }
    }
}

bool PopInAnimation::PlayPopInAnimation(int first, int second) {
    if (running_) return false;
    // Completed runs of 30 steps bring the counter to 30, 60 and 90; the fourth call finds 90 >=
    // 81, is refused and leaves 2, so the fifth plays.
    if (frameCounter >= kFrameLimit) {
        frameCounter = 2;
        return false;
    }
    if (!manager_) return false;
    CControlUI* root = manager_->GetRoot();
    if (!root) return false;
    const RECT rc = root->GetPos();
    std::shared_ptr<BitmapUI> bitmap = CRenderEngine::GenerateBitmap(manager_, root, rc);
    if (!bitmap) return false;
    // The bitmap holds the rectangle only, so its own origin is the corner.
    FixBitmapAlpha(bitmap->pixels.data(), bitmap->width, RECT{0, 0, bitmap->width, bitmap->height});
    PopInFrames frames;
    frames.window = manager_->GetPaintWindow();
    frames.pixels = bitmap->pixels.data();
    frames.rowLength = bitmap->width;
    frames.height = bitmap->height;
    frames.bitmap = std::move(bitmap);
    frames.steps = kSteps;
    frames.first = first;
    frames.second = second;
    Setup(std::move(frames));
    Start();
    return true;
}

void PopInAnimation::Setup(PopInFrames frames) {
    frames_ = std::move(frames);
    stepsDone_ = 0;
}

void PopInAnimation::Start() {
    running_ = true;
    if (frames_.window) {
        SetWindowOpacity(frames_.window, 1.0 / frames_.steps);
        SetTimer(frames_.window, kTimerId, kStepMs);
    }
}

bool PopInAnimation::Step() {
    if (!running_) return false;
    ++stepsDone_;
    ++frameCounter;
    if (stepsDone_ >= frames_.steps) {
        running_ = false;
        if (frames_.window) {
            KillTimer(frames_.window, kTimerId);
            SetWindowOpacity(frames_.window, 1.0);
        }
        frames_.bitmap.reset();
        frames_.pixels = nullptr;
    } else if (frames_.window) {
        // With 30 steps, Start shows 1/30, the first step 2/30 and the 29th 30/30; the 30th ends
        // the run.
        SetWindowOpacity(frames_.window, static_cast<double>(stepsDone_ + 1) / frames_.steps);
    }
    return running_;
}

bool PopInAnimation::HandleTimer(WPARAM timerId) {
    if (static_cast<UINT_PTR>(timerId) != kTimerId) return false;
    if (!Step() && frames_.window) KillTimer(frames_.window, kTimerId);
    return true;
}
