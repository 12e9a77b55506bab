/*
 * Keeps the macro groups in two forms that run in step by index, the decoded groups and the JSON
 * document that is saved, and loads, edits, resets, imports and exports them. Edits of a macro's
 * contents work on the copy editMacro: SelectMacro or AddMacro fills it, and StoreEditMacro puts
 * it back into groups and document and saves. The indexes given to an edit must therefore name the
 * macro that editMacro was taken from. A shared flag, keepFileOnSave_, marks a store file that was
 * not read completely, so that it is set aside before it is overwritten. Import and reset write
 * the file first and then load it again to rebuild groups.
 */
#include "macro/MacroStore.h"

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/JsonDepth.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <set>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kMessageCaption = L"提示框";

fs::path PathOf(const wchar_t* rel) { return platform::ToFsPath(rel); }

// The folder error is dropped on purpose: without the folder the write itself fails, and that
// result reaches the caller.
bool WriteStoreFile(const fs::path& path, std::string_view data) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return platform::WriteFileAtomic(path, data);
}

// There are three outcomes: not parsed (empty document, no groups), parsed but not complete (the
// groups before the fault), and complete. Complete is never set without parsed.
struct StoreRead {
    json document = json::object();
    std::vector<MacroGroup> groups;
    bool parsed = false;     // the file is a JSON object
    bool complete = false;   // and every group in it was read
};

// A fault ends the reading; the groups before it are kept and the document is
// cut to them, so that the index-parallel writers stay in step.
StoreRead ReadStore(const std::string& bytes) {
    StoreRead r;
    try {
        json doc = json::parse(platform::JsonTextWithinDepth(bytes));
        if (!doc.is_object()) {
            OutputDebugStringA("macro file: the top level is not an object");
            return r;
        }
        r.document = std::move(doc);
        r.parsed = true;
    } catch (const json::exception& e) {
        OutputDebugStringA(e.what());
        return r;
    }
    // An object without the list counts as a complete, empty store, so the loader does not turn to
    // the backup. A reset without a factory file writes such a document.
    if (!r.document.contains("MacroGrpInfo")) {
        r.complete = true;
        return r;
    }
    json& list = r.document["MacroGrpInfo"];
    try {
        // get_ref throws when the value is not an array, so a wrong type ends in the same handler
        // as a bad group and leaves an empty list.
        for (const json& g : list.get_ref<const json::array_t&>()) {
            MacroGroup group;
            ReadMacroGroupJson(g, group);
            // A group is added only after it was read whole, so the size of r.groups is also the
            // number of good elements at the front of the list. With a fault in the third of five
            // groups, the handler keeps list[0] and list[1] and drops the rest, readable or not.
            r.groups.push_back(std::move(group));
        }
        r.complete = true;
    } catch (const json::exception& e) {
        OutputDebugStringA(e.what());
        json kept = json::array();
        for (std::size_t i = 0; i < r.groups.size(); ++i)
            kept.push_back(list[i]);
        list = std::move(kept);
    }
    return r;
}

// A whole decimal number with optional leading blanks and sign and only blanks after it.
bool IsWholeNumber(const std::string& s, long long& value) {
    const char* begin = s.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // make a good number look bad.
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return false;
    for (const char* p = end; *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p)))
            return false;
    }
    value = v;
    return true;
}

// The smallest free suffix: the base itself (-1), then base0, base1, ...
std::wstring UniqueName(const std::wstring& base, const std::vector<const std::wstring*>& names) {
    // With the base "Macro" and the names "Macro", "Macro0" and "Macro2", the set becomes {-1, 0,
    // 2} and the result is "Macro1". If no name equals the base, the base itself is free even when
    // "Macro0" exists. Names with other text after the base, such as "MacroX", take no number.
    std::set<long long> taken;
    for (const std::wstring* name : names) {
        if (*name == base) {
            taken.insert(-1);
        } else if (name->size() > base.size() && name->compare(0, base.size(), base) == 0) {
            long long n = 0;
            if (IsWholeNumber(text::WideToAnsi(name->substr(base.size())), n))
                taken.insert(n);
        }
    }
    long long candidate = -1;
    while (taken.count(candidate))
        ++candidate;
    return candidate < 0 ? base : base + std::to_wstring(candidate);
}

