#pragma once
// The device link's side of the Bluetooth LE library: the notification codes it
// posts, the decoding of its hexadecimal text and the connect names.
#include "platform/BleLibrary.h"
#include "platform/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// WM_BleEvent lParam values.
inline constexpr int BLE_EVENT_LINK_UP = 1;
inline constexpr int BLE_EVENT_LINK_DOWN = 2;
inline constexpr int BLE_EVENT_CONNECT_FAILED = 3;
inline constexpr int BLE_EVENT_RECONNECT = 4;
inline constexpr int BLE_EVENT_BATTERY = 16;
inline constexpr int BLE_EVENT_DEVICE_GONE = 17;
inline constexpr int BLE_EVENT_BUTTONS = 0x500;     // group 5: mouse button input report
inline constexpr int BLE_EVENT_READ_BACK = 0x600;   // group 6: answer, kind in the low 4 bits
inline constexpr int BLE_EVENT_GROUP_SHIFT = 8;
inline constexpr int BLE_EVENT_KIND_MASK = 0x0F;

// The button and read-back handlers' buffer.
inline constexpr int BLE_TEXT_BUFFER = 64;

// The library's text to bytes: pieces separated by blanks (space, tab, CR, LF;
// empty pieces skipped), each exactly two hexadecimal digits of either case.
// Anything else rejects the whole text (-1): a bad peer text must not turn into
// bytes that drive the model. At most capacity bytes are stored; the count
// stored is returned.
int HexTextToBytes(std::string_view text, std::uint8_t* buffer, int capacity);
std::optional<std::vector<std::uint8_t>> HexTextToBytes(std::string_view text, int capacity = BLE_TEXT_BUFFER);

// Upper-case pairs separated by single blanks: the form the library posts.
std::string BytesToBleEventText(const std::uint8_t* bytes, std::size_t length);

// Record 0's device names for IBleLink::Connect: UTF-8, joined with "," and no blanks.
std::string BleConnectNames(const std::vector<CDuiString>& names);
