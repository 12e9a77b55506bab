/*
 * Checks what KeyboardDeviceSettings sends to an emulated keyboard, both as packets and as the
 * state they leave on the device. A test fills a data model and a macro store, lets PrepareSlot or
 * PrepareAll take them in, clears the trace, and then sends with BuildRequest for one change or
 * InitApply for a whole slot. Clearing comes after preparing, so the trace holds the sending step
 * alone. The last test routes the same reports through a Bluetooth LE link that feeds the
 * emulator.
 */
#include "EncodingSupport.h"

#include "device/DeviceFixture.h"
#include "device/DeviceRequest.h"
#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

using namespace kbpagetest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Where a packet writes, without its data. Offsets count bytes: a key entry takes four, so key 29
// starts at 116. The defaulted comparison lets tests compare whole packet sequences at once.
struct Place {
    std::uint8_t command;
    std::uint8_t sub;
    std::uint16_t offset;
    bool operator==(const Place&) const = default;
};

// Used by GoogleTest when a comparison fails. The casts matter because a stream prints a uint8_t
// as a character.
std::ostream& operator<<(std::ostream& os, const Place& p) {
    return os << "cmd " << int(p.command) << " sub " << int(p.sub) << " off " << p.offset;
}

// Keeps order and repeats, since both are part of what the tests check.
std::vector<Place> Places(const std::vector<emulator::Packet>& packets) {
    std::vector<Place> out;
    for (const auto& p : packets) out.push_back({p.Command(), p.Sub(), p.Offset()});
    return out;
}

int CountCommand(const std::vector<emulator::Packet>& packets, std::uint8_t command) {
    int n = 0;
    for (const auto& p : packets) n += p.Command() == command;
    return n;
}

// Carries the Bluetooth LE text of each report into the emulated keyboard.
class EmulatorBleLink : public IBleLink {
public:
    // Keeps a reference to the emulator, which must outlive the link.
    EmulatorBleLink(emulator::Emulator& emu, int id) : emu_(emu), id_(id) {}
    HRESULT Connect(const std::string&, HWND, std::int32_t) override { return S_OK; }
    HRESULT Disconnect(short* result) override { *result = 1; return S_OK; }
    HRESULT Send(const std::string& text, short* result) override {
        Bytes report;
        // Each byte is two hex digits followed by one separator, hence the step of 3. "0A 1B" is
        // read at positions 0 and 3 and gives two bytes; a trailing separator adds nothing.
        for (size_t i = 0; i + 1 < text.size(); i += 3) report.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        emu_.ProcessCommandReport(id_, report);
        *result = 1;
        return S_OK;
    }
private:
    emulator::Emulator& emu_;
    int id_;
};

// Starts each test with the emulated keyboard selected and an empty model. The table-driven tests
// make their own settings object per case instead of using d, so nothing prepared for one case
// reaches the next.
class KeyboardRequestTest : public devicetest::EmulatedDevices {
protected:
    void SetUp() override {
        EmulatedDevices::SetUp();
        UseDevice(keyboard);
        // The request is a global that outlives a test, so it is reset here to keep earlier state
        // out.
        g_keyboardRequest = DeviceRequest{};
        model = EmptyModel();
    }
    const emulator::ProfileState& Profile(int p) { return emu.State(keyboard).profiles.at(static_cast<size_t>(p)); }
    std::vector<emulator::Packet> Sent() { return emu.Commands(keyboard); }
    // The whole trace, rejected packets and reads included.
    std::vector<emulator::Packet> Trace() { return emu.Trace(keyboard); }

    KeyboardDataModel model;
    MacroStore store;
    KeyboardDeviceSettings d;
};

} // namespace