// Decimal digits from pos up to the first non-digit, held at 65535.
std::uint16_t DigitsAt(const std::wstring& s, std::size_t pos) {
    // Holding the value in each round, not at the end, keeps v * 10 + 9 at 655359 at most, so the
    // sum cannot overflow. "70000" goes 7, 70, 700, 7000 and then 65535. A start past the end of
    // the text gives 0.
    unsigned v = 0;
    for (; pos < s.size() && std::iswdigit(static_cast<wint_t>(s[pos])); ++pos)
        v = std::min<unsigned>(v * 10 + static_cast<unsigned>(s[pos] - L'0'), 65535);
    return static_cast<std::uint16_t>(v);
}

// Stops at zero, because an unsigned counter would wrap to its largest value.
template <typename T>
void LowerCounter(T& counter) {
    if (counter > 0)
        --counter;
}

// Deleting an event that owns a record: later events of that kind move down
// one record. Only indexes inside the table are touched; X comes from files.
template <std::size_t N, std::size_t Size, typename Count>
void RemoveRecordEvent(MacroData& d, int position, std::uint8_t code,
                       std::array<std::array<std::uint8_t, Size>, N>& records, Count& count) {
    // Records are numbered from 0 in the order of their events, and extVal[j][0] holds that
    // number. Deleting the event of record 0 out of three copies record 1 to slot 0 and record 2
    // to slot 1, lowers both events' numbers and clears slot 2. This must run before the event
    // arrays are shifted, since position and EventCount() still mean the old layout. The old count
    // is saved because it names the slot to clear.
    const int oldCount = count;
    LowerCounter(count);
    for (int j = position + 1; j < d.EventCount(); ++j) {
        // Number 0 cannot go lower; the decrement would wrap it to a number far outside the table.
        if (d.macVal[j] != code || d.extVal[j][0] == 0)
            continue;
        const std::size_t x = d.extVal[j][0];
        // The number is lowered even when it lies outside the table; then no record is copied.
        --d.extVal[j][0];
        if (x < N)
            records[x - 1] = records[x];
    }
    if (oldCount >= 1 && static_cast<std::size_t>(oldCount) <= N)
        records[oldCount - 1] = {};
}

} // namespace

// Each number is expected after exactly four characters, counted from the start and from behind
// the comma. "abc:12,def:34" has its comma at 6, so the digits are read at 4 and 11 and give {12,
// 34}. Without a comma y is 0, and a place that holds no digit also reads as 0.
std::array<std::uint16_t, 2> ParseMoveText(const std::wstring& s) {
    const std::size_t comma = s.find(L',');
    const std::uint16_t x = DigitsAt(s, 4);
    const std::uint16_t y = comma == std::wstring::npos ? 0 : DigitsAt(s, comma + 5);
    return {x, y};
}

void MacroStore::NotifyMacroRemoved(const std::wstring& grpGuid, const std::wstring& macGuid) const {
    for (const auto& listener : macroRemovedListeners) {
        if (listener) listener(grpGuid, macGuid);
    }
}

// Repairs the document where needed: a top level or list of the wrong type is replaced by an empty
// one, so callers can index and insert without a type error. The reference points into document
// and ends when document is assigned anew.
json& MacroStore::GroupArray() {
    if (!document.is_object())
        document = json::object();
    json& list = document["MacroGrpInfo"];
    if (!list.is_array())
        list = json::array();
    return list;
}

// Gives a pointer into the document, or null when either index has no object. It is good only
// until the arrays around it change. The bounds are those of the JSON, not of groups, because the
// two are separate containers.
json* MacroStore::MacroObject(int group, int macro) {
    json& list = GroupArray();
    if (group < 0 || static_cast<std::size_t>(group) >= list.size() || !list[group].is_object())
        return nullptr;
    json& info = list[group]["MacroInfo"];
    if (!info.is_array() || macro < 0 || static_cast<std::size_t>(macro) >= info.size() || !info[macro].is_object())
        return nullptr;
    return &info[macro];
}

// Guards the methods that end in StoreEditMacro, which indexes groups without a check of its own.
bool MacroStore::IsValidMacro(int group, int macro) const {
    return group >= 0 && static_cast<std::size_t>(group) < groups.size() && macro >= 0 &&
           static_cast<std::size_t>(macro) < groups[group].macros.size();
}

