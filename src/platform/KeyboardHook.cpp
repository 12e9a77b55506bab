#include "platform/KeyboardHook.h"

#include "platform/Window.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace platform {

struct KeyboardHook {
    KeyboardHookProc proc;
};

namespace {

// Oldest first. Hooks live on the UI thread, so no lock.
std::vector<std::shared_ptr<KeyboardHook>>& Chain() {
    static std::vector<std::shared_ptr<KeyboardHook>> chain;
    return chain;
}

// The hook being called, so that a procedure may pass an event on without its handle.
KeyboardHook* g_calling = nullptr;
KeyboardHookSource* g_source = nullptr;
std::optional<std::uint32_t> g_lastKeyTime;

std::size_t PositionOf(const KeyboardHook* hook) {
    auto& chain = Chain();
    auto it = std::find_if(chain.begin(), chain.end(), [hook](const auto& h) { return h.get() == hook; });
    return static_cast<std::size_t>(it - chain.begin());
}

// Calls the newest hook older than position `below` (Chain().size() for the newest).
LRESULT CallFrom(std::size_t below, int code, UINT message, const KeyEventRecord& event) {
    auto& chain = Chain();
    if (below == 0 || below > chain.size()) return 0;
    // Held so that a hook removing itself during its call stays alive until it returns.
    std::shared_ptr<KeyboardHook> hook = chain[below - 1];
    KeyboardHook* outer = g_calling;
    g_calling = hook.get();
    const LRESULT result = hook->proc(code, message, event);
    g_calling = outer;
    return result;
}

bool Deliver(int code, UINT message, const KeyEventRecord& event) {
    g_lastKeyTime = event.hasTime ? std::optional<std::uint32_t>(event.time) : std::nullopt;
    return CallFrom(Chain().size(), code, message, event) != 0;
}

} // namespace

HHOOK InstallKeyboardHook(KeyboardHookProc proc) {
    if (!proc) return nullptr;
    if (Chain().empty() && g_source && !g_source->Start()) return nullptr;
    auto hook = std::make_shared<KeyboardHook>();
    hook->proc = std::move(proc);
    Chain().push_back(hook);
    return hook.get();
}

bool RemoveKeyboardHook(HHOOK hook) {
    auto& chain = Chain();
    const std::size_t at = PositionOf(hook);
    if (at == chain.size()) return false;
    chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(at));
    if (chain.empty()) {
        g_lastKeyTime.reset();
        if (g_source) g_source->Stop();
    }
    return true;
}

LRESULT CallNextKeyboardHook(HHOOK hook, int code, UINT message, const KeyEventRecord& event) {
    // A hook that removed itself meanwhile has no place left: the rest of the chain is not called.
    return CallFrom(PositionOf(hook ? hook : g_calling), code, message, event);
}

int InstalledKeyboardHookCount() { return static_cast<int>(Chain().size()); }

bool InjectKeyEvent(UINT message, const KeyEventRecord& event, int code) {
    // Posted messages are retrieved before input, so what a hook posted for the
    // previous key (the recording's Tab) is handled before this key.
    PumpMessages();
    return Deliver(code, message, event);
}

bool DeliverKeyEvent(UINT message, const KeyEventRecord& event) { return Deliver(0, message, event); }

void SetKeyboardHookSource(KeyboardHookSource* source) {
    if (source == g_source) return;
    if (g_source && !Chain().empty()) g_source->Stop();
    g_source = source;
    // Hooks already installed keep receiving from the new source.
    if (g_source && !Chain().empty()) g_source->Start();
}

KeyboardHookSource* GetKeyboardHookSource() { return g_source; }

std::optional<std::uint32_t> LastKeyEventTime() { return g_lastKeyTime; }

} // namespace platform
