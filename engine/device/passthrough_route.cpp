#include "device/passthrough_route.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "device/scsi_status.h"

namespace rv {

PassThroughRoute::PassThroughRoute(std::unique_ptr<os::PassThroughPort> port)
    : port_(std::move(port)) {}

int PassThroughRoute::enumerate(CandidateSink& sink) {
    for (const os::PassThroughDrive& d : port_->OpenDrives()) {
        DeviceEntry e{};
        bool kept = false;
        if (sink.open() && d.name.size() < sizeof e.name) {
            SetEntryName(e, d.name.c_str());
            e.host = d.host;
            e.target = d.target;
            e.lun = d.lun;
            e.alignment_mask = d.alignment_mask;
            e.command_handle = d.command_handle;
            e.attribute_handle = d.attribute_handle;
            kept = sink.offer(e) != nullptr;
        }
        // A drive left out keeps no handles open.
        if (!kept) {
            port_->Close(d.command_handle);
            port_->Close(d.attribute_handle);
        }
    }
    return 0;
}

namespace {

// The command's data in a buffer whose usable part starts at a multiple of mask + 1.
class BounceBuffer {
  public:
    BounceBuffer(uint32_t length, uint32_t mask)
        : raw_(new (std::nothrow) uint8_t[size_t(length) + mask]) {
        if (raw_) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(raw_.get());
            const uintptr_t aligned = (a + mask) & ~uintptr_t(mask);
            data_ = raw_.get() + (aligned - a);
        }
    }
    uint8_t* data() const { return data_; }

  private:
    std::unique_ptr<uint8_t[]> raw_;
    uint8_t* data_ = nullptr;
};

}  // namespace

int PassThroughRoute::execute(const DeviceEntry& entry, const ScsiCommand& command,
                              os::NamedMutex& device_lock) {
    if (entry.command_handle == os::kNoHandle) {
        device_lock.release();
        return 21;
    }
    const bool with_data = command.direction != kNoData && command.length != 0;
    std::unique_ptr<BounceBuffer> bounce;
    if (with_data) {
        // Only masks of the form 2^n - 1 describe an alignment.
        const uint32_t mask =
            (entry.alignment_mask & (entry.alignment_mask + 1)) == 0 ? entry.alignment_mask : 0;
        bounce.reset(new (std::nothrow) BounceBuffer(command.length, mask));
        if (!bounce || !bounce->data()) {
            device_lock.release();
            return 21;
        }
        if (command.direction == kDataOut)
            std::memcpy(bounce->data(), command.buffer, command.length);
    }
    os::PassThroughRequest request;
    request.host = static_cast<uint8_t>(entry.host);
    request.target = static_cast<uint8_t>(entry.target);
    request.lun = static_cast<uint8_t>(entry.lun);
    request.cdb = command.cdb;
    request.cdb_length = static_cast<uint8_t>(command.cdb_length);
    request.data_in = command.direction == kDataIn    ? os::kPassDataIn
                      : command.direction == kDataOut ? os::kPassDataOut
                                                      : os::kPassNoData;
    request.data = with_data ? bounce->data() : nullptr;
    request.length = with_data ? command.length : 0;
    request.timeout_s = command.timeout_s;

    os::PassThroughReply reply;
    const bool returned = port_->Send(entry.command_handle, request, &reply);
    device_lock.release();
    if (!returned) return TimeoutStatus(command.opcode());
    if (with_data && command.direction == kDataIn) {
        std::memcpy(command.buffer, bounce->data(), command.length);
    }
    if (reply.scsi_status == 0) return 0;
    return StatusFromSense(reply.sense, command.opcode());
}

int PassThroughRoute::exclusive(DeviceEntry& entry, int mode) {
    if (entry.command_handle == os::kNoHandle) return 21;
    port_->Close(entry.command_handle);
    const bool controlled = port_->MediaChangeControl(entry.attribute_handle, mode == 1);
    entry.command_handle = port_->Reopen(entry.name, mode == 1);
    if (entry.command_handle == os::kNoHandle) return 21;
    return controlled ? 0 : 21;
}

void PassThroughRoute::forget(DeviceEntry& entry) {
    port_->Close(entry.command_handle);
    port_->Close(entry.attribute_handle);
    entry.command_handle = entry.attribute_handle = os::kNoHandle;
}

}  // namespace rv