bool MacroStore::LoadMacroConfig() {
    configPath = MACRO_STORE_PATH;
    const fs::path path = PathOf(MACRO_STORE_PATH);
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes)) {
        // With no file, groups and document stay as they are; a caller that wants an empty store
        // has to clear them first, as ResetMacroConfig does.
        if (!platform::FileExists(path))
            return true;   // first start: the first change creates the file
        OutputDebugStringA("macro file: cannot be read");
        keepFileOnSave_ = true;
        return false;
    }
    return LoadMacroConfigFrom(bytes);
}

// True means that the bytes were read completely. After false there may still be groups, either
// those before the fault or those of the backup.
bool MacroStore::LoadMacroConfigFrom(const std::string& bytes) {
    StoreRead main = ReadStore(bytes);
    if (main.complete) {
        document = std::move(main.document);
        groups = std::move(main.groups);
        keepFileOnSave_ = false;
        return true;
    }
    // The store file is damaged: its backup, when that reads completely, is the
    // better copy. The damaged file itself stays until a change is saved.
    keepFileOnSave_ = true;
    std::string backupBytes;
    if (platform::ReadWholeFile(PathOf(MACRO_BACKUP_PATH), backupBytes)) {
        StoreRead backup = ReadStore(backupBytes);
        // The backup is taken only when the store file gave no group at all. Even one group read
        // from the store file wins over a complete backup.
        if (backup.complete && (!main.parsed || main.groups.empty())) {
            OutputDebugStringA("macro file: damaged, groups taken from the backup");
            document = std::move(backup.document);
            groups = std::move(backup.groups);
            return false;
        }
    }
    // When neither file can be used, the document and groups already in memory stay.
    if (main.parsed) {
        document = std::move(main.document);
        groups = std::move(main.groups);
    }
    return false;
}

bool MacroStore::SaveMacroConfig() {
    configPath = MACRO_STORE_PATH;
    const fs::path path = PathOf(MACRO_STORE_PATH);
    if (keepFileOnSave_) {
        std::string old;
        // A failed copy stops the save and leaves the flag set, so the next save tries again
        // before it overwrites anything.
        if (platform::ReadWholeFile(path, old) && !WriteStoreFile(PathOf(MACRO_UNREAD_PATH), old)) {
            OutputDebugStringA("macro file: cannot keep the unread store file; not saved");
            return false;
        }
        // Cleared after the first copy; otherwise the next save would replace the kept file with
        // the good one just written.
        keepFileOnSave_ = false;
    }
    std::string out;
    try {
        // The whole text is built before the store file is opened for writing, so a document that
        // cannot be turned into text leaves that file as it was.
        out = DumpJsonFile(document);
    } catch (const json::exception& e) {
        OutputDebugStringA(e.what());
        return false;
    }
    return WriteStoreFile(path, out);
}

// Copies the macro, so edits reach groups only through StoreEditMacro. An invalid index leaves the
// previous copy in place.
void MacroStore::SelectMacro(int group, int macro) {
    if (IsValidMacro(group, macro))
        editMacro = groups[group].macros[macro];
}

std::wstring MacroStore::UniqueGroupName(const std::wstring& base) const {
    std::vector<const std::wstring*> names;
    for (const auto& g : groups)
        names.push_back(&g.grpName);
    return UniqueName(base, names);
}

// Names need to differ only within their group. A group index out of range gives no names to
// compare, so the base comes back unchanged.
std::wstring MacroStore::UniqueMacroName(int group, const std::wstring& base) const {
    std::vector<const std::wstring*> names;
    if (group >= 0 && static_cast<std::size_t>(group) < groups.size()) {
        for (const auto& m : groups[group].macros)
            names.push_back(&m.macroName);
    }
    return UniqueName(base, names);
}

// A failure to make the GUID returns before anything is changed. True reports the addition in
// memory, not the result of the save.
bool MacroStore::AddGroup(int afterGroup, const std::wstring& name) {
    MacroGroup group;
    try {
        group.grpGuid = text::Utf8ToWide(GenerateGuidString());
    } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
        return false;
    }
    group.grpName = name;
    // The new group goes behind afterGroup, and -1 puts it first. With three groups, 0 gives index
    // 1 and 9 is held at 3, the end.
    const std::size_t index = std::clamp<std::size_t>(groups.empty() ? 0 : static_cast<std::size_t>(std::max(afterGroup + 1, 0)), 0, groups.size());
    json& list = GroupArray();
    // The JSON has to be made here, because the next insertion moves the contents out of group.
    json object = MacroGroupToJson(group);
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(index), std::move(group));
    // The list can be shorter than groups, and an insertion past its end would be undefined.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), std::move(object));
    SaveMacroConfig();
    return true;
}

