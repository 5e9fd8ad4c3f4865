#include "device/enumeration.h"

#include <algorithm>
#include <cstring>

#include "device/execute.h"
#include "device/mmc_commands.h"
#include "device/transport.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr uint8_t kCdDvdDevice = 5;

// Fills entry [count] with each candidate in turn and keeps it when INQUIRY shows a
// CD/DVD device. The device-table lock is held except around each INQUIRY.
class TableSink : public CandidateSink {
  public:
    TableSink(Transport& t, ScopedHold& hold) : t_(t), hold_(hold) {}

    DeviceEntry* offer(const DeviceEntry& candidate) override {
        if (!open() || !candidate.name[0] || taken(candidate.name)) return nullptr;
        DeviceEntry& slot = t_.devices[static_cast<size_t>(count_)];
        slot = candidate;
        slot.name[sizeof slot.name - 1] = 0;
        Device device{};
        std::memcpy(device.name, slot.name, sizeof device.name);
        device.slot = count_;

        hold_.Release();
        uint8_t inquiry[mmc::kInquiryTransfer] = {};
        const Status status = mmc::Inquiry(device, inquiry);
        const bool locked = hold_.Retake();

        const bool kept = locked && Ok(status) && (inquiry[0] & 0x1F) == kCdDvdDevice &&
                          std::memcmp(&inquiry[8], "VOBID", 5) != 0;
        if (!kept) {
            std::memset(&slot, 0, sizeof slot);
            return nullptr;
        }
        ++count_;
        return &slot;
    }

    bool open() const override { return hold_.held() && count_ < kUsableDevices; }

    bool taken(const std::string& name) const override {
        for (int i = 0; i < count_; ++i) {
            if (name == t_.devices[static_cast<size_t>(i)].name) return true;
        }
        return false;
    }

    bool locked() const { return hold_.held(); }
    int count() const { return count_; }

  private:
    Transport& t_;
    ScopedHold& hold_;
    int count_ = 0;
};

void ClearTable(Transport& t) {
    for (auto& e : t.devices) t.route->forget(e);
    std::memset(t.devices.data(), 0, sizeof(DeviceEntry) * t.devices.size());
}

}  // namespace

uint8_t LayoutSum() {
    const Transport& t = EngineTransport();
    uint8_t sum = 0;
    for (int i = 0; i < kUsableDevices; ++i) {
        const DeviceEntry& e = t.devices[static_cast<size_t>(i)];
        uint8_t bytes[20];
        std::memcpy(bytes, e.name, 8);
        PutLe32(bytes + 8, e.host);
        PutLe32(bytes + 12, e.target);
        PutLe32(bytes + 16, e.lun);
        for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    }
    return sum;
}

Status EnumerateDevices(int* count) {
    Transport& t = EngineTransport();
    if (t.code == 0 || !t.route) return Status::kSequenceError;
    ScopedHold hold(*t.device_lock, kDeviceLockWaitMs);
    if (!hold.held()) return Status::kInternalError;
    ClearTable(t);

    TableSink sink(t, hold);
    const Status listed = t.route->enumerate(sink);
    if (!sink.locked()) return Status::kInternalError;
    if (Failed(listed)) {
        ClearTable(t);
        return listed;
    }
    const int found = sink.count();
    std::memset(&t.devices[static_cast<size_t>(found)], 0, sizeof(DeviceEntry));
    if (found > 1) {
        std::sort(t.devices.begin(), t.devices.begin() + found,
                  [](const DeviceEntry& a, const DeviceEntry& b) {
                      return std::memcmp(a.name, b.name, sizeof a.name) < 0;
                  });
    }
    const uint8_t sum = LayoutSum();
    hold.Release();
    if (count) *count = found;
    if (sum == t.layout_sum) return Status::kOk;
    t.layout_sum = sum;
    return Status::kLayoutChanged;
}

}  // namespace rv
