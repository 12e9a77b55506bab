/*
 * Looks up the unshifted character of a scan code in a map and decides which layout callers get.
 * The override is shared state behind one mutex, and callers receive it by shared pointer, so a
 * replaced layout lives on until its last user lets go. Without an override, they get the built-in
 * table.
 */
#include "platform/KeyboardLayout.h"

#include <mutex>

namespace platform {

KeyboardLayout::Result TableKeyboardLayout::Translate(int scanCode, wchar_t& ch) const {
    const auto it = keys_.find(scanCode);
    // ch is left untouched here, so callers must check the result first.
    if (it == keys_.end())
        return NoCharacter;
    ch = it->second.ch;
    return it->second.dead ? DeadKey : Character;
}

namespace {

// Unshifted US layout. Extended keys and the numeric pad give no character:
// the pad is read with Num Lock off.
std::map<int, TableKeyboardLayout::Key> UsKeys() {
    std::map<int, TableKeyboardLayout::Key> keys;
    // Fills consecutive codes: the row at 0x10 puts q there and ] at 0x1B.
    auto row = [&keys](int first, const wchar_t* chars) {
        for (int i = 0; chars[i]; ++i)
            keys[first + i] = {chars[i], false};
    };
    keys[0x01] = {L'\x1b', false};
    row(0x02, L"1234567890-=");
    keys[0x0E] = {L'\b', false};
    keys[0x0F] = {L'\t', false};
    row(0x10, L"qwertyuiop[]");
    keys[0x1C] = {L'\r', false};
    row(0x1E, L"asdfghjkl;'`");
    row(0x2B, L"\\zxcvbnm,./");
    keys[0x37] = {L'*', false};
    keys[0x39] = {L' ', false};
    keys[0x4A] = {L'-', false};
    keys[0x4E] = {L'+', false};
    keys[0x56] = {L'\\', false};
    return keys;
}

std::mutex g_layoutMutex;
std::shared_ptr<const KeyboardLayout> g_override;

} // namespace

const KeyboardLayout& UsKeyboardLayout() {
    static const TableKeyboardLayout us(UsKeys());
    return us;
}

std::shared_ptr<const KeyboardLayout> CurrentKeyboardLayout() {
    // The deleter does nothing because the table is a static object.
    static const std::shared_ptr<const KeyboardLayout> us(&UsKeyboardLayout(), [](const KeyboardLayout*) {});
    std::lock_guard lock(g_layoutMutex);
    return g_override ? g_override : us;
}

void SetKeyboardLayoutOverride(std::shared_ptr<const KeyboardLayout> layout) {
    std::lock_guard lock(g_layoutMutex);
    g_override = std::move(layout);
}

} // namespace platform
