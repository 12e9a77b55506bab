#pragma once
// One device node shared by the collections that live on it, as hidraw gives
// them: both vendor collections of an interface are one node. Reads go through
// an open of their own, so a reader waiting for input never holds up feature
// reports on the node, nor the reverse. Each open is used by one caller at a time.
#include "platform/Hid.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// One open of a node as the OS hands it out is a HidDevice used by one caller
// at a time; the node makes it safe to share.
using HidNodeOpen = HidDevice;

// Opens the node once more; nullptr when it cannot.
using HidNodeOpener = std::function<std::unique_ptr<HidNodeOpen>()>;

class HidNode {
public:
    // Opens the node for transfers; nullptr when that fails.
    static std::shared_ptr<HidNode> Open(HidNodeOpener opener);

    int SetFeatureReport(const std::uint8_t* data, std::size_t length);
    int GetFeatureReport(std::uint8_t* data, std::size_t length);
    int WriteOutputReport(const std::uint8_t* data, std::size_t length);
    // The first read opens the node for reading.
    int ReadInputReport(std::uint8_t* data, std::size_t length, int timeoutMs);

    // A transfer or read failed: the node is not handed to new opens.
    bool Failed() const { return failed_; }

private:
    explicit HidNode(HidNodeOpener opener) : opener_(std::move(opener)) {}
    int Result(int r);

    HidNodeOpener opener_;
    std::mutex transferMutex_;
    std::unique_ptr<HidNodeOpen> transfer_;
    std::mutex readMutex_;
    std::unique_ptr<HidNodeOpen> reader_;
    std::atomic<bool> failed_{false};
};

// The open nodes of a backend by key (the node's name): a collection opened
// while its node is open and sound shares it.
class HidNodeTable {
public:
    std::shared_ptr<HidDevice> Open(const std::string& key, HidDeviceInfo info, const HidNodeOpener& opener);

private:
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<HidNode>> nodes_;
};

} // namespace platform
