// The macro groups of an imported document join the store under unique names and
// new GUIDs, and the imported keys follow them.
#include "KeyboardTestSupport.h"
#include "macro/MacroStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using kbtest::json;

// The store stays with the caller and has to outlive the model, which keeps only the pointer. Both
// default keys are set before assign copies the map into the slots, so at() finds them in each
// slot.
KeyboardDataModel TwoKeyModel(MacroStore* store) {
    KeyboardDataModel m;
    m.defaultKeyMap[L"btn_KBKey_0"].kbKey = 39;
    m.defaultKeyMap[L"btn_KBKey_1"].kbKey = 30;
    m.keyMaps.assign(KEY_SLOT_COUNT, m.defaultKeyMap);
    m.macroStore = store;
    return m;
}

// Two events: the first has a state and code 4, the second only a delay of 50. The bind count and
// the binding are filled so that the test can see them missing after an import.
MacroEntry Macro() {
    MacroEntry e;
    e.macroGuid = L"MA";
    e.macroName = L"m1";
    e.data.rptType = 1;
    e.data.macRpt = 2;
    e.data.num = 2;
    e.data.macSta[0] = 1;
    e.data.macVal[0] = 4;
    e.data.macDly[1] = 50;
    e.data.numXY = 7;   // not carried by keyboard documents
    e.bindKeys = 1;
    e.bindings[L"KB"] = {MacroKeyBinding{L"KBProfile1", L"A"}};
    return e;
}

// Base layer of key 0 and Fn layer of key 1 bound to group GA; the rest unbound.
void BindSlot(KeyMap& map) {
    KeyRecord& k0 = map.at(L"btn_KBKey_0");
    k0.kbKey = KEYCODE_MACRO;
    k0.grpGuid = L"GA";
    k0.macGuid = L"MA";
    k0.memMacId = 1;
    KeyRecord& k1 = map.at(L"btn_KBKey_1");
    k1.fnKey = KEYCODE_MACRO;
    k1.fnGrpGuid = L"GA";
    k1.fnMacGuid = L"MA";
}

struct ImportKind {
    const char* name;
    // Pairing an export with its matching import lets one test body run over both document
    // layouts.
    std::function<json(const KeyboardDataModel&)> exportDoc;
    std::function<bool(KeyboardDataModel&, const json&)> import;
    std::vector<int> slots;   // the slots the import replaces
};

