#pragma once
// Characters that the user's keyboard layout gives for scan codes, as key names
// are shown. The built-in table is a US layout; tests install their own.
#include <map>
#include <memory>
#include <string>

namespace platform {

class KeyboardLayout {
public:
    enum Result { NoCharacter = 0, Character = 1, DeadKey = -1 };
    virtual ~KeyboardLayout() = default;
    // The character of the key with no modifiers held (the spacing form for a
    // dead key). Scan codes are set 1, 0xE0xx for extended keys.
    virtual Result Translate(int scanCode, wchar_t& ch) const = 0;
};

// A layout given by a table; dead keys are marked.
class TableKeyboardLayout : public KeyboardLayout {
public:
    struct Key { wchar_t ch; bool dead; };
    explicit TableKeyboardLayout(std::map<int, Key> keys) : keys_(std::move(keys)) {}
    Result Translate(int scanCode, wchar_t& ch) const override;
private:
    std::map<int, Key> keys_;
};

const KeyboardLayout& UsKeyboardLayout();
// The layout in force: the override when one is set, else the US table.
std::shared_ptr<const KeyboardLayout> CurrentKeyboardLayout();
void SetKeyboardLayoutOverride(std::shared_ptr<const KeyboardLayout> layout);   // nullptr clears

// Sets an override for the life of a test.
class ScopedKeyboardLayout {
public:
    explicit ScopedKeyboardLayout(std::shared_ptr<const KeyboardLayout> layout) { SetKeyboardLayoutOverride(std::move(layout)); }
    ~ScopedKeyboardLayout() { SetKeyboardLayoutOverride(nullptr); }
    ScopedKeyboardLayout(const ScopedKeyboardLayout&) = delete;
    ScopedKeyboardLayout& operator=(const ScopedKeyboardLayout&) = delete;
};

} // namespace platform
