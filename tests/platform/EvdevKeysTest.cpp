// Keys read from the X server (evdev codes) become the hook's scan codes, and
// through them the usages a macro stores.
#include "macro/KeyConversions.h"
#include "macro/MacroRecorder.h"
#include "platform/EvdevKeys.h"

#include <gtest/gtest.h>

namespace {

using platform::EvdevToHookScanCode;
using platform::HookScanCode;

TEST(EvdevKeys, KnownKeysGiveTheHooksScanCodeAndTheirUsage) {
    struct Row {
        int evdev;
        HookScanCode scan;
        int usage;
    };
    const Row rows[] = {
        {1, {0x01, false}, 41},     // Escape
        {30, {0x1E, false}, 4},     // A
        {44, {0x2C, false}, 29},    // Z
        {28, {0x1C, false}, 40},    // Enter
        {87, {0x57, false}, 68},    // F11
        {86, {0x56, false}, 100},   // the 102nd key
        {54, {0x36, true}, 229},    // right Shift: extended though below 89
        {69, {0x45, true}, 83},     // Num Lock likewise
        {119, {0x45, false}, 72},   // Pause: Num Lock's code without the flag
        {96, {0x1C, true}, 88},     // keypad Enter
        {97, {0x1D, true}, 228},    // right Ctrl
        {98, {0x35, true}, 84},     // keypad /
        {99, {0x37, true}, 70},     // Print Screen
        {100, {0x38, true}, 230},   // right Alt
        {103, {0x48, true}, 82},    // Up
        {106, {0x4D, true}, 79},    // Right
        {111, {0x53, true}, 76},    // Delete
        {125, {0x5B, true}, 227},   // left Meta
        {127, {0x5D, true}, 101},   // Menu
        {89, {0x73, false}, 135},   // Ro
        {121, {0x7E, false}, 133},  // keypad comma
        {113, {0x20, true}, HID_USAGE_NONE},   // Mute: a hook key, but nothing a macro can hold
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.evdev);
        const auto scan = EvdevToHookScanCode(r.evdev);
        ASSERT_TRUE(scan.has_value());
        EXPECT_EQ(*scan, r.scan);
        platform::KeyEventRecord event;
        event.scanCode = scan->scanCode;
        event.extended = scan->extended;
        EXPECT_EQ(ScanCodeToHidUsage(RecordedScanCode(event)), r.usage);
    }
}

TEST(EvdevKeys, CodesWithoutAHookKeyAreDropped) {
    // Nothing, Katakana, Power, a code past the keyboard's range, and what a bad
    // X key code below 8 would give.
    for (int evdev : {0, 90, 116, 128, 200, 248, 600, -3}) {
        EXPECT_FALSE(EvdevToHookScanCode(evdev).has_value()) << evdev;
    }
}

} // namespace