TEST_F(KeyboardRequestTest, PartialWritesReachTheKeyOrKnobTheyName) {
    struct Case {
        const char* what;
        int slot;
        int fnEn;
        const wchar_t* name;
        KeyRecord record;
        const wchar_t* changed;
        int type;
        // An empty optional means that nothing may be sent. Otherwise the position "3_5" gives key
        // 3 * 8 + 5 = 29 and offset 4 * 29 = 116. The Fn layer uses the same offset with sub-code
        // 1, although its index across both layers is 160 + 29 = 189.
        std::optional<std::tuple<Place, Bytes>> packet;
    };
    const Case cases[] = {
        {"base layer of row 3, column 5", 0, 0, L"btn_KBKey_A", Key(L"3_5", 4, 224), L"btn_KBKey_A", REQ_KEY_CODE,
         std::tuple{Place{CMD_KEY_MAP, 0, 4 * 29}, Bytes{0x02, 0x04, 0, 0}}},
        {"Fn layer of the same key is index 189", 0, 1, L"btn_KBKey_A", Key(L"3_5", 4, 224), L"btn_KBKey_A", REQ_KEY_CODE,
         std::tuple{Place{CMD_KEY_MAP, 1, 4 * 29}, Bytes{0x02, 0xE0, 0, 0}}},
        {"knob up", 0, 0, L"btn_KB_Scr_Up0", Key(L"Null1", 233, 304), L"btn_KB_Scr_Up0", REQ_KNOB_CODE,
         std::tuple{Place{CMD_KNOB_MAP, 0, 0}, Bytes{0x04, 0xE9, 0, 0}}},
        {"Fn-layer knob down is device index 11", 0, 1, L"btn_KB_Scr_Dn0", Key(L"Null1", 234, 305), L"btn_KB_Scr_Dn0", REQ_KNOB_CODE,
         std::tuple{Place{CMD_KNOB_MAP, 1, 4}, Bytes{0x05, 0x81, 0, 0}}},
        {"knob records of slot 1 carry its number", 1, 0, L"btn_KB_Scr_Dn1", Key(L"Null1", 324), L"btn_KB_Scr_Dn1", REQ_KNOB_CODE,
         std::tuple{Place{CMD_KNOB_MAP, 0, 4}, Bytes{0x0B, 0x81, 0, 0}}},
        {"a key without a matrix position", 0, 0, L"btn_KBKey_B", Key(L"Null1", 4), L"btn_KBKey_B", REQ_KEY_CODE, std::nullopt},
        {"a key that is not in the slot", 0, 0, L"btn_KBKey_B", Key(L"1_1", 4), L"btn_KBKey_C", REQ_KEY_CODE, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = EmptyModel();
        // The slot goes in through curProfile and the second argument of BuildRequest; PrepareSlot
        // gets 0 in the slot 1 case as well.
        model.curProfile = c.slot;
        model.fnEn = c.fnEn;
        model.keyMaps[static_cast<size_t>(c.slot)][c.name] = c.record;
        KeyboardDeviceSettings settings;
        settings.changedKey = c.changed;
        settings.PrepareSlot(model, store, 0);
        emu.ClearTrace(keyboard);

        settings.BuildRequest(c.type, c.slot, 0);

        // The whole trace is taken so that a packet the device rejected also breaks the cases that
        // expect silence.
        const auto sent = Trace();
        if (!c.packet) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // Must be an ASSERT: the lines below index the first packet, which does not exist if
        // nothing was sent.
        ASSERT_EQ(1u, sent.size());
        EXPECT_FALSE(sent[0].rejected);
        EXPECT_EQ(std::get<0>(*c.packet), Places(sent)[0]);
        EXPECT_EQ(std::get<1>(*c.packet), sent[0].Data());
    }
}

TEST_F(KeyboardRequestTest, BoundMacroReachesTheDeviceMacroMemoryAfterItsKey) {
    // The bound macro sits in the second group, so a lookup that ignores the group would find the
    // wrong one.
    store.groups = {Group(L"G0", {Macro(L"other", 0, {{5, 1}})}),
                    Group(L"G1", {Macro(L"M1", 1, {{0xF1, 1}, {0xF1, 2}, {4, 1}, {4, 2}})})};
    KeyRecord a = Key(L"3_5", 4);
    model.keyMaps[0][L"btn_KBKey_A"] = BindBase(a, L"G1", L"M1", 2);
    d.changedKey = L"btn_KBKey_A";
    d.PrepareSlot(model, store, 0);
    emu.ClearTrace(keyboard);

    d.BuildRequest(REQ_KEY_CODE, 0, 0);

    const auto sent = Sent();
    ASSERT_EQ(2u, sent.size());
    // The key entry goes first, then the image. The memory id 2 from the binding is the macro
    // packet's sub-code and also the third byte of the key entry, which is how the key finds its
    // macro.
    EXPECT_EQ((std::vector<Place>{{CMD_KEY_MAP, 0, 116}, {CMD_MACRO, 2, 0}}), Places(sent));
    // The second byte repeats the number given to Macro(): 1 here, 0 and 2 for the macros in the
    // full write test. In the image below, four events of two bytes give length 8, low byte first,
    // and an event's second byte is 0x0A for state 1 and 0x8A for state 2.
    EXPECT_EQ((Entry{0x0A, 0x01, 0x02, 0x00}), Profile(0).KeyEntry(0, 29));
    // Repeat count, event length, then the events with the mouse button as the device codes it.
    EXPECT_EQ((Bytes{0x01, 0x00, 0x08, 0x00, 0xE8, 0x0A, 0xE8, 0x8A, 0x04, 0x0A, 0x04, 0x8A}), Profile(0).MacroImage(2));
}

// A code that stands for a macro but has none to play must clear the entry: one packet of four
// zero bytes and no upload.
TEST_F(KeyboardRequestTest, MacroCodesWithNothingToPlayWriteTheZeroEntryAlone) {
    struct Case {
        const char* what;
        const wchar_t* name;
        int code;
        const wchar_t* group;
        const wchar_t* macro;
        int type;
    };
    const Case cases[] = {
        // Another macro must not be played in place of one that is gone.
        {"macro no longer in the store", L"btn_KBKey_A", KEYCODE_MACRO, L"G", L"gone", REQ_KEY_CODE},
        {"group no longer in the store", L"btn_KBKey_A", KEYCODE_MACRO, L"gone", L"M", REQ_KEY_CODE},
        {"macro without events", L"btn_KBKey_A", KEYCODE_MACRO, L"G", L"empty", REQ_KEY_CODE},
        {"extra key's default code without a binding", L"btn_KBKey_A", EXTKEY_ASSIGNED_CODE, L"", L"", REQ_KEY_CODE},
        {"preset shortcut", L"btn_KBKey_A", 603, L"", L"", REQ_KEY_CODE},
        // Knobs hold no binding: key 0's must not be taken for theirs.
        {"macro code on a knob", L"btn_KB_Scr_Up0", KEYCODE_MACRO, L"", L"", REQ_KNOB_CODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.groups = {Group(L"G", {Macro(L"M", 0, {{4, 1}, {4, 2}}), Macro(L"empty", 0, {})})};
        model = EmptyModel();
        KeyRecord esc = Key(L"0_0", 0);
        // Key 0 is bound to a macro that can be played. Code that fell back to the first key, or
        // to its binding, would write a non-zero entry and fail the case.
        model.keyMaps[0][L"btn_KBKey_Esc"] = BindBase(esc, L"G", L"M", 0);
        KeyRecord r = Key(std::wstring(c.name).starts_with(L"btn_KB_Scr") ? L"Null1" : L"3_5", c.code);
        r.grpGuid = c.group;
        r.macGuid = c.macro;
        // A memory id is set on purpose: having one must not be enough to write a macro entry.
        r.memMacId = 3;
        model.keyMaps[0][c.name] = r;
        KeyboardDeviceSettings settings;
        settings.changedKey = c.name;
        settings.PrepareSlot(model, store, 0);
        // Puts a non-zero byte into the key and knob entries under test, so the zeros found later
        // prove that the write arrived.
        emu.Modify(keyboard, [](emulator::DeviceState& s) {
            s.profiles[0].keyMap[0][4 * 29] = 0x02;
            s.profiles[0].knobMap[0][0] = 0x02;
        });
        emu.ClearTrace(keyboard);

        settings.BuildRequest(c.type, 0, 0);

        const auto sent = Trace();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ((Bytes{0, 0, 0, 0}), sent[0].Data());
        EXPECT_EQ(0, CountCommand(sent, CMD_MACRO));
        const bool knob = c.type == REQ_KNOB_CODE;
        EXPECT_EQ((Entry{}), knob ? Profile(0).KnobEntry(0, 0) : Profile(0).KeyEntry(0, 29));
    }
}

namespace {

// Fills the colour slots from the first one on; slots without a pair keep their values. The list
// must not hold more than LED_COLOR_SLOTS pairs.
void SetMode(KeyboardDataModel& m, int set, int mode, int bright, int speed, int dir,
             std::initializer_list<std::pair<int, int>> colours) {
    KBLedMode& L = m.ledSets[set][static_cast<size_t>(mode)];
    L.brightnessValue = bright;
    L.frequencyValue = speed;
    L.directionSel = dir;
    int i = 0;
    for (const auto& [enabled, colour] : colours) L.colors[static_cast<size_t>(i++)] = {enabled, colour};
}

} // namespace

TEST_F(KeyboardRequestTest, LightingRecordsCarryTheSelectedModeAndItsColours) {
    // Colours travel green, red, blue: 0x112233 goes out as 22 11 33.
    const std::initializer_list<std::pair<int, int>> colours = {
        {1, 0x112233}, {0, 0x010203}, {1, 0x445566}, {0, 0x010203}, {0, 0x010203}, {0, 0x010203}, {1, 0xA0B0C0}};
    // All seven colours are sent, also the disabled ones; only the mask tells which are in use.
    const Bytes wire = {0x22, 0x11, 0x33, 0x02, 0x01, 0x03, 0x55, 0x44, 0x66, 0x02, 0x01, 0x03,
                        0x02, 0x01, 0x03, 0x02, 0x01, 0x03, 0xB0, 0xA0, 0xC0};
    struct Case {
        const char* what;
        int selected;
        int radioMode[2];
        int radioSlot[2];
        int bright;
        std::uint8_t modeCode;
        std::uint8_t brightByte;
        // Bit i stands for colour i. Colours 0, 2 and 6 are enabled, so the mask is 1 + 4 + 64 =
        // 0x45. A single-colour mode ignores these flags and takes its radio slot: slot 4 gives
        // 0x10, slot 0 gives 0x01. The brightness byte runs the other way from the model's value,
        // as 6 minus it: 4 becomes 2 and 0 becomes 6.
        std::uint8_t mask;
    };
    const Case cases[] = {
        {"stored colour enables", 0, {1, 2}, {5, 5}, 4, 0x83, 2, 0x45},
        // 0 is the model's "no such mode"; mode 0 is not single-colour on this device.
        {"radio modes unset", 0, {0, 0}, {5, 5}, 1, 0x83, 5, 0x45},
        {"first single-colour mode", 1, {1, 2}, {4, 6}, 6, 0x81, 0, 0x10},
        {"second single-colour mode", 2, {1, 2}, {4, 0}, 0, 0x84, 6, 0x01},
        {"a selected mode beyond the list uses the first", 20, {1, 2}, {5, 5}, 4, 0x83, 2, 0x45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = EmptyModel();
        // The three modes get equal values, so differences in the result come from the selection
        // and the radio settings.
        for (int m = 0; m < 3; ++m) SetMode(model, 0, m, c.bright, 3, 1, colours);
        model.ledSets[0][0].curSelMode = c.selected;
        std::copy(std::begin(c.radioMode), std::end(c.radioMode), model.radioColorMode);
        std::copy(std::begin(c.radioSlot), std::end(c.radioSlot), model.radioColorSlot);
        KeyboardDeviceSettings settings;
        settings.PrepareSlot(model, store, 0);
        emu.ClearTrace(keyboard);

        settings.BuildRequest(REQ_LED, 0, 0);

        // The low six bits of the mode code number the record that holds the effect: 0x83 is
        // record 3, at offset 25 * 3 = 75. Record 0 names the mode in use.
        const int record = c.modeCode & 0x3F;
        EXPECT_EQ((std::vector<Place>{{CMD_LED, 0, 0}, {CMD_LED, 0, static_cast<std::uint16_t>(25 * record)}}), Places(Sent()));
        const Bytes head = Profile(0).LedRecord(0);
        EXPECT_EQ((Bytes{c.modeCode, 0x07, 0x00}), Bytes(head.begin(), head.begin() + 3));
        // Speed, direction, brightness and mask, then 7 * 3 colour bytes, which fills the 25 bytes
        // of a record.
        Bytes effect = {3, 1, c.brightByte, c.mask};
        effect.insert(effect.end(), wire.begin(), wire.end());
        EXPECT_EQ(effect, Profile(0).LedRecord(record));
    }
}

namespace {

// The device's order of a full write of slot s, each request n times.
std::vector<Place> FullWriteOrder(int s, int n, bool keysOnly, const std::vector<std::uint8_t>& macroIds, std::uint8_t ledRecord) {
    std::vector<Place> out;
    // Repeats one packet n times in a row before the next one follows, rather than repeating the
    // whole sequence.
    auto times = [&](Place p) { for (int t = 0; t < n; ++t) out.push_back(p); };
    if (!keysOnly) {
        times({CMD_CONFIG, 2, 0});
        // A tag takes two bytes, so slot 1's is at offset 2.
        times({CMD_CONFIG, 1, static_cast<std::uint16_t>(2 * s)});
    }
    // Knobs go out with the Fn layer first, while the key map below starts with the base layer.
    for (std::uint8_t layer : {1, 0}) {
        times({CMD_KNOB_MAP, layer, 0});
        times({CMD_KNOB_MAP, layer, 4});
    }
    // 320 keys, 160 per layer, go out eight at a time, which makes 40 packets. Key 168 is the
    // ninth of the Fn layer: sub-code 1, offset 4 * 8 = 32.
    for (int k0 = 0; k0 < 320; k0 += 8) times({CMD_KEY_MAP, static_cast<std::uint8_t>(k0 < 160 ? 0 : 1), static_cast<std::uint16_t>(4 * (k0 % 160))});
    // Macro images are sent once each, whatever the repeat count is.
    for (std::uint8_t id : macroIds) out.push_back({CMD_MACRO, id, 0});
    if (!keysOnly) {
        // The mode and its effect are repeated as a pair, so the two packets alternate instead of
        // coming in two runs.
        for (int t = 0; t < n; ++t) {
            out.push_back({CMD_LED, 0, 0});
            out.push_back({CMD_LED, 0, static_cast<std::uint16_t>(25 * ledRecord)});
        }
        times({CMD_CONFIG, 3, 0});
    }
    return out;
}

} // namespace

TEST_F(KeyboardRequestTest, FullWriteSendsTheSlotInTheDeviceOrder) {
    store.groups = {Group(L"G", {Macro(L"M", 0, {{4, 1}, {4, 2}}), Macro(L"N", 2, {{5, 1}})})};
    model.curProfile = 1;
    model.randomTags[1] = 0xBEEF;
    model.sleepTime = 15;
    model.ledSets[1][0].curSelMode = 0;
    SetMode(model, 1, 0, 1, 2, 0, {{1, 0x0000FF}});
    KeyMap& keys = model.keyMaps[1];
    keys[L"btn_KBKey_A"] = Key(L"3_5", 4, 224);
    // The last place of the matrix, 19 * 8 + 7 = 159, tests the upper end of both layers: its Fn
    // entry is index 319.
    KeyRecord m = Key(L"19_7", 0);
    keys[L"btn_KBKey_M"] = BindFn(BindBase(m, L"G", L"M", 2), L"G", L"N", 5);
    keys[L"btn_KB_Scr_Up1"] = Key(L"Null1", 233, 304);
    keys[L"btn_KB_Scr_Dn1"] = Key(L"Null1", 234, 305);
    keys[L"btn_KBKey_Esc"] = Key(L"Null1", 41);      // no place on the device
    model.keyMaps[0][L"btn_KBKey_A"] = Key(L"3_5", 30);   // the other slot stays off the device
    // Key 1 is bound to a macro the store does not hold. Memory id 7 must therefore not show up
    // among the uploads.
    KeyRecord gone = Key(L"0_1", 0);
    keys[L"btn_KBKey_Gone"] = BindBase(gone, L"G", L"deleted", 7);

    struct Case {
        const char* what;
        bool keysOnly;
        int writeTimes;
        int n;
    };
    const Case cases[] = {
        {"full", false, 4, 4},
        {"keys, knobs and macros only", true, 4, 4},
        {"a write count of 0 still writes once", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case wrote; otherwise its content could satisfy this case's
        // checks.
        emu.FactoryReset(keyboard);
        emu.ClearTrace(keyboard);
        platform::DiagnosticsCapture diagnostics;
        KeyboardDeviceSettings settings;
        settings.writeTimes = c.writeTimes;
        settings.keysOnly = c.keysOnly;
        settings.PrepareAll(model, store, KeyNameTable{});
        // A keys-only write leaves out the packet that sets the current profile, so the device has
        // to be on profile 1 beforehand for the checks below.
        if (c.keysOnly) emu.Modify(keyboard, [](emulator::DeviceState& s) { s.currentProfile = 1; });

        settings.InitApply();

        const auto sent = Sent();
        // Key 159 (base) and 319 (Fn) carry macros 2 and 5; the deleted one is not uploaded.
        EXPECT_EQ(FullWriteOrder(1, c.n, c.keysOnly, {2, 5}, 3), Places(sent));
        // The two lists can only be equally long if each traced packet also counts as a sent
        // command.
        EXPECT_EQ(sent.size(), Trace().size());   // nothing rejected, nothing read
        // Lists the keys whose macro was found, in index order. Key 1 is missing because its macro
        // is gone.
        EXPECT_EQ((std::vector<int>{159, 319}), settings.macroKeys);
        EXPECT_TRUE(diagnostics.Contains("InitApply"));

        const emulator::DeviceState state = emu.Snapshot(keyboard);
        const emulator::ProfileState& p1 = state.profiles[1];
        EXPECT_EQ(1, state.currentProfile);
        EXPECT_EQ((Entry{0x02, 0x04, 0, 0}), p1.KeyEntry(0, 29));
        EXPECT_EQ((Entry{0x02, 0xE0, 0, 0}), p1.KeyEntry(1, 29));
        EXPECT_EQ((Entry{0x0A, 0x00, 0x02, 0}), p1.KeyEntry(0, 159));
        EXPECT_EQ((Entry{0x0A, 0x02, 0x05, 0}), p1.KeyEntry(1, 159));
        EXPECT_EQ((Entry{0x02, 0x00, 0, 0}), p1.KeyEntry(0, 0));      // an empty matrix place
        EXPECT_EQ((Entry{}), p1.KeyEntry(0, 1));                       // the deleted macro's key
        EXPECT_EQ((Entry{0x04, 0xE9, 0, 0}), p1.KnobEntry(0, 0));
        EXPECT_EQ((Entry{0x04, 0xEA, 0, 0}), p1.KnobEntry(0, 1));
        EXPECT_EQ((Entry{0x05, 0x01, 0, 0}), p1.KnobEntry(1, 0));
        EXPECT_EQ((Entry{0x05, 0x81, 0, 0}), p1.KnobEntry(1, 1));
        EXPECT_EQ((Bytes{0x01, 0x00, 0x04, 0x00, 0x04, 0x0A, 0x04, 0x8A}), p1.MacroImage(2));
        EXPECT_EQ((Bytes{0x01, 0x00, 0x02, 0x00, 0x05, 0x0A}), p1.MacroImage(5));
        // Slot 0's model has code 30 at this key, so an entry that is still zero shows that only
        // the current slot was written.
        EXPECT_EQ((Entry{}), state.profiles[0].KeyEntry(0, 29));
        // Tag, sleep time and lighting are not part of a keys-only write, so their state is
        // checked for full writes only.
        if (!c.keysOnly) {
            EXPECT_EQ(0xBEEF, state.tags[1]);
            // The model counts minutes and the device seconds: 15 * 60 = 900.
            EXPECT_EQ(900, state.sleepSeconds);
            EXPECT_EQ(0x83, p1.LedRecord(0)[0]);
            const Bytes effect = p1.LedRecord(3);
            // Speed 2, direction 0, brightness 6 - 1 = 5, mask 1 for the first colour, then
            // 0x0000FF in the order green, red, blue.
            EXPECT_EQ((Bytes{0x02, 0x00, 0x05, 0x01, 0x00, 0x00, 0xFF}), Bytes(effect.begin(), effect.begin() + 7));
        }
    }
}

// With the Bluetooth link in use, a key bound to a macro is written with its record from
// resetKeyMaps, since no macro image is sent. Where that gives no plain key code, the entry
// becomes zero.
TEST_F(KeyboardRequestTest, OverBluetoothMacroKeysTakeTheirFactoryCodesAndNothingIsUploaded) {
    EmulatorBleLink link(emu, keyboard);
    SetBleLink(&link);
    g_bleConnected = 1;
    store.groups = {Group(L"G", {Macro(L"M", 0, {{4, 1}, {4, 2}})})};
    KeyRecord a = Key(L"3_5", 0);
    model.keyMaps[0][L"btn_KBKey_A"] = BindFn(BindBase(a, L"G", L"M", 0), L"G", L"M", 0);
    // Different codes for the two layers, 4 and 5, show that each layer falls back to its own.
    model.resetKeyMaps[0][L"btn_KBKey_A"] = Key(L"3_5", 4, 5);
    KeyRecord b = Key(L"3_6", 0);
    model.keyMaps[0][L"btn_KBKey_B"] = BindBase(b, L"G", L"M", 0);   // no factory record
    KeyRecord x = Key(L"3_7", 0);
    model.keyMaps[0][L"btn_KBKey_X"] = BindBase(x, L"G", L"M", 0);
    model.resetKeyMaps[0][L"btn_KBKey_X"] = Key(L"3_7", EXTKEY_ASSIGNED_CODE);   // itself a macro code
    d.writeTimes = 1;
    d.PrepareAll(model, store, KeyNameTable{});

    d.InitApply();

    const auto sent = Sent();
    // Current profile and tag, four knob packets, 40 key packets, two lighting records and the
    // sleep time: 49 in all.
    EXPECT_EQ(2 + 4 + 40 + 2 + 1, static_cast<int>(sent.size()));   // once each, LED as two records
    EXPECT_EQ(0, CountCommand(sent, CMD_MACRO));
    EXPECT_EQ((Entry{0x02, 0x04, 0, 0}), Profile(0).KeyEntry(0, 29));
    // The Fn layer falls back to its factory code too, not to a macro that is not there.
    EXPECT_EQ((Entry{0x02, 0x05, 0, 0}), Profile(0).KeyEntry(1, 29));
    // Keys 30 and 31, at 3_6 and 3_7, have no usable factory code: one lacks a record, the other's
    // is a macro code. Both end up as zero entries.
    EXPECT_EQ((Entry{}), Profile(0).KeyEntry(0, 30));
    EXPECT_EQ((Entry{}), Profile(0).KeyEntry(0, 31));
    // The link is a local object, so the global pointer to it must be cleared before the test
    // returns. The checks above are EXPECTs, which do not leave the function early and so let this
    // line run.
    SetBleLink(nullptr);
}
