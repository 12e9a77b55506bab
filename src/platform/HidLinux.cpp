/*
 * Lists HID collections through hidapi and opens them under Windows-style interface names.
 * Enumerate gives each hidapi entry a name, adds report lengths parsed from the node's sysfs
 * descriptor, and stores name-to-node and name-to-info maps. Open turns such a name back into a
 * node path, enumerating again when it is unknown, then asks the shared HidNodeTable for a handle
 * and passes it a hidapi opener. The name and descriptor helpers keep no state.
 */
#include "platform/HidLinux.h"

#include "platform/Files.h"
#include "platform/HidNode.h"
#include "platform/Text.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace platform::hidlinux {

namespace {

// Builds a little-endian number: bytes 34 12 give 0x1234. Size 0 gives 0 without touching p; the
// caller has checked that size bytes are there.
std::uint32_t ItemValue(const std::uint8_t* p, int size) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// Takes the longest report, rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2, plus the id
// byte 3. An empty map gives 0, not 1, so "no such report" stays distinct.
std::uint16_t ReportBytes(const std::map<std::uint32_t, std::uint32_t>& bitsById) {
    std::uint32_t longest = 0;
    for (const auto& [id, bits] : bitsById) longest = std::max(longest, bits);
    if (bitsById.empty()) return 0;
    // As the interface reports it: the data bytes plus the report id byte.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>((longest + 7) / 8 + 1, 0xFFFF));
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Walks the items once. Globals last until changed, usages only until the next main item, and a
// collection is added to the result when its outermost level closes. A descriptor cut short
// therefore yields just the collections already closed.
std::vector<CollectionInfo> ParseReportDescriptor(const std::uint8_t* data, std::size_t size) {
    struct Globals {
        std::uint32_t usagePage = 0, reportSize = 0, reportCount = 0, reportId = 0;
    };
    std::vector<CollectionInfo> out;
    Globals g;
    std::vector<Globals> stack;
    std::vector<std::uint32_t> usages;
    int depth = 0;
    CollectionInfo current;
    std::map<std::uint32_t, std::uint32_t> bits[3];   // input, output, feature by report id

    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t prefix = data[i];
        if (prefix == 0xFE) {   // long item: skipped whole
            if (i + 1 >= size) break;
            // The 3 covers the prefix, the size byte and the long item's tag byte; the data
            // follows them.
            i += 3 + data[i + 1];
            continue;
        }
        // The low two bits code the size, and code 3 means 4 bytes. Prefix 0x75 has size 1, type 1
        // and tag 7, so 75 08 sets the report size to 8.
        const int itemSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // An item whose data runs past the end stops the walk before ItemValue can read beyond the
        // buffer.
        if (i + 1 + static_cast<std::size_t>(itemSize) > size) break;
        const std::uint32_t value = ItemValue(data + i + 1, itemSize);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        i += 1 + static_cast<std::size_t>(itemSize);

        if (type == 0) {   // main
            if (tag == 8 || tag == 9 || tag == 11) {
                const int kind = tag == 8 ? 0 : (tag == 9 ? 1 : 2);
                // Fields of one kind and report id add up, padding included. One field of 63
                // values of 8 bits gives 504 bits, which ReportBytes turns into 63 + 1 = 64.
                // Fields outside a collection are dropped.
                if (depth > 0) bits[kind][g.reportId] += g.reportSize * g.reportCount;
            } else if (tag == 10) {
                // Only an outermost collection starts a new entry. Nested ones just raise the
                // depth, so their fields count towards the outer one.
                if (depth == 0) {
                    const std::uint32_t usage = usages.empty() ? 0 : usages.front();
                    current = CollectionInfo{};
                    // A usage above 0xFFFF carries its own page, which wins over the global one:
                    // 0xFF000001 gives page 0xFF00 and usage 1.
                    current.usagePage = static_cast<std::uint16_t>(usage > 0xFFFF ? usage >> 16 : g.usagePage);
                    current.usage = static_cast<std::uint16_t>(usage & 0xFFFF);
                    for (auto& b : bits) b.clear();
                }
                ++depth;
            } else if (tag == 12 && depth > 0) {
                if (--depth == 0) {
                    current.inputLength = ReportBytes(bits[0]);
                    current.outputLength = ReportBytes(bits[1]);
                    current.featureLength = ReportBytes(bits[2]);
                    out.push_back(current);
                }
            }
            // Each main item uses up the usages before it. Left in place, a field's usage would be
            // at the front of the list when the next collection opens.
            usages.clear();
        } else if (type == 1) {   // global
            switch (tag) {
            case 0: g.usagePage = value; break;
            case 7: g.reportSize = value; break;
            case 8: g.reportId = value; break;
            case 9: g.reportCount = value; break;
            case 10: stack.push_back(g); break;
            case 11:
                // A pop brings back all four globals together; one without a matching push leaves
                // them alone.
                if (!stack.empty()) { g = stack.back(); stack.pop_back(); }
                break;
            default: break;
            }
        } else if (type == 2 && tag == 0) {   // local usage; 4 bytes carry their page
            usages.push_back(itemSize == 4 ? value : value & 0xFFFF);
        }
    }
    return out;
}

std::wstring InterfaceName(std::uint16_t vendorId, std::uint16_t productId, int interfaceNumber, int collection,
                           std::string_view node) {
    char buffer[96];
    if (interfaceNumber >= 0) {
        // The interface number is hexadecimal and the collection decimal: interface 10, collection
        // 10 give MI_0A and COL_10.
        std::snprintf(buffer, sizeof buffer, "\\\\?\\HID#VID_%04X&PID_%04X&MI_%02X&COL_%02d#", vendorId, productId,
                      interfaceNumber & 0xFF, collection);
    } else {
        std::snprintf(buffer, sizeof buffer, "\\\\?\\HID#VID_%04X&PID_%04X&COL_%02d#", vendorId, productId, collection);
    }
    return text::Utf8ToWide(std::string(buffer) + std::string(node) + "#{4d1e55b2-f16f-11cf-88cb-001111000030}");
}

// Walks the path part by part, keeping the ids of the last part that matches the pattern and the
// last part that isn't empty as the node name.
std::optional<std::wstring> NotificationNameFromDevPath(std::string_view devPath) {
    // The HID device's own folder is named "bus:vendor:product.instance".
    size_t start = 0;
    std::string_view node;
    std::optional<std::pair<unsigned, unsigned>> ids;
    while (start <= devPath.size()) {
        size_t slash = devPath.find('/', start);
        if (slash == std::string_view::npos) slash = devPath.size();
        // For "0003:1209:A001.0005" the colons stand at 4 and 9 and the dot at 14, so the vendor
        // is at 5 and the product at 10. The minimum of 16 asks for at least one instance digit.
        const std::string_view part = devPath.substr(start, slash - start);
        // The instance number grows past four hex digits on a long-running system.
        if (part.size() >= 16 && part[4] == ':' && part[9] == ':' && part[14] == '.' &&
            std::all_of(part.begin(), part.begin() + 4, IsHex) && std::all_of(part.begin() + 5, part.begin() + 9, IsHex) &&
            std::all_of(part.begin() + 10, part.begin() + 14, IsHex) && std::all_of(part.begin() + 15, part.end(), IsHex)) {
            // stoul cannot throw here, because both pieces were just checked to be four hex
            // digits.
            ids = std::make_pair(static_cast<unsigned>(std::stoul(std::string(part.substr(5, 4)), nullptr, 16)),
                                 static_cast<unsigned>(std::stoul(std::string(part.substr(10, 4)), nullptr, 16)));
        }
        if (!part.empty()) node = part;
        start = slash + 1;
    }
    if (!ids || node.empty()) return std::nullopt;
    char buffer[48];
    // The path gives no interface or collection number, so this name has no MI or COL part and
    // never equals one from InterfaceName. The vendor, product and node parts are written alike in
    // both.
    std::snprintf(buffer, sizeof buffer, "\\\\?\\HID#VID_%04X&PID_%04X#", ids->first, ids->second);
    return text::Utf8ToWide(std::string(buffer) + std::string(node) + "#{4d1e55b2-f16f-11cf-88cb-001111000030}");
}

} // namespace platform::hidlinux

