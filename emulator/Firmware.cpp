/*
 * Plays the device end of a command protocol: Receive checks a report, splits it into command,
 * sub-code, offset and length, and passes it to Write or Read. Report rate, key and knob maps,
 * DPI, colours and LED records are raw bytes of the current profile found through Area, while
 * settings pass through ConfigBytes and StoreConfig, and macros through slots that track which
 * bytes have arrived. All of this lives in state_, which DefaultState builds and Reset rebuilds. A
 * successful read leaves its report in answer_, to be fetched with TakeAnswer before the next
 * Receive clears it.
 */
#include "emulator/Firmware.h"

#include <algorithm>

namespace emulator {

using namespace proto;

namespace {

bool IsKeyboard(const DeviceSetup& setup) { return setup.kind == DeviceKind::Keyboard; }

// Zero or a negative count selects the default for the kind, 2 for a keyboard and 3 for a mouse. A
// request for 7 gives 4, and the result is at least 1.
std::size_t ProfileCount(const DeviceSetup& setup) {
    if (setup.profiles > 0) {
        // The current-profile byte and the four tags bound what the host can address.
        return std::min<std::size_t>(static_cast<std::size_t>(setup.profiles), kTagCount);
    }
    return IsKeyboard(setup) ? kKeyboardProfiles : kMouseProfiles;
}

std::size_t MacroSlots(const DeviceSetup& setup) {
    return IsKeyboard(setup) ? kKeyboardMacroSlots : kMouseMacroSlots;
}

void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Wire order of a colour: G, R, B.
void PutColour(std::uint8_t* p, std::uint32_t rgb) {
    // The casts keep the low 8 bits of each shift, so 0xFF8000 becomes 80 FF 00.
    p[0] = static_cast<std::uint8_t>(rgb >> 8);
    p[1] = static_cast<std::uint8_t>(rgb >> 16);
    p[2] = static_cast<std::uint8_t>(rgb);
}

// The map sizes set here become the limits that Area reports, so they decide which layers and
// offsets a host can reach: 160 * 4 = 640 bytes per keyboard layer, 16 * 4 = 64 for the mouse.
ProfileState DefaultProfile(const DeviceSetup& setup) {
    ProfileState p;
    if (IsKeyboard(setup)) {
        p.keyMap.assign(kKeyboardLayers, std::vector<std::uint8_t>(kKeyboardKeySlots * kKeyEntrySize, 0));
        p.knobMap.assign(kKeyboardLayers, std::vector<std::uint8_t>(kKnobPositions * kKeyEntrySize, 0));
        // Base layer knob: volume up / down.
        const std::uint8_t up[4] = {0x04, 0xE9, 0x00, 0x00};
        const std::uint8_t down[4] = {0x04, 0xEA, 0x00, 0x00};
        std::copy(up, up + 4, p.knobMap[0].begin());
        std::copy(down, down + 4, p.knobMap[0].begin() + 4);
    } else {
        p.keyMap.assign(1, std::vector<std::uint8_t>(kMouseKeySlots * kKeyEntrySize, 0));
        // Slots 0..4: left, right, middle, fourth, fifth button.
        const std::uint8_t bits[5] = {0x01, 0x02, 0x04, 0x08, 0x10};
        for (int i = 0; i < 5; ++i) {
            p.keyMap[0][i * 4] = 0x01;
            p.keyMap[0][i * 4 + 1] = bits[i];
        }
    }
    p.reportRate = 1;
    p.dpi[0] = 0x0F;   // stages 1..4 enabled
    p.dpi[1] = 1;
    const std::uint16_t dpis[8] = {400, 800, 1600, 3200, 4800, 6400, 12800, 26000};
    // Stage values are little-endian pairs from byte 2 on, the layout DpiValue reads back: 800 is
    // 0x0320 and lands in bytes 4 and 5 as 20 03. All eight get a value, although the mask enables
    // only four.
    for (int i = 0; i < 8; ++i) PutLe16(&p.dpi[2 + i * 2], dpis[i]);
    const std::uint32_t colours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0xFF8000};
    for (int i = 0; i < 8; ++i) PutColour(&p.colours[i * 3], colours[i]);
    p.led[0] = 0x81;
    // Starts at 1 because record 0 has its own layout. Four leading bytes plus seven 3-byte
    // colours fill the 25-byte record exactly, so the eighth colour has no room.
    for (std::size_t m = 1; m < kLedRecords; ++m) {
        std::uint8_t* r = &p.led[m * kLedRecordSize];
        r[0] = 3;      // speed
        r[1] = 0;      // direction
        r[2] = 1;      // brightness
        r[3] = 0x7F;   // colour slots 0..6
        for (int i = 0; i < 7; ++i) PutColour(r + 4 + i * 3, colours[i]);
    }
    return p;
}

} // namespace