void MacroStore::RenameGroup(const std::wstring& name, int group) {
    if (group < 0 || static_cast<std::size_t>(group) >= groups.size())
        return;
    groups[group].grpName = name;
    json& list = GroupArray();
    if (static_cast<std::size_t>(group) < list.size() && list[group].is_object())
        list[group]["GrpName"] = NameToUnits(name);
    SaveMacroConfig();
}

// Both containers lose the same index, which keeps the later groups paired with their JSON.
bool MacroStore::DeleteGroup(int group) {
    if (group < 0 || static_cast<std::size_t>(group) >= groups.size())
        return false;
    json& list = GroupArray();
    if (static_cast<std::size_t>(group) < list.size())
        list.erase(list.begin() + group);
    groups.erase(groups.begin() + group);
    SaveMacroConfig();
    return true;
}

bool MacroStore::AddMacro(int group, int afterMacro, const std::wstring& name) {
    if (group < 0 || static_cast<std::size_t>(group) >= groups.size())
        return false;
    MacroEntry macro;
    try {
        macro.macroGuid = text::Utf8ToWide(GenerateGuidString());
    } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
        return false;
    }
    macro.macroName = name;
    auto& macros = groups[group].macros;
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(std::max(afterMacro + 1, 0)), macros.size());
    // The new macro becomes the edited one at once, so edits that follow need no SelectMacro.
    editMacro = macro;
    macros.insert(macros.begin() + static_cast<std::ptrdiff_t>(index), macro);
    json& list = GroupArray();
    if (static_cast<std::size_t>(group) < list.size() && list[group].is_object()) {
        json& info = list[group]["MacroInfo"];
        if (!info.is_array())
            info = json::array();
        json object = MacroEntryToJson(macro);
        info.insert(info.begin() + static_cast<std::ptrdiff_t>(std::min(index, info.size())), std::move(object));
    }
    SaveMacroConfig();
    return true;
}

// Replaces the whole entry, with name, GUID and bindings, not just the events. The caller must
// have checked the indexes.
void MacroStore::StoreEditMacro(int group, int macro) {
    groups[group].macros[macro] = editMacro;
    WriteMacroToJson(group, macro);
}

void MacroStore::RenameMacro(int group, int macro, const std::wstring& name) {
    if (!IsValidMacro(group, macro))
        return;
    groups[group].macros[macro].macroName = name;
    // StoreEditMacro copies editMacro over the entry, so without this line the old name would
    // return.
    editMacro.macroName = name;
    StoreEditMacro(group, macro);
}

// An empty group brings up a message, while an index outside a filled group is ignored silently.
// editMacro is not cleared and may still hold the deleted macro.
void MacroStore::DeleteMacro(int group, int macro) {
    if (group < 0 || static_cast<std::size_t>(group) >= groups.size())
        return;
    auto& macros = groups[group].macros;
    if (macros.empty()) {
        if (showSystemMessage)
            showSystemMessage(L" DeleteMacro  !", kMessageCaption);
        return;
    }
    if (macro < 0 || static_cast<std::size_t>(macro) >= macros.size())
        return;
    macros.erase(macros.begin() + macro);
    json& list = GroupArray();
    if (static_cast<std::size_t>(group) < list.size() && list[group].is_object()) {
        json& info = list[group]["MacroInfo"];
        if (info.is_array() && static_cast<std::size_t>(macro) < info.size())
            info.erase(info.begin() + macro);
    }
    SaveMacroConfig();
}