namespace platform {

namespace {

// One open of a hidraw node through hidapi.
class HidapiOpen final : public HidNodeOpen {
public:
    HidapiOpen(hid_device* device, HidDeviceInfo info) : device_(device), info_(std::move(info)) {}
    ~HidapiOpen() override { hid_close(device_); }
    // The object owns the hidapi handle and closes it when destroyed; a copy would close it a
    // second time.
    HidapiOpen(const HidapiOpen&) = delete;
    HidapiOpen& operator=(const HidapiOpen&) = delete;

    int SetFeatureReport(const std::uint8_t* data, std::size_t length) override {
        return hid_send_feature_report(device_, data, length);
    }
    int GetFeatureReport(std::uint8_t* data, std::size_t length) override {
        return hid_get_feature_report(device_, data, length);
    }
    int ReadInputReport(std::uint8_t* data, std::size_t length, int timeoutMs) override {
        // hidapi returns 0 when the time runs out and -1 on failure. HidNode treats only negative
        // results as failures, so a quiet device stays usable.
        return hid_read_timeout(device_, data, length, timeoutMs);
    }
    int WriteOutputReport(const std::uint8_t* data, std::size_t length) override {
        return hid_write(device_, data, length);
    }
    const HidDeviceInfo& Info() const override { return info_; }

private:
    hid_device* device_;
    HidDeviceInfo info_;
};

std::string NodeName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/dev/hidraw3" plus the sysfs device it belongs to ("...0003:1209:A001.0005"),
// whose instance number is new for every plug.
std::string NodeIdentity(const std::string& path) {
    std::error_code ec;
    const fs::path device = fs::canonical(fs::path("/sys/class/hidraw") / NodeName(path) / "device", ec);
    // When sysfs cannot resolve the device, the bare path serves as identity, so opening can still
    // be tried.
    return ec ? path : path + "|" + device.string();
}

// Reads the descriptor from sysfs, so the device itself need not be opened. An unreadable file
// gives no collections, and Enumerate then leaves the lengths at their defaults.
std::vector<hidlinux::CollectionInfo> CollectionsOf(const std::string& node) {
    std::string descriptor;
    if (!ReadWholeFile(fs::path("/sys/class/hidraw") / node / "device" / "report_descriptor", descriptor)) return {};
    return hidlinux::ParseReportDescriptor(reinterpret_cast<const std::uint8_t*>(descriptor.data()), descriptor.size());
}

} // namespace

struct LinuxHidBackend::Impl {
    // Guards the two maps below, which are replaced together and so hold the same names. The node
    // table has a lock of its own.
    std::mutex mutex;
    std::map<std::wstring, std::string> nodeByName;       // interface name -> /dev/hidrawN
    std::map<std::wstring, HidDeviceInfo> infoByName;
    HidNodeTable nodes;
};

LinuxHidBackend::LinuxHidBackend() : impl_(std::make_unique<Impl>()) {}
LinuxHidBackend::~LinuxHidBackend() = default;

// Works on local maps and takes the lock only to swap them in, so a slow scan does not hold up
// lookups in Open.
std::vector<HidDeviceInfo> LinuxHidBackend::Enumerate() {
    static std::once_flag init;
    std::call_once(init, [] { hid_init(); });
    std::vector<HidDeviceInfo> result;
    std::map<std::wstring, std::string> nodes;
    std::map<std::wstring, HidDeviceInfo> infos;
    std::map<std::string, int> collectionsSeen;
    std::map<std::string, std::vector<hidlinux::CollectionInfo>> descriptors;
    std::map<std::string, std::wstring> identities;

    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d; d = d->next) {
        if (!d->path) continue;
        const std::string path = d->path;
        const std::string node = NodeName(path);
        // Entries with the same path are numbered in list order: two entries on hidraw3 become
        // COL_01 and COL_02, which keeps their names, and so their map keys, apart.
        const int collection = ++collectionsSeen[path];
        HidDeviceInfo info;
        info.path = hidlinux::InterfaceName(d->vendor_id, d->product_id, d->interface_number, collection, node);
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        if (d->product_string) info.productString = d->product_string;
        info.usagePage = d->usage_page;
        info.usage = d->usage;
        auto [identity, unseen] = identities.try_emplace(path);
        if (unseen) identity->second = text::Utf8ToWide(NodeIdentity(path));
        info.nodeIdentity = identity->second;
        auto [it, fresh] = descriptors.try_emplace(path);
        // Read once per node, then used up by the entries that share it.
        if (fresh) it->second = CollectionsOf(node);
        for (auto c = it->second.begin(); c != it->second.end(); ++c) {
            if (c->usagePage == d->usage_page && c->usage == d->usage) {
                info.inputReportLength = c->inputLength;
                info.outputReportLength = c->outputLength;
                info.featureReportLength = c->featureLength;
                it->second.erase(c);   // the next entry of the same usage takes the next collection
                // The erase made c invalid, so the loop must end here.
                break;
            }
        }
        nodes[info.path] = path;
        infos[info.path] = info;
        result.push_back(std::move(info));
    }
    hid_free_enumeration(list);

