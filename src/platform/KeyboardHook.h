#pragma once
// Low-level keyboard hook: while a hook is installed, every key event of the
// desktop goes to its procedure first, on the thread that installed it. A
// procedure that returns non-zero without calling the next one swallows the key.
// Installing the first hook fails (null) when the keyboard cannot be taken.
//
// The desktop's keys come from a source (the X11 window system grabs the
// keyboard while any hook is installed); tests use InjectKeyEvent.
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

struct KeyEventRecord {
    UINT vkCode = 0;
    int scanCode = 0;          // hardware set-1 make code
    bool extended = false;     // the key carries the extended flag (E0 prefix)
    std::uint32_t time = 0;    // event time in ms, on the source's own clock
    bool hasTime = false;      // the source stamps its events (tests' events are not)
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

// Where the desktop's key events come from while a hook is installed. The first
// hook starts it and the removal of the last one stops it.
class KeyboardHookSource {
public:
    virtual ~KeyboardHookSource() = default;
    // Takes the keyboard for the hooks; false when another program holds it,
    // which the source reports in the diagnostics.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
};
// Null: no source (headless, tests). Replacing or clearing the source while
// hooks are installed stops the old one.
void SetKeyboardHookSource(KeyboardHookSource* source);
KeyboardHookSource* GetKeyboardHookSource();

// Delivers one key event to the hook chain on the calling (UI) thread, as the
// system would during message retrieval (what is posted to the thread is handled
// first). Returns true when a hook swallowed it.
bool InjectKeyEvent(UINT message, const KeyEventRecord& event, int code = 0);
// The same without handling what was posted first: for a source called from
// the message loop, which has just done that.
bool DeliverKeyEvent(UINT message, const KeyEventRecord& event);

// The source's time of the key event handed to the hooks last, until the next
// one or the removal of the last hook; empty when its source does not stamp events. What a hook posts for a key
// is handled before the next key arrives, so it still sees that key's time.
std::optional<std::uint32_t> LastKeyEventTime();

} // namespace platform
