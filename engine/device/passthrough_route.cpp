/*
 * Carries commands through a pass-through port that the route owns. Enumeration hands the port's
 * two handles for a drive to the table entry that keeps it, and from then on exclusive and forget
 * close them through that entry. A command checks the handle, stages its data in the bounce
 * buffer, sends, and copies data back before judging the SCSI status.
 */
#include "device/passthrough_route.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/aligned_buffer.h"
#include "device/scsi_status.h"

namespace rv {

PassThroughRoute::PassThroughRoute(std::unique_ptr<os::PassThroughPort> port)
    : port_(std::move(port)) {}

Status PassThroughRoute::enumerate(CandidateSink& sink) {
    for (const os::PassThroughDrive& d : port_->OpenDrives()) {
        DeviceEntry e{};
        bool kept = false;
        // The name must leave room for its terminator, so one as long as the entry's field is left
        // out, as is a drive met while the sink is closed.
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
    return Status::kOk;
}

CommandResult PassThroughRoute::execute(const DeviceEntry& entry, const ScsiCommand& command) {
    if (entry.command_handle == os::kNoHandle) return CommandResult::Of(Status::kInternalError);
    const bool with_data = command.direction != kNoData && command.length != 0;
    // The command's data goes through a buffer at the adapter's alignment.
    AlignedBuffer bounce;
    if (with_data) {
        // Only masks of the form 2^n - 1 describe an alignment.
        const uint32_t mask =
            (entry.alignment_mask & (entry.alignment_mask + 1)) == 0 ? entry.alignment_mask : 0;
        try {
            // Mask 3 passes the test above (3 & 4 is 0) and gives alignment 4; mask 5 fails it (5
            // & 6 is 4), becomes 0 and gives alignment 1.
            bounce = AlignedBuffer(command.length, size_t(mask) + 1);
        } catch (const std::bad_alloc&) {
            return CommandResult::Of(Status::kInternalError);
        }
        if (command.direction == kDataOut)
            std::memcpy(bounce.get(), command.buffer, command.length);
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
    request.data = with_data ? bounce.get() : nullptr;
    request.length = with_data ? command.length : 0;
    request.timeout_s = command.timeout_s;

    os::PassThroughReply reply;
    // Whatever makes the port call fail, the caller sees the time-out status: for opcode 0x2A that
    // is 0x8D00002A.
    if (!port_->Send(entry.command_handle, request, &reply)) {
        return CommandResult::Of(TimeoutStatus(command.opcode()));
    }
    if (with_data && command.direction == kDataIn) {
        std::memcpy(command.buffer, bounce.get(), command.length);
    }
    if (reply.scsi_status == 0) return {};
    return CommandResult::Refused(reply.sense, sizeof reply.sense, command.opcode());
}

Status PassThroughRoute::exclusive(DeviceEntry& entry, int mode) {
    if (entry.command_handle == os::kNoHandle) return Status::kInternalError;
    port_->Close(entry.command_handle);
    const bool controlled = port_->MediaChangeControl(entry.attribute_handle, mode == 1);
    entry.command_handle = port_->Reopen(entry.name, mode == 1);
    // A failed reopen leaves kNoHandle in the entry, so later execute and exclusive calls on it
    // stop at their first check.
    if (entry.command_handle == os::kNoHandle) return Status::kInternalError;
    return controlled ? Status::kOk : Status::kInternalError;
}

void PassThroughRoute::forget(DeviceEntry& entry) {
    port_->Close(entry.command_handle);
    port_->Close(entry.attribute_handle);
    // Clearing both fields keeps a later execute from using a closed handle.
    entry.command_handle = entry.attribute_handle = os::kNoHandle;
}

}  // namespace rv