    std::lock_guard lock(impl_->mutex);
    impl_->nodeByName = std::move(nodes);
    impl_->infoByName = std::move(infos);
    return result;
}

// A name not in the maps gets one fresh enumeration, so a device plugged in since the last one can
// be opened. If it is still unknown, the result is nullptr.
std::shared_ptr<HidDevice> LinuxHidBackend::Open(const std::wstring& path) {
    std::string node;
    HidDeviceInfo info;
    // Copies the entry out and releases the lock on return. Enumerate takes the same non-recursive
    // mutex, so calling it with the lock held would deadlock.
    auto lookup = [&] {
        std::lock_guard lock(impl_->mutex);
        const auto it = impl_->nodeByName.find(path);
        if (it == impl_->nodeByName.end()) return false;
        node = it->second;
        info = impl_->infoByName[path];
        return true;
    };
    if (!lookup()) {
        Enumerate();
        if (!lookup()) return nullptr;
    }
    // The key names the node and the device behind it: a device plugged in again
    // may get the same hidraw name, but never the old node.
    const std::string identity = NodeIdentity(node);
    info.nodeIdentity = text::Utf8ToWide(identity);
    // The opener captures copies because HidNode keeps it and may call it for the first read, long
    // after this function has returned.
    return impl_->nodes.Open(identity, info, [node, info]() -> std::unique_ptr<HidNodeOpen> {
        hid_device* device = hid_open_path(node.c_str());
        if (!device) return nullptr;
        return std::make_unique<HidapiOpen>(device, info);
    });
}

} // namespace platform
