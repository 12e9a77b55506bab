#pragma once
// The fixed keys of the keyboard page: control name and the key's own code.
#include <string>
#include <vector>

struct DefaultKeyRow {
    std::wstring name;   // "btn_KBKey_..."
    int code;
};

// The 236 fixed rows in insertion order: the HID keyboard keys by code, the Fn
// key, then the consumer and program function keys.
const std::vector<DefaultKeyRow>& DefaultKeyRows();
