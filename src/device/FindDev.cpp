/*
 * Keeps the catalogue's records in step with the HID devices that are plugged in. A record counts
 * as connected once both its vendor collections, input reports and commands, are open; one alone
 * is not enough. OnDeviceChange takes a device notification, whose interface name yields the ids
 * that nominate records to open or to check against a fresh enumeration. After a removal the
 * record is closed first and then tried again at once.
 */
#include "device/FindDev.h"

#include "platform/Diagnostics.h"

#include <algorithm>

namespace {

// The walk looks at no more interfaces than the device finder always has.
constexpr size_t kMaxInterfaces = 100;

std::wstring AsciiUpper(std::wstring s) {
    for (wchar_t& c : s) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return s;
}

// Stops at the first character that is not a hex digit, so a malformed field yields what came
// before it instead of an error: 1A2B gives 6699, 12G4 gives 18 and an empty field 0.
int HexField(std::wstring_view s) {
    int value = 0;
    for (wchar_t c : s) {
        int d;
        if (c >= L'0' && c <= L'9') d = c - L'0';
        else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
        else break;
        value = value * 16 + d;
    }
    return value;
}

bool HasVid(const DeviceRecord& r, int vid) {
    return std::find(r.Vid.begin(), r.Vid.end(), vid) != r.Vid.end();
}

bool IsInputCollection(const platform::HidDeviceInfo& i) {
    return i.usagePage == VENDOR_USAGE_PAGE_IN && i.usage == VENDOR_USAGE;
}
bool IsCommandCollection(const platform::HidDeviceInfo& i) {
    return i.usagePage == VENDOR_USAGE_PAGE_OUT && i.usage == VENDOR_USAGE;
}

// Clears the run-time state only; ids, names and folder stay, so the record can be matched again.
// It also clears openedAnew, so a caller that sets the flag must do so afterwards.
void CloseRecord(DeviceRecord& r) {
    r.connected = 0;
    r.devicePath.Empty();
    r.status = DEVICE_STATUS_UNKNOWN;
    r.readHandle.reset();
    r.writeHandle.reset();
    r.readPath.clear();
    r.writePath.clear();
    r.readIdentity.clear();
    r.writeIdentity.clear();
    r.openedAnew = false;
}

} // namespace

