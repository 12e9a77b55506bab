#pragma once
// Low-level keyboard hook: while a hook is installed, every key event of the
// desktop goes to its procedure first, on the thread that installed it. A
// procedure that returns non-zero without calling the next one swallows the key.
//
// No desktop backend yet: events come only from InjectKeyEvent (tests, and the
// window backend later).
#include "platform/Types.h"

#include <cstdint>
#include <functional>

namespace platform {

struct KeyEventRecord {
    UINT vkCode = 0;
    int scanCode = 0;          // hardware set-1 make code
    bool extended = false;     // the key carries the extended flag (E0 prefix)
    std::uint32_t time = 0;    // event time in ms; the recorder measures its own
};

struct KeyboardHook;
using HHOOK = KeyboardHook*;

// code < 0: pass on unprocessed; message: WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP.
using KeyboardHookProc = std::function<LRESULT(int code, UINT message, const KeyEventRecord& event)>;

// The newest hook is called first.
HHOOK InstallKeyboardHook(KeyboardHookProc proc);
// Safe from inside the hook's own call; false for an unknown handle.
bool RemoveKeyboardHook(HHOOK hook);
// Calls the hooks installed before this one; 0 when none is left. A null hook
// means the one being called.
LRESULT CallNextKeyboardHook(HHOOK hook, int code, UINT message, const KeyEventRecord& event);
int InstalledKeyboardHookCount();

// Delivers one key event to the hook chain on the calling (UI) thread, as the
// system would during message retrieval (what is posted to the thread is handled
// first). Returns true when a hook swallowed it.
bool InjectKeyEvent(UINT message, const KeyEventRecord& event, int code = 0);

} // namespace platform