DeviceState DefaultState(const DeviceSetup& setup) {
    DeviceState s;
    s.chipId = IsKeyboard(setup) ? 0 : 6;
    s.sleepSeconds = 600;
    s.profiles.assign(ProfileCount(setup), DefaultProfile(setup));
    return s;
}

// The header gives the payload length in bytes 2 and 3, low byte first, so those must have arrived
// before the length can be used. With 10 00 there, the total is 4 + 16 = 20 bytes, and all 20 must
// be marked as written.
bool MacroSlot::Complete() const {
    if (written.size() < kMacroHeaderSize) return false;
    for (std::size_t i = 0; i < kMacroHeaderSize; ++i)
        if (!written[i]) return false;
    const std::size_t total = kMacroHeaderSize + (bytes[2] | (bytes[3] << 8));
    // Keeps the range scanned below inside the vector when the header announces more than has been
    // received.
    if (total > kMacroImageMax || total > written.size()) return false;
    return std::all_of(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(total), [](bool b) { return b; });
}

// Cuts the buffer at the announced length, so bytes uploaded beyond it are dropped. An incomplete
// slot gives an empty vector.
std::vector<std::uint8_t> MacroSlot::Image() const {
    if (!Complete()) return {};
    const std::size_t total = kMacroHeaderSize + (bytes[2] | (bytes[3] << 8));
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(total)};
}

// An out-of-range layer or slot gives four zero bytes, which a caller cannot tell from an entry
// that holds zeros. Slot 3 is read from bytes 12 to 15.
std::array<std::uint8_t, 4> ProfileState::KeyEntry(int layer, int slot) const {
    std::array<std::uint8_t, 4> e{};
    if (layer < 0 || static_cast<std::size_t>(layer) >= keyMap.size() || slot < 0) return e;
    const auto& m = keyMap[static_cast<std::size_t>(layer)];
    const std::size_t at = static_cast<std::size_t>(slot) * kKeyEntrySize;
    if (at + kKeyEntrySize > m.size()) return e;
    std::copy(m.begin() + static_cast<std::ptrdiff_t>(at), m.begin() + static_cast<std::ptrdiff_t>(at + 4), e.begin());
    return e;
}

std::array<std::uint8_t, 4> ProfileState::KnobEntry(int layer, int position) const {
    std::array<std::uint8_t, 4> e{};
    if (layer < 0 || static_cast<std::size_t>(layer) >= knobMap.size() || position < 0) return e;
    const auto& m = knobMap[static_cast<std::size_t>(layer)];
    const std::size_t at = static_cast<std::size_t>(position) * kKeyEntrySize;
    if (at + kKeyEntrySize > m.size()) return e;
    std::copy(m.begin() + static_cast<std::ptrdiff_t>(at), m.begin() + static_cast<std::ptrdiff_t>(at + 4), e.begin());
    return e;
}