std::wstring HidClassGuid() {
    return L"{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

std::optional<InterfaceIds> ParseInterfaceIds(std::wstring_view name) {
    // "\\?\HID#VID_vvvv&PID_pppp": the ids sit at 12..15 and 21..24.
    if (name.size() < 25) return std::nullopt;
    // Cuts out the 17 characters VID_vvvv&PID_pppp, which puts the digits at 4 and 13 of the
    // piece. Only the length was checked, not the labels.
    const std::wstring_view ids = name.substr(8, 17);
    return InterfaceIds{HexField(ids.substr(4, 4)), HexField(ids.substr(13, 4))};
}

bool FindDev::MatchesInterface(const DeviceRecord& record, const platform::HidDeviceInfo& info) const {
    // With DevCmpStr at 1 the product string must equal one of the names exactly, so a record
    // without names matches nothing; with other values the ids alone decide.
    if (record.DevCmpStr == 1) {
        const bool named = std::any_of(record.DevName.begin(), record.DevName.end(),
                                       [&](const CDuiString& n) { return n.str() == info.productString; });
        if (!named) return false;
    }
    return HasVid(record, info.vendorId) && info.productId == record.Pid;
}

bool FindDev::OpenHidDevice(DeviceRecord& record) {
    const std::vector<platform::HidDeviceInfo> present = platform::GetHidBackend().Enumerate();
    HidHandle readHandle, writeHandle;
    std::wstring readPath, writePath, lastPath, readIdentity, writeIdentity;
    HIDP_CAPS readCaps;
    // Handles opened here are owned locally until both are in; a walk that ends
    // with one collection only lets it go again.
    for (size_t i = 0; i < present.size() && i < kMaxInterfaces; ++i) {
        const platform::HidDeviceInfo& info = present[i];
        if (!MatchesInterface(record, info)) continue;
        // This sets the finder's own caps for each matching interface, whichever collection it is;
        // readCaps keeps those of the input collection for the record.
        caps = HIDP_CAPS{info.usagePage, info.usage, info.inputReportLength, info.outputReportLength,
                         info.featureReportLength};
        if (IsInputCollection(info) && !readHandle) {
            if (HidHandle h = platform::GetHidBackend().Open(info.path)) {
                readHandle = std::move(h);
                readPath = info.path;
                readIdentity = info.nodeIdentity;
                readCaps = caps;
                lastPath = info.path;
            }
        } else if (IsCommandCollection(info) && !writeHandle) {
            if (HidHandle h = platform::GetHidBackend().Open(info.path)) {
                writeHandle = std::move(h);
                writePath = info.path;
                writeIdentity = info.nodeIdentity;
                lastPath = info.path;
            }
        }
        if (readHandle && writeHandle) {
            record.connected = 1;
            record.devicePath = CDuiString(AsciiUpper(lastPath));
            record.readHandle = std::move(readHandle);
            record.writeHandle = std::move(writeHandle);
            record.readPath = readPath;
            record.writePath = writePath;
            record.readIdentity = readIdentity;
            record.writeIdentity = writeIdentity;
            record.caps = readCaps;
            return true;
        }
    }
    return false;
}

// A removal is checked by enumeration only, so a connected record never gets a
// second set of handles while its reader and workers use the first. The same
// names under a new identity are a device plugged in again: the handles held
// belong to the one that went.
bool FindDev::StillPresent(const DeviceRecord& record) {
    const std::vector<platform::HidDeviceInfo> present = platform::GetHidBackend().Enumerate();
    bool readSeen = false, writeSeen = false;
    for (size_t i = 0; i < present.size() && i < kMaxInterfaces; ++i) {
        const platform::HidDeviceInfo& info = present[i];
        if (!MatchesInterface(record, info)) continue;
        if (IsInputCollection(info) && info.path == record.readPath && info.nodeIdentity == record.readIdentity) readSeen = true;
        if (IsCommandCollection(info) && info.path == record.writePath && info.nodeIdentity == record.writeIdentity) writeSeen = true;
    }
    return readSeen && writeSeen;
}

bool FindDev::OnDeviceArrival(const platform::DeviceBroadcastInterface* header) {
    if (!header || header->deviceType != platform::DBT_DEVTYP_DEVICEINTERFACE) return false;
    const auto ids = ParseInterfaceIds(header->name);
    if (!ids) return false;
    for (DeviceRecord& record : catalog) {
        if (!HasVid(record, ids->vid)) continue;
        if (ids->pid != record.Pid || record.connected) continue;
        // Windows announces each collection separately, so the first arrival may find only one of
        // the two and leave the record untouched; a later one completes it. A failed open also
        // moves on to the next record, which may share the ids under another product name.
        if (OpenHidDevice(record)) return true;
    }
    return false;
}

bool FindDev::OnDeviceRemoval(const platform::DeviceBroadcastInterface* header) {
    if (!header || header->deviceType != platform::DBT_DEVTYP_DEVICEINTERFACE) return false;
    const auto ids = ParseInterfaceIds(header->name);
    if (!ids) return false;
    for (DeviceRecord& record : catalog) {
        if (record.DevName.empty() || !HasVid(record, ids->vid) || ids->pid != record.Pid || !record.connected) continue;
        // The notification may concern another unit or another interface of the same product, so
        // its ids only nominate the record; the enumeration decides whether the device it holds is
        // gone.
        if (StillPresent(record)) continue;
        CloseRecord(record);
        // The product may still be there: plugged in again before this removal
        // was handled, or as a second unit. The record follows it.
        record.openedAnew = OpenHidDevice(record);
        // The result is true even if the record was opened again; openedAnew tells the two
        // outcomes apart.
        return true;
    }
    return false;
}

bool FindDev::OnDeviceChange(const DeviceChangeRecord& change) {
    if (change.event == DBT_DEVICEARRIVAL) {
        if (OnDeviceArrival(change.header)) {
            lastHotPlugResult = 0;
            return true;
        }
    } else if (change.event != DBT_DEVICEREMOVECOMPLETE) {
        return false;
    }
    // An arrival that opened nothing gets the removal check too: OnDeviceArrival passes over a
    // connected record, yet its handles may belong to a unit that was unplugged and came back
    // under a new identity.
    if (OnDeviceRemoval(change.header)) {
        lastHotPlugResult = 1;
        return true;
    }
    return false;
}