void MacroStore::SetCycleMode(int group, int macro, const std::wstring& optionName, std::uint16_t repeat) {
    if (!IsValidMacro(group, macro))
        return;
    // Starts from the current value, because the two named options replace its low three bits and
    // keep the upper five.
    std::uint8_t rpt = editMacro.data.rptType;
    if (optionName == L"opt_Macro_CycleUntilRelease")
        rpt = static_cast<std::uint8_t>((rpt & 0xF8) | CycleUntilRelease);
    else if (optionName == L"opt_Macro_CycleUntilClick")
        rpt = static_cast<std::uint8_t>((rpt & 0xF8) | CycleUntilClick);
    else
        rpt = static_cast<std::uint8_t>(rpt & 0xF4);
    editMacro.data.rptType = rpt;
    editMacro.data.macRpt = repeat;
    StoreEditMacro(group, macro);
}

void MacroStore::InsertEvent(int group, int macro, int position, const MacroStepRow& row) {
    if (!IsValidMacro(group, macro))
        return;
    MacroData& d = editMacro.data;
    const int n = d.EventCount();
    if (n >= MACRO_MAX_EVENTS) {
        if (showSystemMessage)
            showSystemMessage(L" More than limit!", kMessageCaption);
        return;
    }
    // A position past the end appends, so no empty slot is left behind.
    const int at = std::clamp(position, 0, n);
    // Runs from the end down so that each slot is read before it is overwritten. With three events
    // and at = 1, slot 2 goes to 3 and slot 1 to 2. Slot n exists because a full macro was refused
    // above.
    for (int i = n; i > at; --i) {
        d.macSta[i] = d.macSta[i - 1];
        d.macVal[i] = d.macVal[i - 1];
        d.extVal[i] = d.extVal[i - 1];
        d.macDly[i] = d.macDly[i - 1];
    }
    d.macSta[at] = static_cast<std::uint8_t>(row.action);
    d.macVal[at] = static_cast<std::uint8_t>(row.code);
    // A negative delay becomes 0; the cast alone would turn -1 into 4294967295.
    d.macDly[at] = static_cast<std::uint32_t>(std::max(row.delay, 0));
    // After the shift this slot still holds the values of the event that moved up.
    d.extVal[at] = {0, 0};
    d.num = static_cast<std::uint16_t>(n + 1);
    if (row.code == MACRO_CODE_MOUSE_MOVE) {
        d.extVal[at] = ParseMoveText(row.text);
        if (d.numXY < 0xFFFF)
            ++d.numXY;
    }
    StoreEditMacro(group, macro);
}

void MacroStore::ReplaceEvent(int group, int macro, int position, const MacroStepRow& row) {
    if (!IsValidMacro(group, macro))
        return;
    MacroData& d = editMacro.data;
    if (position < 0 || position >= d.EventCount())
        return;
    const bool wasMove = d.macVal[position] == MACRO_CODE_MOUSE_MOVE;
    const bool isMove = row.code == MACRO_CODE_MOUSE_MOVE;
    d.macVal[position] = static_cast<std::uint8_t>(row.code);
    d.macSta[position] = static_cast<std::uint8_t>(row.action);
    d.macDly[position] = static_cast<std::uint32_t>(std::max(row.delay, 0));
    if (isMove)
        d.extVal[position] = ParseMoveText(row.text);
    // The move counter changes only when the event becomes a move or stops being one; replacing a
    // move by a move just takes the new values.
    if (wasMove && !isMove) {
        LowerCounter(d.numXY);
        d.extVal[position] = {0, 0};
    } else if (isMove && !wasMove && d.numXY < 0xFFFF) {
        ++d.numXY;
    }
    StoreEditMacro(group, macro);
}