// A bad record number still gives 25 bytes, all zero, so callers can index the result without
// checking its length.
std::vector<std::uint8_t> ProfileState::LedRecord(int record) const {
    if (record < 0 || static_cast<std::size_t>(record) >= kLedRecords) return std::vector<std::uint8_t>(kLedRecordSize, 0);
    const auto begin = led.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(record) * kLedRecordSize);
    return {begin, begin + static_cast<std::ptrdiff_t>(kLedRecordSize)};
}

// Stages count from 0, and the enable mask in dpi[0] is not consulted. Stage 2 reads bytes 6 and
// 7: 40 06 gives 0x0640, or 1600.
std::uint16_t ProfileState::DpiValue(int stage) const {
    if (stage < 0 || stage > 7) return 0;
    const std::size_t at = 2 + static_cast<std::size_t>(stage) * 2;
    return static_cast<std::uint16_t>(dpi[at] | (dpi[at + 1] << 8));
}

std::vector<std::uint8_t> ProfileState::MacroImage(int number) const {
    // A lookup with find leaves the map unchanged; a number with no slot and a half-uploaded slot
    // both give an empty image.
    auto it = macros.find(number);
    return it == macros.end() ? std::vector<std::uint8_t>{} : it->second.Image();
}

// The length is limited twice, by the protocol maximum and by the bytes present, so a claimed 200
// in a 41-byte packet gives 32.
std::vector<std::uint8_t> Packet::Data() const {
    const std::size_t n = std::min<std::size_t>(Length(), kMaxData);
    if (bytes.size() < kPosData) return {};
    const std::size_t end = std::min(bytes.size(), kPosData + n);
    return {bytes.begin() + static_cast<std::ptrdiff_t>(kPosData), bytes.begin() + static_cast<std::ptrdiff_t>(end)};
}

Firmware::Firmware(const DeviceSetup& setup) : setup_(setup), state_(DefaultState(setup)) {}

void Firmware::Reset() {
    state_ = DefaultState(setup_);
    answer_.clear();
}

std::vector<std::uint8_t> Firmware::TakeAnswer() {
    std::vector<std::uint8_t> a;
    // Swapping with an empty vector hands over the buffer without a copy and leaves answer_ empty,
    // so a second call gets nothing.
    a.swap(answer_);
    return a;
}

bool Firmware::Receive(const std::uint8_t* report, std::size_t length) {
    // Comes before the checks so that even a rejected report removes the previous answer.
    answer_.clear();
    if (!report || length != kFeatureReportSize || report[0] != kFeatureReportId) return false;
    if (report[kPosHeader0] != kHeader0 || report[kPosHeader1] != kHeader1) return false;
    // Bit 7 of the command byte is the direction and the rest the command: 0x84 reads the key map,
    // 0x04 writes it.
    const std::uint8_t cmd = report[kPosCommand] & static_cast<std::uint8_t>(~kReadFlag);
    const bool read = (report[kPosCommand] & kReadFlag) != 0;
    const std::uint8_t sub = report[kPosSub];
    // Two bytes cap the offset at 65535, so the later offset + len sums cannot overflow.
    const std::size_t offset = report[kPosOffsetLo] | (report[kPosOffsetHi] << 8);
    const std::size_t len = report[kPosLength];
    // At most 32 data bytes after the 9 leading ones end exactly at byte 41, which keeps both the
    // write source and the read target within their reports.
    if (len == 0 || len > kMaxData) return false;
    if (!read) return Write(cmd, sub, offset, report + kPosData, len);

    // Zero-filled, so bytes after the requested length read as padding. The echoed length byte is
    // non-zero by now, which marks the answer as valid.
    std::vector<std::uint8_t> answer(kFeatureReportSize, 0);
    if (!Read(cmd, sub, offset, len, answer.data() + kPosData)) return false;
    // Echo the request so that an answer can be told apart by its command and sub-code.
    std::copy(report, report + kPosData, answer.begin());
    answer_ = std::move(answer);
    return true;
}

