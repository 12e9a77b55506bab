/*
 * Lets several device handles share one open node. HidNodeTable finds or opens the HidNode for a
 * key and wraps it in a new handle, which forwards each call to the node. The node takes the lock
 * for that kind of call and notes failures, which the table checks at the next open.
 */
#include "platform/HidNode.h"

namespace platform {

namespace {

// Carries its caller's own info, since collections on one node can differ in it. The table holds
// only weak pointers, so the last handle to go closes the node.
class HidNodeHandle final : public HidDevice {
public:
    HidNodeHandle(std::shared_ptr<HidNode> node, HidDeviceInfo info) : node_(std::move(node)), info_(std::move(info)) {}

    int SetFeatureReport(const std::uint8_t* data, std::size_t length) override {
        return node_->SetFeatureReport(data, length);
    }
    int GetFeatureReport(std::uint8_t* data, std::size_t length) override {
        return node_->GetFeatureReport(data, length);
    }
    int ReadInputReport(std::uint8_t* data, std::size_t length, int timeoutMs) override {
        return node_->ReadInputReport(data, length, timeoutMs);
    }
    int WriteOutputReport(const std::uint8_t* data, std::size_t length) override {
        return node_->WriteOutputReport(data, length);
    }
    const HidDeviceInfo& Info() const override { return info_; }

private:
    std::shared_ptr<HidNode> node_;
    HidDeviceInfo info_;
};

} // namespace

std::shared_ptr<HidNode> HidNode::Open(HidNodeOpener opener) {
    if (!opener) return nullptr;
    std::unique_ptr<HidNodeOpen> transfer = opener();
    if (!transfer) return nullptr;
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<HidNode> node(new HidNode(std::move(opener)));
    node->transfer_ = std::move(transfer);
    return node;
}

// The mark is never cleared: after one negative result the table opens a new node, while existing
// handles keep this one. A result of 0 is no failure.
int HidNode::Result(int r) {
    if (r < 0) failed_ = true;
    return r;
}

int HidNode::SetFeatureReport(const std::uint8_t* data, std::size_t length) {
    std::lock_guard lock(transferMutex_);
    return Result(transfer_->SetFeatureReport(data, length));
}

int HidNode::GetFeatureReport(std::uint8_t* data, std::size_t length) {
    std::lock_guard lock(transferMutex_);
    return Result(transfer_->GetFeatureReport(data, length));
}

int HidNode::WriteOutputReport(const std::uint8_t* data, std::size_t length) {
    std::lock_guard lock(transferMutex_);
    return Result(transfer_->WriteOutputReport(data, length));
}

int HidNode::ReadInputReport(std::uint8_t* data, std::size_t length, int timeoutMs) {
    std::lock_guard lock(readMutex_);
    // If opening fails, reader_ stays empty and the next read tries again.
    if (!reader_) {
        reader_ = opener_();
        if (!reader_) return Result(-1);
    }
    return Result(reader_->ReadInputReport(data, length, timeoutMs));
}

std::shared_ptr<HidDevice> HidNodeTable::Open(const std::string& key, HidDeviceInfo info, const HidNodeOpener& opener) {
    // Held while opening too, so two callers with the same key cannot both open the node.
    std::lock_guard lock(mutex_);
    std::shared_ptr<HidNode> node = nodes_[key].lock();
    if (!node || node->Failed()) {
        node = HidNode::Open(opener);
        if (!node) return nullptr;
        nodes_[key] = node;
    }
    return std::make_shared<HidNodeHandle>(std::move(node), std::move(info));
}

} // namespace platform
