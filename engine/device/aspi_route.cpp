/*
 * Finds devices and runs SCSI commands through the ASPI library. Enumeration inquires each adapter
 * and offers its targets to the sink, which ends the walk when it is no longer open. The host and
 * target stored in an entry there are the address that execution later puts into its request. Each
 * command gets its own request block and event on the stack, so execution has to finish with both
 * before it returns.
 */
#include "device/aspi_route.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/scsi_status.h"

namespace rv {

AspiRoute::AspiRoute(std::unique_ptr<os::AspiLibrary> library,
                     std::unique_ptr<os::DriveNames> names, int os_code)
    : library_(std::move(library)), names_(std::move(names)), os_code_(os_code) {}

Status AspiRoute::enumerate(CandidateSink& sink) {
    // The low byte of the support information is the number of adapters.
    const int adapters = static_cast<int>(library_->SupportInfo() & 0xFF);
    for (int host = 0; host < adapters && sink.open(); ++host) {
        os::SrbHaInquiry inquiry{};
        inquiry.header.command = os::kSrbHaInquiry;
        inquiry.header.host = static_cast<uint8_t>(host);
        library_->SendCommand(&inquiry);
        // An adapter that does not answer the inquiry is passed over with all its targets.
        if (inquiry.header.status != os::kSrbComplete) continue;
        for (int target = 0; target < kAspiTargets && sink.open(); ++target) {
            DeviceEntry e{};
            char name[24];
            std::snprintf(name, sizeof name, "h%dt%d", host, target);
            SetEntryName(e, name);
            e.host = host;
            e.target = target;
            DeviceEntry* kept = sink.offer(e);
            // A null result means the sink did not keep the entry, so there is nothing to rename.
            if (!kept || os_code_ < 2000 || !names_) continue;
            const std::string letter = names_->ByScsiAddress(host, target);
            // The strict comparison leaves room for the terminating zero; otherwise the "h0t1"
            // style name stays.
            if (!letter.empty() && letter.size() < sizeof kept->name) {
                SetEntryName(*kept, letter.c_str());
            }
        }
    }
    return Status::kOk;
}

CommandResult AspiRoute::execute(const DeviceEntry& entry, const ScsiCommand& command) {
    os::Event done(true, false);
    if (!done.valid()) return CommandResult::Of(Status::kInternalError);
    os::SrbExecScsiCmd srb{};
    srb.header.command = os::kSrbExecScsiCmd;
    srb.header.host = static_cast<uint8_t>(entry.host);
    srb.header.flags =
        static_cast<uint8_t>(os::kSrbEventNotify | (command.direction == kDataIn    ? os::kSrbDirIn
                                                    : command.direction == kDataOut ? os::kSrbDirOut
                                                                                    : 0));
    srb.target = static_cast<uint8_t>(entry.target);
    srb.lun = static_cast<uint8_t>(entry.lun);
    srb.buffer_length = command.length;
    srb.buffer = command.buffer;
    srb.sense_length = os::kAspiSenseLength;
    // Limits the length to 0 to 16 before the copy: -1 becomes 0 and 20 becomes 16.
    const size_t cdb_length =
        std::min<size_t>(static_cast<size_t>(std::max(command.cdb_length, 0)), 16);
    srb.cdb_length = static_cast<uint8_t>(cdb_length);
    srb.post_proc = done.native();
    if (command.cdb) std::memcpy(srb.cdb, command.cdb, cdb_length);

    library_->SendCommand(&srb);
    // A request refused at once is not signalled; only a pending one is waited for.
    const bool completed =
        srb.header.status != os::kSrbPending || done.wait(command.timeout_s * 1000u);
    if (!completed) {
        // Looked at again because the request may have completed just after the wait ended; then
        // there is nothing to abort, though the command is still reported as timed out.
        if (srb.header.status == os::kSrbPending) {
            os::SrbAbort abort{};
            abort.header.command = os::kSrbAbort;
            abort.header.host = srb.header.host;
            abort.to_abort = &srb;
            library_->SendCommand(&abort);
            // `srb` and `done` disappear when this function returns, so the adapter gets time to
            // let go of them first.
            os::Sleep(kAspiAbortPauseMs);
        }
        return CommandResult::Of(TimeoutStatus(command.opcode()));
    }
    // Completion gives the default result; other final states are reported with the sense bytes
    // from the request block.
    if (srb.header.status == os::kSrbComplete) return {};
    return CommandResult::Refused(srb.sense, os::kAspiSenseLength, command.opcode());
}

Status AspiRoute::exclusive(DeviceEntry& /*entry*/, int /*mode*/) {
    return Status::kOk;
}

}  // namespace rv