// The pointer leads straight into the current profile, so storing through it changes the state.
// For the key and knob maps sub picks the layer; for the others it must be 0. *size is set only
// when an area is returned.
std::uint8_t* Firmware::Area(std::uint8_t cmd, std::uint8_t sub, std::size_t* size) {
    ProfileState& p = state_.Current();
    switch (cmd) {
    case kCmdReportRate:
        if (sub != 0) return nullptr;
        *size = 1;
        return &p.reportRate;
    case kCmdKeyMap:
        if (sub >= p.keyMap.size()) return nullptr;
        *size = p.keyMap[sub].size();
        return p.keyMap[sub].data();
    case kCmdKnobMap:
        if (sub >= p.knobMap.size()) return nullptr;
        *size = p.knobMap[sub].size();
        return p.knobMap[sub].data();
    case kCmdDpi:
        if (sub != 0) return nullptr;
        *size = p.dpi.size();
        return p.dpi.data();
    case kCmdColours:
        if (sub != 0) return nullptr;
        *size = p.colours.size();
        return p.colours.data();
    case kCmdLed:
        if (sub != 0) return nullptr;
        *size = p.led.size();
        return p.led.data();
    default:
        return nullptr;
    }
}

// Gives a setting in its wire form; an empty result means an unknown sub-code, which Write and
// Read both turn into a rejection.
std::vector<std::uint8_t> Firmware::ConfigBytes(std::uint8_t sub) const {
    switch (sub) {
    case kConfigTags: {
        std::vector<std::uint8_t> b;
        for (std::uint16_t t : state_.tags) {
            b.push_back(static_cast<std::uint8_t>(t >> 8));   // big-endian on the wire
            b.push_back(static_cast<std::uint8_t>(t & 0xFF));
        }
        return b;
    }
    case kConfigProfile: return {state_.currentProfile};
    case kConfigSleep:
        // Low byte first, unlike the tags: 600 is 0x0258 and goes out as 58 02.
        return {static_cast<std::uint8_t>(state_.sleepSeconds & 0xFF), static_cast<std::uint8_t>(state_.sleepSeconds >> 8)};
    case kConfigPowerDown:
        return {static_cast<std::uint8_t>(state_.powerDownSeconds & 0xFF), static_cast<std::uint8_t>(state_.powerDownSeconds >> 8)};
    case kConfigByte5: return {state_.configByte5};
    case kConfigByte6: return {state_.configByte6};
    case kConfigChargeCount: return {state_.chargeCount};
    default: return {};
    }
}

// Indexes b without checking its size, so b must hold the whole setting. Write ensures this by
// patching the bytes it got from ConfigBytes.
bool Firmware::StoreConfig(std::uint8_t sub, const std::vector<std::uint8_t>& b) {
    switch (sub) {
    case kConfigTags:
        for (std::size_t i = 0; i < kTagCount; ++i)
            state_.tags[i] = static_cast<std::uint16_t>((b[i * 2] << 8) | b[i * 2 + 1]);
        return true;
    case kConfigProfile:
        // Keeps currentProfile a valid index into profiles: with three profiles, 0 to 2 are
        // accepted.
        if (b[0] >= state_.profiles.size()) return false;
        state_.currentProfile = b[0];
        return true;
    case kConfigSleep: state_.sleepSeconds = static_cast<std::uint16_t>(b[0] | (b[1] << 8)); return true;
    case kConfigPowerDown: state_.powerDownSeconds = static_cast<std::uint16_t>(b[0] | (b[1] << 8)); return true;
    case kConfigByte5: state_.configByte5 = b[0]; return true;
    case kConfigByte6: state_.configByte6 = b[0]; return true;
    default: return false;   // the charge count is read only
    }
}