void MacroStore::DeleteEvent(int group, int macro, int position) {
    if (!IsValidMacro(group, macro))
        return;
    MacroData& d = editMacro.data;
    const int n = d.EventCount();
    // A position outside the events deletes nothing (not the last event).
    if (n > 0 && position >= 0 && position < n) {
        // The counters and records come first, while position still names the event to delete and
        // the later events are in their old places.
        switch (d.macVal[position]) {
        case MACRO_CODE_MOUSE_MOVE: LowerCounter(d.numXY); break;
        case MACRO_CODE_WHEEL: LowerCounter(d.numWhl); break;
        case MACRO_CODE_DPI: LowerCounter(d.numCpi); break;
        case MACRO_CODE_MEDIA: LowerCounter(d.numMedia); break;
        case MACRO_CODE_LED: RemoveRecordEvent(d, position, MACRO_CODE_LED, d.ledRecords, d.numLed); break;
        case MACRO_CODE_EXTRA: RemoveRecordEvent(d, position, MACRO_CODE_EXTRA, d.extraRecords, d.numExtra); break;
        default: break;
        }
        // Closes the gap from the front. With four events and position 1, slot 2 goes to 1 and
        // slot 3 to 2; then slot 3 is cleared and num becomes 3.
        for (int i = position; i + 1 < n; ++i) {
            d.macSta[i] = d.macSta[i + 1];
            d.macVal[i] = d.macVal[i + 1];
            d.extVal[i] = d.extVal[i + 1];
            d.macDly[i] = d.macDly[i + 1];
        }
        d.macSta[n - 1] = 0;
        d.macVal[n - 1] = 0;
        d.extVal[n - 1] = {0, 0};
        d.macDly[n - 1] = 0;
        d.num = static_cast<std::uint16_t>(n - 1);
    }
    StoreEditMacro(group, macro);
}

// Sets three members in the existing object, so its other members, such as key bindings, survive
// an edit. The save follows even when no element was found or the conversion failed.
void MacroStore::WriteMacroToJson(int group, int macro) {
    try {
        if (json* object = MacroObject(group, macro)) {
            (*object)["MacroName"] = NameToUnits(editMacro.macroName);
            (*object)["MacroGuid"] = text::WideToUtf8(text::AnsiToWide(text::WideToAnsi(editMacro.macroGuid)));
            (*object)["macData"] = MacDataToJson(editMacro.data);
        } else {
            OutputDebugStringA("macro file: no element for the macro");
        }
    } catch (const json::exception& e) {
        OutputDebugStringA(e.what());
    }
    SaveMacroConfig();
}

// Builds the document from groups alone, so members that MacroGroupToJson does not write are lost,
// as is anything else at the top level. Nothing is saved here.
void MacroStore::RebuildMacroJson() {
    json list = json::array();
    for (const auto& g : groups)
        list.push_back(MacroGroupToJson(g));
    document = json::object();
    document["MacroGrpInfo"] = std::move(list);
}

// The order protects the user's data: set a damaged file aside, write the backup, replace the
// store, then load it. A failure in the first two steps returns before the store file is touched.
bool MacroStore::ResetMacroConfig() {
    const fs::path store = PathOf(MACRO_STORE_PATH);
    std::string factory;
    std::string current;
    const bool haveStoreFile = platform::ReadWholeFile(store, current);
    // Nothing of the user's is replaced unless the backup holds it first. A
    // damaged store file is no backup: it is kept aside as it is, and the
    // backup gets what was read (from it or from the previous backup).
    const bool damaged = keepFileOnSave_;
    if (damaged && haveStoreFile && !WriteStoreFile(PathOf(MACRO_UNREAD_PATH), current)) {
        OutputDebugStringA("macro file: cannot keep the unread store file; not reset");
        return false;
    }
    const bool haveFactory = platform::ReadWholeFile(PathOf(MACRO_FACTORY_PATH), factory);
    std::string old;
    bool writeBackup = true;
    // An undamaged store is backed up byte for byte, and when there is no store file the previous
    // backup stays. Without a factory file, or after damage, the backup is written from the
    // document in memory.
    if (haveFactory && !damaged) {
        writeBackup = haveStoreFile;
        old = std::move(current);
    } else {
        try {
            old = DumpJsonFile(document);
        } catch (const json::exception& e) {
            OutputDebugStringA(e.what());
            return false;
        }
    }
    if (writeBackup && !WriteStoreFile(PathOf(MACRO_BACKUP_PATH), old))
        return false;
    // The steps above have dealt with the old file, so SaveMacroConfig need not set it aside
    // again.
    keepFileOnSave_ = false;
    if (!haveFactory) {
        // Only the group list goes; other members at the top level stay in the saved file.
        if (document.is_object())
            document.erase("MacroGrpInfo");
        else
            document = json::object();
        if (!SaveMacroConfig())
            return false;
    } else if (!WriteStoreFile(store, factory)) {
        return false;
    }
    // Loading does not clear old contents when the file is absent or unusable, so both forms are
    // emptied first.
    groups.clear();
    document = json::object();
    LoadMacroConfig();
    return true;
}

