#pragma once
// A desktop whose keyboard another program may hold, standing in for the
// window system's keyboard grab while it lives.
#include "platform/KeyboardHook.h"

namespace testsupport {

struct FakeKeySource : platform::KeyboardHookSource {
    FakeKeySource() { platform::SetKeyboardHookSource(this); }
    ~FakeKeySource() override { platform::SetKeyboardHookSource(nullptr); }
    FakeKeySource(const FakeKeySource&) = delete;
    FakeKeySource& operator=(const FakeKeySource&) = delete;
    bool Start() override {
        ++starts;
        return free;
    }
    void Stop() override { ++stops; }

    bool free = true;   // false: another program holds the keyboard
    int starts = 0;
    int stops = 0;
};

} // namespace testsupport