bool Firmware::Write(std::uint8_t cmd, std::uint8_t sub, std::size_t offset, const std::uint8_t* data, std::size_t len) {
    if (cmd == kCmdConfig) {
        // The current value is fetched, patched and stored whole, so a partial write keeps the
        // other bytes: offset 2 with length 2 replaces just the second tag.
        std::vector<std::uint8_t> b = ConfigBytes(sub);
        if (b.empty() || offset + len > b.size()) return false;
        std::copy(data, data + len, b.begin() + static_cast<std::ptrdiff_t>(offset));
        return StoreConfig(sub, b);
    }
    if (cmd == kCmdMacro) {
        // Must precede the macros[sub] access below, which creates the slot if it does not exist.
        if (sub >= MacroSlots(setup_) || offset + len > kMacroImageMax) return false;
        MacroSlot& slot = state_.Current().macros[sub];
        // Forgetting the old marks stops bytes of an earlier macro from completing the new one.
        // The packet at offset 0 must therefore come first; sent later, it discards what arrived
        // before it.
        if (offset == 0) {   // a new upload always starts at the image's beginning
            slot.bytes.clear();
            slot.written.clear();
        }
        // Gaps are filled with zeros but stay unmarked. After packets for 0..31 and 64..95 the
        // slot holds 96 bytes, and a macro reaching into 32..63 is not complete until those
        // arrive.
        if (slot.bytes.size() < offset + len) {
            slot.bytes.resize(offset + len, 0);
            slot.written.resize(offset + len, false);
        }
        std::copy(data, data + len, slot.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        std::fill(slot.written.begin() + static_cast<std::ptrdiff_t>(offset),
                  slot.written.begin() + static_cast<std::ptrdiff_t>(offset + len), true);
        return true;
    }
    // Whole entries and whole records only: a misaligned write is a host bug.
    if ((cmd == kCmdKeyMap || cmd == kCmdKnobMap) && (offset % kKeyEntrySize != 0 || len % kKeyEntrySize != 0))
        return false;
    if (cmd == kCmdLed && (offset % kLedRecordSize != 0 || len != kLedRecordSize)) return false;
    std::size_t size = 0;
    std::uint8_t* area = Area(cmd, sub, &size);
    if (!area || offset + len > size) return false;
    std::copy(data, data + len, area + offset);
    return true;
}

// Each branch collects the full source in b, so one range check at the end serves them all.
bool Firmware::Read(std::uint8_t cmd, std::uint8_t sub, std::size_t offset, std::size_t len, std::uint8_t* out) {
    std::vector<std::uint8_t> b;
    if (cmd == kCmdStatus) {
        if (sub != 0) return false;
        const std::uint8_t third = setup_.kind == DeviceKind::Keyboard ? state_.currentProfile : state_.chipId;
        // Battery level and charging flag share a byte: 50 percent while charging is 0x32 | 0x80 =
        // 0xB2.
        b = {static_cast<std::uint8_t>(state_.online ? 1 : 0),
             static_cast<std::uint8_t>((state_.battery & 0x7F) | (state_.charging ? 0x80 : 0)), third};
    } else if (cmd == kCmdConfig) {
        b = ConfigBytes(sub);
    } else if (cmd == kCmdMacro) {
        if (sub >= MacroSlots(setup_)) return false;
        // A macro reads as 512 bytes, zero where nothing was uploaded. Write caps slots at that
        // size, so the copy fits.
        b.assign(kMacroImageMax, 0);
        auto it = state_.Current().macros.find(sub);
        if (it != state_.Current().macros.end()) std::copy(it->second.bytes.begin(), it->second.bytes.end(), b.begin());
    } else {
        std::size_t size = 0;
        const std::uint8_t* area = Area(cmd, sub, &size);
        if (!area) return false;
        b.assign(area, area + size);
    }
    // A read past the end is refused rather than shortened: asking for 4 status bytes fails
    // because there are 3.
    if (b.empty() || offset + len > b.size()) return false;
    std::copy(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset + len), out);
    return true;
}

} // namespace emulator