// Changes nothing in the store; it gives back an element ready for insertion, or nothing when the
// bytes are no readable group.
std::optional<json> MacroStore::ReadImportedGroup(const std::string& bytes) const {
    try {
        json object = json::parse(platform::JsonTextWithinDepth(bytes));
        if (!object.is_object() || !object.contains("GrpName"))
            return std::nullopt;
        // It gets a new GUID anyway, so a file without one is no less a group.
        if (!object.contains("GrpGuid"))
            object["GrpGuid"] = "";
        // Read it as the next load will, so that a group the store cannot read
        // never gets into the file (it would cut off every group after it), and
        // store only what was read: nothing else of the file comes along.
        MacroGroup group;
        ReadMacroGroupJson(object, group);
        json stored = MacroGroupToJson(group);
        // An import never takes over an existing group: its name is made unique among groups, and
        // its GUID is new.
        stored["GrpName"] = NameToUnits(UniqueGroupName(group.grpName));
        stored["GrpGuid"] = GenerateGuidString();
        stored["bEncrypt"] = 0;
        // The handler below takes std::exception, not just JSON errors, because making the GUID
        // can throw too.
        return stored;
    } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
        return std::nullopt;
    }
}

bool MacroStore::ImportMacroGroup(int position, const std::wstring& path) {
    std::string bytes;
    // An empty path or unreadable file returns without a message; the later failures go through
    // refuse, which shows one.
    if (path.empty() || !platform::ReadWholeFile(platform::ToFsPath(path), bytes))
        return false;
    auto refuse = [this] {
        if (showImportError)
            showImportError(errorText, importErrText, okText);
        return false;
    };
    std::optional<json> read = ReadImportedGroup(bytes);
    if (!read)
        return refuse();
    json object = std::move(*read);
    json& list = GroupArray();
    // Here position is the index of the new group itself, not of the one before it as in AddGroup.
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
    if (!SaveMacroConfig()) {
        // Without taking the element out again, document would hold a group that groups lacks, and
        // later indexes would no longer match.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        return refuse();
    }
    // Only the document got the new group so far; loading the saved file brings groups into step.
    LoadMacroConfig();
    return true;
}

bool MacroStore::ExportMacroGroup(int group, const std::wstring& path) {
    json& list = GroupArray();
    if (path.empty() || group < 0 || static_cast<std::size_t>(group) >= list.size())
        return false;
    // A copy is changed, so the bindings in the store stay.
    json copy = list[group];
    try {
        if (copy.is_object() && copy.contains("MacroInfo") && copy["MacroInfo"].is_array()) {
            for (json& m : copy["MacroInfo"]) {
                // Setting a member on anything but an object would throw and stop the whole
                // export.
                if (!m.is_object())
                    continue;
                m["BindKeys"] = 0;
                m.erase("BindKeysInfo");
            }
        }
        return platform::WriteFileAtomic(platform::ToFsPath(path), DumpJsonFile(copy));
    } catch (const json::exception& e) {
        OutputDebugStringA(e.what());
        return false;
    }
}

MacroStepRow MacroStore::MakeStepRow(int index) const {
    const MacroData& d = editMacro.data;
    if (index < 0 || index >= d.EventCount())
        return {};
    MacroStepRow row;
    row.code = d.macVal[index];
    row.action = d.macSta[index];
    // Delays are unsigned and the row's is signed: 3000000000 is shown as 2147483647 instead of a
    // negative number.
    row.delay = static_cast<int>(std::min<std::uint32_t>(d.macDly[index], 0x7FFFFFFF));
    row.text = MacroStepText(row.code, row.action, d.extVal[index][0], d.extVal[index][1]);
    return row;
}

void MacroStore::ReplaceDeviceBindings(
    const std::wstring& device, const std::function<std::vector<MacroKeyBinding>(const MacroGroup&, const MacroEntry&)>& collect) {
    for (MacroGroup& g : groups) {
        for (MacroEntry& m : g.macros) {
            // Erasing first means that collect sees the macro without this device's old bindings,
            // and that a macro with none found keeps no empty entry. Bindings of other devices
            // stay. Only groups changes here; document and editMacro do not, and nothing is saved.
            m.bindings.erase(device);
            std::vector<MacroKeyBinding> found = collect(g, m);
            if (!found.empty()) m.bindings[device] = std::move(found);
        }
    }
}