TEST(MacroGroupMerge, ImportedGroupsGetUniqueNamesNewGuidsAndTheirKeys) {
    // The single export takes the current slot, 0 here, and imports it into slot 1, so the target
    // differs from the source. The other kind carries slots 0 and 1 to the same places.
    const ImportKind kinds[] = {
        {"single profile",
         [](const KeyboardDataModel& m) { json d; m.BuildProfileExportJson(d); return d; },
         [](KeyboardDataModel& m, const json& d) { return m.ImportSingleProfileJson(d, 1); },
         {1}},
        {"all slots",
         [](const KeyboardDataModel& m) { json d; m.BuildAllSlotsExportJson(d); return d; },
         [](KeyboardDataModel& m, const json& d) { return m.ImportAllSlotsJson(d); },
         {0, 1}},
    };
    MacroStore source;
    // The same name twice, and a group without a GUID.
    source.groups = {MacroGroup{L"GA", L"Work", {Macro()}}, MacroGroup{L"", L"Work", {}}};
    KeyboardDataModel from = TwoKeyModel(&source);
    // Both slots are bound because the all-slots case checks the imported keys in each of them.
    BindSlot(from.keyMaps[0]);
    BindSlot(from.keyMaps[1]);

    for (const ImportKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const json doc = kind.exportDoc(from);
        MacroStore store;
        store.groups = {MacroGroup{L"OLD", L"Work", {}}};
        KeyboardDataModel to = TwoKeyModel(&store);

        json broken = doc;
        // The bad group comes last, after two valid ones. An import that added groups while
        // reading would already have changed the store, so the checks below show that the document
        // is read in full before anything is applied.
        broken["MacroGrpInfo"].push_back(json{{"GrpName", NameToUnits(L"X")}});   // no GrpGuid
        platform::DiagnosticsCapture quiet;
        EXPECT_FALSE(kind.import(to, broken));
        EXPECT_EQ(store.groups.size(), 1u);
        // 39 is the default code of key 0, so the macro binding of the refused document has not
        // reached the map.
        for (int s : kind.slots) EXPECT_EQ(to.keyMaps[static_cast<size_t>(s)].at(L"btn_KBKey_0").kbKey, 39);

        // Runs on the same model and store as the refused import, which must not have left
        // anything behind that changes the result.
        ASSERT_TRUE(kind.import(to, doc));
        ASSERT_EQ(store.groups.size(), 3u);
        EXPECT_EQ(store.groups[0], (MacroGroup{L"OLD", L"Work", {}}));
        const MacroGroup& a = store.groups[1];
        const MacroGroup& b = store.groups[2];
        // "Work" is taken by the existing group, so the first import becomes Work0. The second
        // then finds Work and Work0 in use and becomes Work1.
        EXPECT_EQ(a.grpName, L"Work0");
        EXPECT_EQ(b.grpName, L"Work1");
        // The text form of a GUID has 32 hex digits and 4 hyphens, 36 characters.
        EXPECT_EQ(a.grpGuid.size(), 36u);
        EXPECT_EQ(b.grpGuid.size(), 36u);
        EXPECT_NE(a.grpGuid, b.grpGuid);
        ASSERT_EQ(a.macros.size(), 1u);
        // Starts from the exported macro and takes away what the import does not bring along, so a
        // field lost by accident shows up as a difference.
        MacroEntry want = Macro();
        want.data.numXY = 0;
        want.bindKeys = 0;
        want.bindings.clear();
        EXPECT_EQ(a.macros[0], want);   // same GUID, no bindings, only the carried fields
        EXPECT_TRUE(b.macros.empty());

        for (int s : kind.slots) {
            const KeyRecord& k0 = to.keyMaps[static_cast<size_t>(s)].at(L"btn_KBKey_0");
            const KeyRecord& k1 = to.keyMaps[static_cast<size_t>(s)].at(L"btn_KBKey_1");
            // The document says GA; the key must follow its group to the new GUID or it would
            // point at a group that is not in this store. The macro GUID stays MA because macros
            // keep theirs.
            EXPECT_EQ(k0.grpGuid.str(), a.grpGuid);
            EXPECT_EQ(k0.macGuid.str(), L"MA");
            EXPECT_EQ(k0.memMacId, 1);
            EXPECT_EQ(k1.fnGrpGuid.str(), a.grpGuid);
            EXPECT_EQ(k1.fnMacGuid.str(), L"MA");
            // The group without a GUID takes no unbound key.
            EXPECT_EQ(k0.fnGrpGuid.str(), L"");
            EXPECT_EQ(k1.grpGuid.str(), L"");
        }
    }
}

TEST(MacroGroupMerge, ImportedMacroEventsWithUnknownCodesAreDropped) {
    MacroStore source;
    MacroEntry m = Macro();
    // Three events go in and two come out: 0x04 stays at index 0, 0xFF is dropped, and 0xF1 moves
    // from index 2 to 1. The count has to shrink with them, or it would cover an event that is no
    // longer there.
    m.data.num = 3;
    m.data.macVal = {};
    m.data.macVal[0] = 0x04;
    m.data.macVal[1] = 0xFF;   // the device image's delay marker
    m.data.macVal[2] = 0xF1;
    source.groups = {MacroGroup{L"GA", L"Work", {m}}};
    KeyboardDataModel from = TwoKeyModel(&source);
    BindSlot(from.keyMaps[0]);
    json doc;
    from.BuildProfileExportJson(doc);

    MacroStore store;
    KeyboardDataModel to = TwoKeyModel(&store);
    platform::DiagnosticsCapture diag;
    ASSERT_TRUE(to.ImportSingleProfileJson(doc, 0));
    ASSERT_EQ(store.groups.size(), 1u);
    const MacroData& read = store.groups[0].macros.at(0).data;
    EXPECT_EQ(read.num, 2);
    EXPECT_EQ(read.macVal[0], 0x04);
    EXPECT_EQ(read.macVal[1], 0xF1);
    // Dropping the event does not fail the import, so this message is the only sign of it.
    EXPECT_TRUE(diag.Contains("code 255 dropped"));
}

} // namespace
