/*
 * Converts between bytes and the blank-separated hexadecimal text of Bluetooth LE events, and
 * joins device names for connecting. One HexTextToBytes decodes into a caller's buffer; the other
 * supplies a vector as that buffer and turns the -1 into an empty optional.
 */
#include "device/BleLink.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

int HexTextToBytes(std::string_view text, std::uint8_t* buffer, int capacity) {
    int stored = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        // Also keeps text[i + 1] inside the piece. "0A F" is rejected at its second piece, whereas
        // text of blanks alone gives 0, not -1.
        if (end - i != 2) return -1;
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return -1;
        // Past the buffer the text is still checked, so a bad tail rejects it too.
        if (stored < capacity) buffer[stored++] = static_cast<std::uint8_t>(high * 16 + low);
        i = end;
    }
    return stored;
}

std::optional<std::vector<std::uint8_t>> HexTextToBytes(std::string_view text, int capacity) {
    // With a capacity of zero or less nothing is stored, but the text is still checked.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(capacity > 0 ? capacity : 0));
    const int n = HexTextToBytes(text, bytes.data(), capacity);
    if (n < 0) return std::nullopt;
    // The count cannot exceed the vector's size, so this only shrinks it.
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
}

std::string BytesToBleEventText(const std::uint8_t* bytes, std::size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Two digits and a blank per byte, one more than needed, as the first byte has no blank before
    // it.
    text.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        if (i) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string BleConnectNames(const std::vector<CDuiString>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) joined += ',';
        joined += text::WideToUtf8(names[i].str());
    }
    return joined;
}
